# Run by cpack before it packs the .zip (CPACK_PRE_BUILD_SCRIPTS): the zip writer stores each
# file's own modification time, where the .deb and .tar.gz writers take SOURCE_DATE_EPOCH. So
# every file and directory about to be packed is given that time first, and two builds of the
# same sources give the same .zip. (The .zip is made on Linux, where touch takes the time.)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not a number of seconds")
endif()
find_program(ZARN_TOUCH touch REQUIRED)
file(GLOB_RECURSE zarn_entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
if(NOT zarn_entries)
  message(FATAL_ERROR "nothing to pack under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
execute_process(COMMAND "${ZARN_TOUCH}" --no-dereference "--date=@$ENV{SOURCE_DATE_EPOCH}"
                        ${zarn_entries} "${CPACK_TEMPORARY_DIRECTORY}"
                RESULT_VARIABLE zarn_touch_status)
if(NOT zarn_touch_status EQUAL 0)
  message(FATAL_ERROR "touch could not set the times of the files under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
