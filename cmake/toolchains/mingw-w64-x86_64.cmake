# Cross build for 64-bit Windows with Debian's mingw-w64, the posix thread
# model (GCC 12's win32 model has no std::thread or std::mutex). Programs link
# statically, so they need no DLL but the system's.
#
# The third-party libraries come from tools/windows/deps.sh, which builds them
# from Debian's sources into a cache outside the tree; their prefixes are the
# only place where libraries, headers, packages and pkg-config files are
# looked for.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVIX_MINGW_TRIPLE}-windres)

execute_process(
  COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../../tools/windows/deps.sh" --print
  OUTPUT_VARIABLE _corvix_deps_prefixes
  OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" CORVIX_MINGW_DEPS_PREFIXES "${_corvix_deps_prefixes}")

set(CMAKE_FIND_ROOT_PATH /usr/${CORVIX_MINGW_TRIPLE} ${CORVIX_MINGW_DEPS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(_corvix_pc_dirs "")
foreach(_prefix IN LISTS CORVIX_MINGW_DEPS_PREFIXES)
  list(APPEND _corvix_pc_dirs "${_prefix}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" _corvix_pc_dirs "${_corvix_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_corvix_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

# Static C and C++ runtimes and winpthreads: the program and the test binaries
# run with the system's DLLs alone. --gc-sections drops what static libraries
# bring but nothing calls.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
