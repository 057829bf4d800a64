# Undoes an install:
#   cmake -DMANIFEST=<build>/install_manifest.txt [-DDESTDIR=<staging root>] -P cmake/Uninstall.cmake
#
# Removes every file that the manifest lists (cmake --install writes it; its paths do not hold
# DESTDIR, which is put in front of each), then each directory that this leaves empty, walking up
# from the files. The walk stops at the deepest directory that holds all the files, which for a
# whole install is the prefix: the prefix itself, and anything that still holds other files, stays.
if(NOT MANIFEST)
  message(FATAL_ERROR "Usage: cmake -DMANIFEST=<build>/install_manifest.txt -P Uninstall.cmake")
endif()
# A relative MANIFEST is taken from the current folder.
get_filename_component(MANIFEST "${MANIFEST}" ABSOLUTE)
if(NOT EXISTS "${MANIFEST}")
  message(STATUS "Nothing to uninstall: there is no ${MANIFEST}")
  return()
endif()

file(STRINGS "${MANIFEST}" listed_files)
set(files "")
foreach(file IN LISTS listed_files)
  list(APPEND files "${DESTDIR}${file}")
endforeach()
if(NOT files)
  message(STATUS "${MANIFEST} lists no file")
  file(REMOVE "${MANIFEST}")
  return()
endif()

# Whether PATH lies below the directory TOP; sets BELOW.
function(zarn_below path top)
  if(top STREQUAL "/")
    set(top "")
  endif()
  string(FIND "${path}" "${top}/" at)
  if(at EQUAL 0 AND NOT path STREQUAL "${top}/")
    set(below TRUE PARENT_SCOPE)
  else()
    set(below FALSE PARENT_SCOPE)
  endif()
endfunction()

# The deepest directory above every file.
list(GET files 0 top)
get_filename_component(top "${top}" DIRECTORY)
foreach(file IN LISTS files)
  zarn_below("${file}" "${top}")
  while(NOT below AND NOT top STREQUAL "/")
    get_filename_component(top "${top}" DIRECTORY)
    zarn_below("${file}" "${top}")
  endwhile()
endforeach()

set(removed 0)
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    file(REMOVE "${file}")
    math(EXPR removed "${removed} + 1")
  endif()
endforeach()

set(directories "")
foreach(file IN LISTS files)
  get_filename_component(directory "${file}" DIRECTORY)
  zarn_below("${directory}" "${top}")
  while(below)
    list(APPEND directories "${directory}")
    get_filename_component(directory "${directory}" DIRECTORY)
    zarn_below("${directory}" "${top}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES directories)
# The deepest first, so that a directory's subdirectories are gone before it is looked at.
list(SORT directories ORDER DESCENDING)
foreach(directory IN LISTS directories)
  file(GLOB entries LIST_DIRECTORIES true "${directory}/*" "${directory}/.*")
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}" AND NOT entries)
    file(REMOVE_RECURSE "${directory}")
  endif()
endforeach()

file(REMOVE "${MANIFEST}")
list(LENGTH files listed)
message(STATUS "Removed ${removed} of the ${listed} installed files, and the directories left empty below ${top}")
