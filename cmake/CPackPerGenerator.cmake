# Read by cpack once for each generator (CPACK_PROJECT_CONFIG_FILE): which install components go
# into which package.
if(NOT CPACK_INSTALL_CMAKE_PROJECTS)
  # The source package (cpack --config CPackSourceConfig.cmake) copies the tree and installs no
  # component: nothing below applies to it.
elseif(CPACK_GENERATOR STREQUAL "DEB")
  # One .deb for each component: zarn, libzarn-dev and, where the module is built, python3-zarn.
  set(CPACK_COMPONENTS_ALL zarn libzarn-dev)
  if(CPACK_ZARN_PYTHON)
    list(APPEND CPACK_COMPONENTS_ALL python3-zarn)
  endif()
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  # One archive of everything, README.md and LICENSE at its top.
  set(CPACK_COMPONENTS_ALL zarn libzarn-dev tarball)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Unpacked anywhere: zarn.pc finds its prefix from its own place (when the library directory is
  # below the prefix, as it is unless an absolute one was asked for).
  if(CPACK_ZARN_PC_UP)
    set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/RelocatablePc.cmake")
  endif()
  # Its entries owned by 0:0 without names, each directory once.
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/RepackArchive.cmake")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # zarn.exe and its texts.
  set(CPACK_COMPONENTS_ALL windows)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # No uid/gid fields, and the same times and modes whoever packs it.
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/RepackArchive.cmake")
endif()
