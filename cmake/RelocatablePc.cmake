# Run by cpack before it packs the .tar.gz (CPACK_PRE_BUILD_SCRIPTS): that archive is unpacked
# anywhere, so its zarn.pc finds the prefix from its own place, ${pcfiledir}/../.., instead of
# naming the prefix of the build. CPACK_ZARN_PC_UP is the way up from the pkgconfig directory.
file(GLOB_RECURSE zarn_pc_files "${CPACK_TEMPORARY_DIRECTORY}/zarn.pc")
if(NOT zarn_pc_files)
  message(FATAL_ERROR "no zarn.pc under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(pc IN LISTS zarn_pc_files)
  file(READ "${pc}" text)
  string(REGEX REPLACE "^prefix=[^\n]*" "prefix=\${pcfiledir}/${CPACK_ZARN_PC_UP}" text "${text}")
  file(WRITE "${pc}" "${text}")
endforeach()
