# Run by cpack after it has packed the .tar.gz or the .zip (CPACK_POST_BUILD_SCRIPTS), before it
# puts it in the output folder: each archive is written anew by cmake/repack_archive.sh, so that
# its entries are owned by 0 and group 0 without names (the .zip has no uid/gid fields at all),
# each directory is listed once, and its modes and times are the same whoever packs it.
find_program(ZARN_BASH bash)
if(NOT ZARN_BASH)
  message(FATAL_ERROR "bash, which runs cmake/repack_archive.sh, was not found")
endif()
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND "${ZARN_BASH}" "${CMAKE_CURRENT_LIST_DIR}/repack_archive.sh" "${archive}"
                          "${CMAKE_COMMAND}"
                  RESULT_VARIABLE zarn_status)
  if(NOT zarn_status EQUAL 0)
    message(FATAL_ERROR "${archive} could not be written anew")
  endif()
endforeach()
