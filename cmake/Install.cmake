# Install rules: the zarn command with its manual page and bash completion (component zarn), and
# the game-file library (headers, static libraries, a CMake package and a pkg-config file) for
# other programs (component libzarn-dev). The components are the two Debian packages; each
# carries its copyright file and changelog in share/doc/<package>.
#
# A consumer says find_package(zarn CONFIG REQUIRED) and links zarn::records, which brings
# zarn::gamefiles and zarn::strings. Headers include each other as "zarn/strings/xstring.h", so
# the include directory handed to consumers is <prefix>/include.
#
# With the prefix /usr on Debian, GNUInstallDirs puts the libraries in the multiarch directory
# (lib/x86_64-linux-gnu); elsewhere in lib.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/PackageDocs.cmake)

# A distribution's own packaging writes its own copyright file and changelog for each package;
# it turns these off so that they are not installed beside its own.
option(ZARN_INSTALL_PACKAGE_DOCS
       "Install the copyright file and changelog of each package into share/doc/<package>" ON)

# Directories that an install makes are rwxr-xr-x, whatever the umask of the one who installs:
# the packages are then the same from every builder.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
string(REPLACE ";" " " zarn_directory_permissions "${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS}")

# The library directory is chosen when the build is configured: for the prefix /usr on Debian it
# is the multiarch one. An install into /usr from a build configured for another prefix would put
# the libraries where neither Debian nor the compiler looks, so it is refused before anything is
# installed, with the way out.
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" AND CMAKE_LIBRARY_ARCHITECTURE
   AND EXISTS /etc/debian_version
   AND NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  string(CONFIGURE [=[
    if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/*$")
      message(FATAL_ERROR "@PROJECT_BINARY_DIR@ is configured for the prefix "
                          "@CMAKE_INSTALL_PREFIX@, which puts the libraries in @CMAKE_INSTALL_LIBDIR@; "
                          "the prefix /usr wants them in lib/@CMAKE_LIBRARY_ARCHITECTURE@. "
                          "Configure the build with -DCMAKE_INSTALL_PREFIX=/usr first "
                          "(make PREFIX=/usr), then install.")
    endif()]=] zarn_libdir_check @ONLY)
  foreach(component zarn libzarn-dev)
    install(CODE "${zarn_libdir_check}" COMPONENT ${component})
  endforeach()
endif()
if(ZARN_TESTS_BUILT AND ZARN_BASH)
  add_test(NAME ZarnPackageDocs
           COMMAND "${ZARN_BASH}" "${CMAKE_CURRENT_LIST_DIR}/package_docs_test.sh" "${CMAKE_COMMAND}")
  # The headers installed below, as a program compiled with the host's g++ and clang++ meets
  # them; in a 32-bit build as a 32-bit program, where size_t and long have 32 bits.
  set(zarn_header_flags "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(zarn_header_flags -m32)
  endif()
  add_test(NAME ZarnInstalledHeaders
           COMMAND "${ZARN_BASH}" "${CMAKE_CURRENT_LIST_DIR}/installed_headers_test.sh"
                   "${PROJECT_SOURCE_DIR}" ${zarn_header_flags})
  set_tests_properties(ZarnInstalledHeaders PROPERTIES SKIP_RETURN_CODE 77)
endif()

set(ZARN_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
set(ZARN_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/zarn")

set_target_properties(zarn_strings PROPERTIES EXPORT_NAME strings)
set_target_properties(zarn_gamefiles PROPERTIES EXPORT_NAME gamefiles)
set_target_properties(zarn_records PROPERTIES EXPORT_NAME records)
# The other two libraries reach it through their PUBLIC link to zarn_strings.
target_include_directories(zarn_strings PUBLIC $<INSTALL_INTERFACE:${ZARN_INSTALL_INCLUDEDIR}>)

# Manual pages and documentation are compressed as Debian wants them: gzip -9n, without name and
# time stamp, so that the same sources give the same bytes. Where there is no gzip they are
# installed as they are. Sets VARIABLE to the file to install.
find_program(ZARN_GZIP gzip)
mark_as_advanced(ZARN_GZIP)
function(zarn_compress_doc file variable)
  if(ZARN_GZIP)
    execute_process(COMMAND "${ZARN_GZIP}" -9n -c "${file}" OUTPUT_FILE "${file}.gz"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${file}")
    endif()
    set(file "${file}.gz")
  endif()
  set(${variable} "${file}" PARENT_SCOPE)
endfunction()

# The packages, one install component each: python3-zarn where the Python module is built.
set(zarn_packages zarn libzarn-dev)
if(TARGET zarn_python)
  list(APPEND zarn_packages python3-zarn)
endif()

if(ZARN_INSTALL_PACKAGE_DOCS)
  zarn_compress_doc("${ZARN_PACKAGE_DOCS}/changelog" zarn_changelog_file)
  foreach(package IN LISTS zarn_packages)
    install(FILES "${ZARN_PACKAGE_DOCS}/copyright" "${zarn_changelog_file}"
            DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}" COMPONENT ${package})
  endforeach()
endif()

# A project that takes zarn in for its library alone may still ask for zarn's install rules
# (ZARN_INSTALL) without the command (ZARN_BUILD_COMMAND off): there is no command to install then.
if(TARGET zarn)
  install(TARGETS zarn RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT zarn)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/doc/zarn.1")
  configure_file("${PROJECT_SOURCE_DIR}/doc/zarn.1" "${PROJECT_BINARY_DIR}/man/zarn.1" COPYONLY)
  zarn_compress_doc("${PROJECT_BINARY_DIR}/man/zarn.1" zarn_manual_file)
  install(FILES "${zarn_manual_file}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT zarn)
  # Completes the one argument, the game directory, with directory names.
  install(FILES "${PROJECT_SOURCE_DIR}/app/zarn.bash-completion"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions" RENAME zarn
          COMPONENT zarn)
endif()

# The Python module and its type stubs, where Debian's interpreter looks under the prefix the
# install uses (python/CMakeLists.txt): lib/python3/dist-packages under /usr, the user's
# site-packages under the user base, lib/python3.X/dist-packages elsewhere. The directory is
# worked out as the install runs, before the rules below that name it.
if(TARGET zarn_python)
  string(CONFIGURE [=[
    cmake_path(SET zarn_python_prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
    string(REGEX REPLACE "(.)/+$" "\\1" zarn_python_prefix "${zarn_python_prefix}")
    if(zarn_python_prefix STREQUAL "/usr")
      set(ZARN_PYTHON_INSTALL_DIR "lib/python3/dist-packages")
    elseif(zarn_python_prefix STREQUAL "@ZARN_PYTHON_USER_BASE@")
      set(ZARN_PYTHON_INSTALL_DIR "lib/python@ZARN_PYTHON_VERSION@/site-packages")
    else()
      set(ZARN_PYTHON_INSTALL_DIR "lib/python@ZARN_PYTHON_VERSION@/dist-packages")
    endif()]=] zarn_python_dir_code @ONLY)
  install(CODE "${zarn_python_dir_code}" COMPONENT python3-zarn)
  # rw-r--r--, as Debian wants a shared object that is not run.
  install(TARGETS zarn_python LIBRARY DESTINATION "\${ZARN_PYTHON_INSTALL_DIR}"
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT python3-zarn)
  install(FILES "${PROJECT_SOURCE_DIR}/python/zarn.pyi" DESTINATION "\${ZARN_PYTHON_INSTALL_DIR}"
          COMPONENT python3-zarn)
endif()

install(TARGETS zarn_strings zarn_gamefiles zarn_records
        EXPORT zarnTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT libzarn-dev)
# The install's strip (cmake --install --strip, CPack's CPACK_STRIP_FILES) takes the symbols out
# of programs only. With GNU or LLVM strip, the static libraries lose their debugging information
# too (nine tenths of their size), and both lose the .comment and .note sections, which name the
# compiler and nothing else, as Debian's own packages do.
if(CMAKE_STRIP)
  execute_process(COMMAND "${CMAKE_STRIP}" --version OUTPUT_VARIABLE zarn_strip_version
                  ERROR_QUIET RESULT_VARIABLE zarn_strip_status)
  if(zarn_strip_status EQUAL 0 AND zarn_strip_version MATCHES "GNU|LLVM")
    set(zarn_strip_unneeded --remove-section=.comment --remove-section=.note)
    set(zarn_strip_library --strip-debug ${zarn_strip_unneeded} --enable-deterministic-archives)
    set(zarn_strip_program ${zarn_strip_unneeded})
  else()
    set(zarn_strip_library -S)
    set(zarn_strip_program "")
  endif()
  # Strips the FILES, relative to the prefix the install uses, with the ARGS.
  function(zarn_install_strip component args)
    string(CONFIGURE [=[
      if(CMAKE_INSTALL_DO_STRIP)
        foreach(zarn_file @ARGN@)
          if(NOT IS_ABSOLUTE "${zarn_file}")
            set(zarn_file "${CMAKE_INSTALL_PREFIX}/${zarn_file}")
          endif()
          execute_process(COMMAND "@CMAKE_STRIP@" @args@ "$ENV{DESTDIR}${zarn_file}"
                          RESULT_VARIABLE zarn_strip_status)
          if(NOT zarn_strip_status EQUAL 0)
            message(FATAL_ERROR "could not strip $ENV{DESTDIR}${zarn_file}")
          endif()
        endforeach()
      endif()]=] code @ONLY)
    install(CODE "${code}" COMPONENT ${component})
  endfunction()
  if(zarn_strip_program AND TARGET zarn)
    zarn_install_strip(zarn "${zarn_strip_program}" "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zarn>")
  endif()
  if(zarn_strip_program AND TARGET zarn_python)
    zarn_install_strip(python3-zarn "${zarn_strip_program}"
                       "\${ZARN_PYTHON_INSTALL_DIR}/$<TARGET_FILE_NAME:zarn_python>")
  endif()
  foreach(library zarn_strings zarn_gamefiles zarn_records)
    zarn_install_strip(libzarn-dev "${zarn_strip_library}"
                       "${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${library}>")
  endforeach()
endif()

foreach(folder strings gamefiles records)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/zarn/${folder}/"
          DESTINATION "${ZARN_INSTALL_INCLUDEDIR}/zarn/${folder}" COMPONENT libzarn-dev
          FILES_MATCHING PATTERN "*.h"
          PATTERN "*_test*" EXCLUDE
          PATTERN "internal" EXCLUDE)
endforeach()

install(FILES "${ZARN_GENERATED_INCLUDE_DIR}/zarn/version.h"
        DESTINATION "${ZARN_INSTALL_INCLUDEDIR}/zarn" COMPONENT libzarn-dev)

install(EXPORT zarnTargets NAMESPACE zarn:: DESTINATION "${ZARN_INSTALL_CMAKEDIR}"
        COMPONENT libzarn-dev)
# The components are the three libraries: find_package(zarn COMPONENTS records) finds them, and
# a component the package does not have fails find_package as every unfound package does.
file(WRITE "${PROJECT_BINARY_DIR}/zarnConfig.cmake.in"
     "# The zarn game-file library: zarn::records, zarn::gamefiles, zarn::strings.\n"
     "@PACKAGE_INIT@\n"
     "include(\"\${CMAKE_CURRENT_LIST_DIR}/zarnTargets.cmake\")\n"
     "foreach(zarn_component strings gamefiles records)\n"
     "  set(zarn_\${zarn_component}_FOUND TRUE)\n"
     "endforeach()\n"
     "check_required_components(zarn)\n")
configure_package_config_file("${PROJECT_BINARY_DIR}/zarnConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/zarnConfig.cmake"
                              INSTALL_DESTINATION "${ZARN_INSTALL_CMAKEDIR}" NO_SET_AND_CHECK_MACRO)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/zarnConfigVersion.cmake"
                                 VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/zarnConfig.cmake" "${PROJECT_BINARY_DIR}/zarnConfigVersion.cmake"
        DESTINATION "${ZARN_INSTALL_CMAKEDIR}" COMPONENT libzarn-dev)

# zarn.pc names the prefix, as pkg-config files do, with normalised paths: pkg-config then leaves
# out the compiler's own directories (-I/usr/include) for a /usr install. The prefix is the one the
# install uses (cmake --install --prefix, CPack's /usr), so the file is written when installing,
# from zarn.pc.in, straight into its place: an install writes nothing into the build folder but
# its manifest, so that root's install does not leave root's files in a user's build. The .tar.gz,
# which may be unpacked anywhere, gets a zarn.pc that finds its prefix from its own place instead
# (cmake/RelocatablePc.cmake).
set(ZARN_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    cmake_path(SET ZARN_PC_${kind} NORMALIZE "${CMAKE_INSTALL_${kind}}")
  else()
    cmake_path(SET ZARN_PC_${kind} NORMALIZE "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
  string(REGEX REPLACE "(.)/+$" "\\1" ZARN_PC_${kind} "${ZARN_PC_${kind}}")
endforeach()
if(NOT IS_ABSOLUTE "${ZARN_PC_DIR}")
  file(RELATIVE_PATH CPACK_ZARN_PC_UP "/zarn-root/${ZARN_PC_DIR}" "/zarn-root")
  string(REGEX REPLACE "/$" "" CPACK_ZARN_PC_UP "${CPACK_ZARN_PC_UP}")
endif()
file(WRITE "${PROJECT_BINARY_DIR}/zarn.pc.in"
     "prefix=@ZARN_PC_PREFIX@\n"
     "libdir=${ZARN_PC_LIBDIR}\n"
     "includedir=${ZARN_PC_INCLUDEDIR}\n"
     "\n"
     "Name: zarn\n"
     "Description: Readers and writers for the planet, ship and specification files of a game directory\n"
     "Version: ${PROJECT_VERSION}\n"
     "Cflags: -I\${includedir}\n"
     "Libs: -L\${libdir} -lzarn_records -lzarn_gamefiles -lzarn_strings\n")
# The prefix without DESTDIR, normalised and without a trailing slash. The file is listed in the
# install manifest, as install(FILES) lists its files, so that make uninstall removes it.
string(CONFIGURE [=[
  cmake_path(SET ZARN_PC_PREFIX NORMALIZE "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/+$" "" ZARN_PC_PREFIX "${ZARN_PC_PREFIX}")
  set(zarn_pc_dir "@ZARN_PC_DIR@")
  if(NOT IS_ABSOLUTE "${zarn_pc_dir}")
    set(zarn_pc_dir "${CMAKE_INSTALL_PREFIX}/${zarn_pc_dir}")
  endif()
  set(zarn_pc "$ENV{DESTDIR}${zarn_pc_dir}/zarn.pc")
  message(STATUS "Installing: ${zarn_pc}")
  if(NOT IS_DIRECTORY "$ENV{DESTDIR}${zarn_pc_dir}")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${zarn_pc_dir}")
    file(CHMOD "$ENV{DESTDIR}${zarn_pc_dir}" PERMISSIONS @zarn_directory_permissions@)
  endif()
  configure_file("@PROJECT_BINARY_DIR@/zarn.pc.in" "${zarn_pc}" @ONLY)
  file(CHMOD "${zarn_pc}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${zarn_pc_dir}/zarn.pc")]=]
  zarn_pc_code @ONLY)
install(CODE "${zarn_pc_code}" COMPONENT libzarn-dev)
