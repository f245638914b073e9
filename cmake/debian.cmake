# The documents of a native install, as a Debian package must have them in
# /usr/share/doc/orvane-plugins: a README that names only what is
# installed, the changes (CHANGELOG.md, and changelog.gz in Debian's own
# format, which tools read), and the licence as a machine-readable
# copyright file. The same go into a build's own install.
set(ORVANE_MAINTAINER
    "The authors of the Orvane plug-ins <orvane-plugins@example.org>"
    CACHE STRING
    "The package's maintainer, 'Name <mail>'; DEBFULLNAME and DEBEMAIL take its place")
set(ORVANE_HOMEPAGE "" CACHE STRING "The package's Homepage field; none when empty")
set(ORVANE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvane-plugins)

# The maintainer as dch takes it: the name from DEBFULLNAME, the address
# from DEBEMAIL (which may carry a name too), each where it is set.
string(REGEX REPLACE " *<.*$" "" name "${ORVANE_MAINTAINER}")
string(REGEX REPLACE "^.*<(.*)>.*$" "\\1" mail "${ORVANE_MAINTAINER}")
if(NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if("$ENV{DEBEMAIL}" MATCHES "^(.*[^ ]) *<(.+)>$")
    set(name "${CMAKE_MATCH_1}")
    set(mail "${CMAKE_MATCH_2}")
  else()
    set(mail "$ENV{DEBEMAIL}")
  endif()
endif()
if(NOT "$ENV{DEBFULLNAME}" STREQUAL "")
  set(name "$ENV{DEBFULLNAME}")
endif()
set(ORVANE_PACKAGE_MAINTAINER "${name} <${mail}>")

# The release's date is the last commit's: SOURCE_DATE_EPOCH where it is
# set (scripts/package sets it), else what git says; the time now only
# outside a checkout. string(TIMESTAMP) reads SOURCE_DATE_EPOCH itself.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  endif()
  string(TIMESTAMP ORVANE_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP ORVANE_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in
               ${PROJECT_BINARY_DIR}/changelog @ONLY)

# The copyright file holds the licence's own words, from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" line "${license}")
set(ORVANE_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*All rights reserved\\.\n+" "" terms "${license}")
string(REGEX REPLACE "\n+$" "" terms "${terms}")
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
set(ORVANE_LICENSE_TERMS " ${terms}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in
               ${PROJECT_BINARY_DIR}/copyright @ONLY)

configure_file(${PROJECT_SOURCE_DIR}/cmake/README-Linux.txt
               ${PROJECT_BINARY_DIR}/README @ONLY)

add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(changelog_gz ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/README ${PROJECT_BINARY_DIR}/copyright
              ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${ORVANE_DOC_DIR})
