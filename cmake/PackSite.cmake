# corvix_pack_site(<target> SITE_DIR <dir> PREFIX <symbol prefix> [DEPENDS <files or targets>...])
#
# Adds the static library <target>: the asset table of <dir> (the streams
# embedded with .incbin, plus the generated index behind
# corvix::site::built_in_site()), linked with the site store's lookup
# (corvix::site). The packer (target corvix_pack, tools/packer/; in a cross
# build a native program built there) reruns when anything in DEPENDS
# changes; it rewrites its outputs only when they change, so an unchanged site
# rebuilds nothing. Compressed streams are cached by content hash in
# CORVIX_PACK_CACHE, across rebuilds.
set(CORVIX_PACK_CACHE "${CMAKE_BINARY_DIR}/site-stream-cache" CACHE INTERNAL "")

# The assembler file is written for the target's object format.
if(WIN32)
  set(CORVIX_PACK_FORMAT coff)
else()
  set(CORVIX_PACK_FORMAT elf)
endif()

function(corvix_pack_site target)
  cmake_parse_arguments(PACK "" "SITE_DIR;PREFIX" "DEPENDS" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(depend_files "")
  set(depend_targets "")
  foreach(dep IN LISTS PACK_DEPENDS)
    if(TARGET "${dep}")
      list(APPEND depend_targets "${dep}")
    else()
      list(APPEND depend_files "${dep}")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT "${out}/pack.stamp"
    BYPRODUCTS "${out}/table.S" "${out}/index.cpp"
    COMMAND corvix_pack --site "${PACK_SITE_DIR}" --cache "${CORVIX_PACK_CACHE}"
            --asm "${out}/table.S" --index "${out}/index.cpp" --prefix "${PACK_PREFIX}"
            --format ${CORVIX_PACK_FORMAT}
    COMMAND "${CMAKE_COMMAND}" -E touch "${out}/pack.stamp"
    DEPENDS corvix_pack ${depend_files}
    COMMENT "Packing ${PACK_SITE_DIR} into ${target}"
    VERBATIM)
  add_library(${target} STATIC "${out}/table.S" "${out}/index.cpp" "${out}/pack.stamp")
  target_link_libraries(${target} PUBLIC corvix::site)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(depend_targets)
    add_dependencies(${target} ${depend_targets})
  endif()
endfunction()
