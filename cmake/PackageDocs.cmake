# The copyright file and the changelog that each package carries in share/doc/<package>, made
# from LICENSE and NEWS so that the terms and the history are each written down once:
#   - copyright, in Debian's machine-readable format, with the text of LICENSE;
#   - changelog, NEWS in Debian's changelog format (a native package's changelog).
# Included by Install.cmake, which writes both at configure time (and again whenever LICENSE or
# NEWS changes). Also a script, for the test beside it:
#   cmake -DLICENSE=... -DNEWS=... -DCONTACT=... -DOUTPUT=<dir> -P cmake/PackageDocs.cmake

# Writes OUTPUT from the MIT licence text in LICENSE: the header, one Files paragraph for
# everything, and the licence text as Debian's format wants it (each line indented by one space,
# an empty line written as " .").
function(zarn_debian_copyright licence contact output)
  file(READ "${licence}" text)
  if(NOT text MATCHES "Copyright \\(c\\) ([^\n]+)\n")
    message(FATAL_ERROR "${licence} has no line \"Copyright (c) YEAR HOLDER\"")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(FIND "${text}" "Permission is hereby granted" start)
  if(start LESS 0)
    message(FATAL_ERROR "${licence} does not hold the terms of the MIT licence")
  endif()
  string(SUBSTRING "${text}" ${start} -1 terms)
  string(STRIP "${terms}" terms)
  string(REPLACE "\n" "\n " terms " ${terms}")
  string(REPLACE "\n \n" "\n .\n" terms "${terms}")
  file(WRITE "${output}"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: zarn\n"
       "Upstream-Contact: ${contact}\n"
       "\n"
       "Files: *\n"
       "Copyright: ${holder}\n"
       "License: Expat\n"
       "Comment: The MIT licence, as in the file LICENSE of the sources.\n"
       "\n"
       "License: Expat\n"
       "${terms}\n")
endfunction()

# Writes OUTPUT from NEWS: every entry, "zarn VERSION (YYYY-MM-DD)" and its indented lines,
# becomes "zarn (VERSION) unstable; urgency=medium", the same lines and the maintainer's trailer
# line with the date as Debian wants it (RFC 5322, which names the weekday). Sets the variable
# named FIRST_VERSION to the version of the first entry.
function(zarn_debian_changelog news contact output first_version)
  file(READ "${news}" text)
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(changelog "")
  set(first "")
  while(NOT text STREQUAL "")
    if(NOT text MATCHES "^zarn ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-0?([0-9]+)-0?([0-9]+)\\)\n")
      string(REGEX MATCH "^[^\n]*" line "${text}")
      message(FATAL_ERROR "${news}: \"${line}\" is not the first line of an entry, "
                          "\"zarn VERSION (YYYY-MM-DD)\"")
    endif()
    set(version "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_2}")
    set(month "${CMAKE_MATCH_3}")
    set(day "${CMAKE_MATCH_4}")
    if(first STREQUAL "")
      set(first "${version}")
    endif()
    string(LENGTH "${CMAKE_MATCH_0}" length)
    string(SUBSTRING "${text}" ${length} -1 text)
    # The entry's lines run to the next entry, the next line that starts with "zarn ".
    string(FIND "${text}" "\nzarn " next)
    if(next LESS 0)
      set(body "${text}")
      set(text "")
    else()
      math(EXPR next "${next} + 1")
      string(SUBSTRING "${text}" 0 ${next} body)
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    string(REGEX REPLACE "^\n+" "" body "${body}")
    string(REGEX REPLACE "[ \n]+$" "" body "${body}")
    # Debian's format wants every line of an entry indented by two spaces.
    if("\n${body}" MATCHES "\n( ?[^ \n][^\n]*)")
      message(FATAL_ERROR "${news}: the line \"${CMAKE_MATCH_1}\" of zarn ${version} is not "
                          "indented by two spaces")
    endif()
    # Zeller's congruence, in which January and February count as months 13 and 14 of the year
    # before; 0 is a Saturday.
    set(y ${year})
    set(m ${month})
    if(m LESS 3)
      math(EXPR m "${m} + 12")
      math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday
         "(${day} + 13 * (${m} + 1) / 5 + ${y} % 100 + (${y} % 100) / 4 + ${y} / 400 + 5 * (${y} / 100)) % 7")
    list(GET weekdays ${weekday} weekday)
    math(EXPR month "${month} - 1")
    list(GET months ${month} month)
    if(day LESS 10)
      set(day "0${day}")
    endif()
    string(APPEND changelog
           "zarn (${version}) unstable; urgency=medium\n\n${body}\n\n"
           " -- ${contact}  ${weekday}, ${day} ${month} ${year} 00:00:00 +0000\n\n")
  endwhile()
  string(STRIP "${changelog}" changelog)
  file(WRITE "${output}" "${changelog}\n")
  set(${first_version} "${first}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  file(MAKE_DIRECTORY "${OUTPUT}")
  zarn_debian_copyright("${LICENSE}" "${CONTACT}" "${OUTPUT}/copyright")
  zarn_debian_changelog("${NEWS}" "${CONTACT}" "${OUTPUT}/changelog" first_version)
  file(WRITE "${OUTPUT}/first-version" "${first_version}\n")
  return()
endif()

set(ZARN_PACKAGE_CONTACT "zarn developers <zarn@example.org>"
    CACHE STRING "Maintainer written into the .deb and its changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/NEWS")
set(ZARN_PACKAGE_DOCS "${PROJECT_BINARY_DIR}/package-docs")
zarn_debian_copyright("${PROJECT_SOURCE_DIR}/LICENSE" "${ZARN_PACKAGE_CONTACT}"
                      "${ZARN_PACKAGE_DOCS}/copyright")
zarn_debian_changelog("${PROJECT_SOURCE_DIR}/NEWS" "${ZARN_PACKAGE_CONTACT}"
                      "${ZARN_PACKAGE_DOCS}/changelog" zarn_news_version)
if(NOT zarn_news_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS begins with zarn ${zarn_news_version}, but the project is version "
                      "${PROJECT_VERSION}: give NEWS an entry for ${PROJECT_VERSION} first")
endif()
