# The Windows build. Cross-built (preset windows / windows-dev, toolchain
# cmake/toolchains/mingw-w64-x86_64.cmake): its third-party libraries, built
# by tools/windows/deps.sh into a cache outside the tree the first time, and
# the tests, which run the Windows binaries under wine in a prefix of their own
# inside the build folder. Built on Windows itself (the CI workflow), the
# libraries come from the system's packages and the tests run directly.

# The program's resources (icon, version, manifest) are compiled by windres.
enable_language(RC)

set(CORVIX_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine")
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

set(_corvix_deps_missing OFF)
foreach(_prefix IN LISTS CORVIX_MINGW_DEPS_PREFIXES)
  if(NOT EXISTS "${_prefix}/.complete")
    set(_corvix_deps_missing ON)
  endif()
endforeach()
if(_corvix_deps_missing)
  message(STATUS "Building the Windows libraries from Debian's sources (tools/windows/deps.sh; once per version)")
  execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/tools/windows/deps.sh" COMMAND_ERROR_IS_FATAL ANY)
endif()

# Every Windows binary a test runs goes through wine, in the build's prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tools/windows/wine-run.sh")
