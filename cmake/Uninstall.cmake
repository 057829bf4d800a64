# Undoes an install:
#   cmake -DMANIFEST=<build>/install_manifest.txt [-DDIRECTORIES=<build>/install_directories.txt]
#         [-DDESTDIR=<staging root>] -P cmake/Uninstall.cmake
#
# Removes every file that the manifest lists (cmake --install writes it; its paths do not hold
# DESTDIR, which is put in front of each), then each directory that DIRECTORIES lists (make
# install writes it: the directories below the prefix that the install made, the deepest first)
# once it is empty: a directory that was there before the install stays, and so does one that
# holds anything else now. Without DIRECTORIES no directory is removed.
if(NOT MANIFEST)
  message(FATAL_ERROR "Usage: cmake -DMANIFEST=<build>/install_manifest.txt -P Uninstall.cmake")
endif()
# Relative paths are taken from the current folder.
get_filename_component(MANIFEST "${MANIFEST}" ABSOLUTE)
if(NOT EXISTS "${MANIFEST}")
  message(STATUS "Nothing to uninstall: there is no ${MANIFEST}")
  return()
endif()
set(listed_directories "")
if(DIRECTORIES)
  get_filename_component(DIRECTORIES "${DIRECTORIES}" ABSOLUTE)
  if(EXISTS "${DIRECTORIES}")
    file(STRINGS "${DIRECTORIES}" listed_directories)
  else()
    message(STATUS "${DIRECTORIES} is missing: only files are removed, no directory")
  endif()
endif()

file(STRINGS "${MANIFEST}" listed_files)
set(removed 0)
foreach(file IN LISTS listed_files)
  if(EXISTS "${DESTDIR}${file}" OR IS_SYMLINK "${DESTDIR}${file}")
    file(REMOVE "${DESTDIR}${file}")
    math(EXPR removed "${removed} + 1")
  endif()
endforeach()

# The deepest first (make install lists them so), so that a directory's subdirectories are gone
# before it is looked at.
set(removed_directories 0)
foreach(listed IN LISTS listed_directories)
  set(directory "${DESTDIR}${listed}")
  file(GLOB entries LIST_DIRECTORIES true "${directory}/*" "${directory}/.*")
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}" AND NOT entries)
    file(REMOVE_RECURSE "${directory}")
    math(EXPR removed_directories "${removed_directories} + 1")
  endif()
endforeach()

file(REMOVE "${MANIFEST}")
list(LENGTH listed_files listed)
list(LENGTH listed_directories made)
message(STATUS "Removed ${removed} of the ${listed} installed files, and ${removed_directories} of "
               "the ${made} directories that the install made")
