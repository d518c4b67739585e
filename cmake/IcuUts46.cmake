# ICU for the URL library on Linux: Debian's static common library with a data
# package cut to the one item UTS #46 reads (uts46.nrm, about 60 KB; the
# character properties, bidi and joining types and NFC are compiled into the
# common library), the same cut the Windows edition makes. The programs then
# depend on no ICU soname, which changes with every ICU release and differs
# between distributions, and IDNA behaves exactly as before (same ICU, same
# data). The data is taken from Debian's own libicudata.a (objcopy gives the
# package's bytes back, icupkg cuts it, genccode turns it into assembler).
#
# The web engine of the desktop program loads the system's ICU as well, under
# the same versioned symbol names: our copy must not interpose on it, so its
# data symbol is hidden and the program exports nothing of the archive
# (--exclude-libs).
#
# Defines the target corvix::icu_uts46 (link it PRIVATE).
pkg_check_modules(CORVIX_ICU_UC REQUIRED icu-uc)
string(REGEX MATCH "^[0-9]+" _icu_major "${CORVIX_ICU_UC_VERSION}")
find_library(CORVIX_ICUUC_STATIC NAMES libicuuc.a REQUIRED)
find_library(CORVIX_ICUDATA_STATIC NAMES libicudata.a REQUIRED)
find_program(CORVIX_ICUPKG icupkg REQUIRED)     # icu-devtools
find_program(CORVIX_GENCCODE genccode REQUIRED) # icu-devtools

set(_icu_work "${CMAKE_BINARY_DIR}/icu-uts46")
set(_icu_asm "${_icu_work}/icudt${_icu_major}l_dat.S")
add_custom_command(OUTPUT "${_icu_asm}"
  COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/icu-uts46-data.sh" "${CORVIX_ICUDATA_STATIC}" "${_icu_major}" "${_icu_work}"
          "${CMAKE_AR}" "${CMAKE_OBJCOPY}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/icu-uts46-data.sh" "${CORVIX_ICUDATA_STATIC}"
  COMMENT "Cutting ICU's data to what UTS #46 needs" VERBATIM)
add_library(corvix_icu_uts46_data STATIC "${_icu_asm}")
target_compile_definitions(corvix_icu_uts46_data PRIVATE U_HIDE_DATA_SYMBOL)
set_target_properties(corvix_icu_uts46_data PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(corvix_icu_uts46 INTERFACE)
add_library(corvix::icu_uts46 ALIAS corvix_icu_uts46)
target_include_directories(corvix_icu_uts46 INTERFACE ${CORVIX_ICU_UC_INCLUDE_DIRS})
target_link_libraries(corvix_icu_uts46 INTERFACE "${CORVIX_ICUUC_STATIC}" corvix_icu_uts46_data ${CMAKE_DL_LIBS} pthread m)
target_link_options(corvix_icu_uts46 INTERFACE "LINKER:--exclude-libs,libicuuc.a:libcorvix_icu_uts46_data.a")
