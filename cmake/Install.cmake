# Install rules: the zarn command with its manual page, and the game-file library (headers, static
# libraries, a CMake package and a pkg-config file) for other programs.
#
# A consumer says find_package(zarn CONFIG REQUIRED) and links zarn::records, which brings
# zarn::gamefiles and zarn::strings. Headers include each other as "zarn/strings/xstring.h", so
# the include directory handed to consumers is <prefix>/include.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZARN_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
set(ZARN_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/zarn")

set_target_properties(zarn_strings PROPERTIES EXPORT_NAME strings)
set_target_properties(zarn_gamefiles PROPERTIES EXPORT_NAME gamefiles)
set_target_properties(zarn_records PROPERTIES EXPORT_NAME records)
# The other two libraries reach it through their PUBLIC link to zarn_strings.
target_include_directories(zarn_strings PUBLIC $<INSTALL_INTERFACE:${ZARN_INSTALL_INCLUDEDIR}>)

install(TARGETS zarn RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/doc/zarn.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

install(TARGETS zarn_strings zarn_gamefiles zarn_records
        EXPORT zarnTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
foreach(folder strings gamefiles records)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/zarn/${folder}/"
          DESTINATION "${ZARN_INSTALL_INCLUDEDIR}/zarn/${folder}"
          FILES_MATCHING PATTERN "*.h"
          PATTERN "*_test*" EXCLUDE
          PATTERN "internal" EXCLUDE)
endforeach()

install(EXPORT zarnTargets NAMESPACE zarn:: DESTINATION "${ZARN_INSTALL_CMAKEDIR}")
file(WRITE "${PROJECT_BINARY_DIR}/zarnConfig.cmake"
     "# The zarn game-file library: zarn::records, zarn::gamefiles, zarn::strings.\n"
     "include(\"\${CMAKE_CURRENT_LIST_DIR}/zarnTargets.cmake\")\n")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/zarnConfigVersion.cmake"
                                 VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/zarnConfig.cmake" "${PROJECT_BINARY_DIR}/zarnConfigVersion.cmake"
        DESTINATION "${ZARN_INSTALL_CMAKEDIR}")

# zarn.pc finds its prefix from its own place, so an unpacked archive or package works wherever it
# lands; absolute install directories are written as they are.
set(ZARN_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${ZARN_PC_DIR}")
  set(ZARN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ZARN_PC_UP "/zarn-root/${ZARN_PC_DIR}" "/zarn-root")
  string(REGEX REPLACE "/$" "" ZARN_PC_UP "${ZARN_PC_UP}")
  set(ZARN_PC_PREFIX "\${pcfiledir}/${ZARN_PC_UP}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(ZARN_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(ZARN_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
file(WRITE "${PROJECT_BINARY_DIR}/zarn.pc"
     "prefix=${ZARN_PC_PREFIX}\n"
     "libdir=${ZARN_PC_LIBDIR}\n"
     "includedir=${ZARN_PC_INCLUDEDIR}\n"
     "\n"
     "Name: zarn\n"
     "Description: Readers and writers for the planet, ship and specification files of a game directory\n"
     "Version: ${PROJECT_VERSION}\n"
     "Cflags: -I\${includedir}\n"
     "Libs: -L\${libdir} -lzarn_records -lzarn_gamefiles -lzarn_strings\n")
install(FILES "${PROJECT_BINARY_DIR}/zarn.pc" DESTINATION "${ZARN_PC_DIR}")
