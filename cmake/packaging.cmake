# The documents that go with the programs, and the Debian package made of
# a native install. `scripts/package` makes every package.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ORVANE_WINDOWS_KIND win64)
  else()
    set(ORVANE_WINDOWS_KIND win32)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/README-Windows.txt
                 ${PROJECT_BINARY_DIR}/README-Windows.txt @ONLY NEWLINE_STYLE WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/README-Windows.txt DESTINATION .)
  # Text for Windows ends its lines with CR LF, or Notepad before Windows 10
  # shows it as one line.
  foreach(document LICENSE:LICENSE.txt CHANGELOG.md:CHANGELOG.md)
    string(REPLACE ":" ";" names ${document})
    list(GET names 0 from)
    list(GET names 1 to)
    file(READ ${PROJECT_SOURCE_DIR}/${from} text)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/${from})
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/${to}.new "${text}")
    configure_file(${PROJECT_BINARY_DIR}/${to}.new ${PROJECT_BINARY_DIR}/${to} COPYONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${to} DESTINATION .)
  endforeach()
else()
  include(cmake/debian.cmake)
endif()

# The Debian package, made by CPack from a native install. The Windows
# zips scripts/package makes itself from an install of each Windows build,
# so that their files go in sorted and with fixed times.
if(WIN32)
  return()
endif()
set(CPACK_PACKAGE_NAME orvane-plugins)
set(CPACK_PACKAGE_VENDOR "The authors of the Orvane plug-ins")
set(CPACK_PACKAGE_CONTACT "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Batch edits of a FidoNet node's Squish and GoldED configuration")
set(CPACK_PACKAGE_DESCRIPTION
    "Three console plug-ins of Orvane, the editor of a FidoNet node's
configuration: blurbo writes echo-area descriptions into the Squish
configuration, pmovion names auto-created areas' message bases after their
tags, sweepo removes from a GoldED area file the areas the tosser lacks.
orvrun runs them from a shell or cron, previews and undoes a run.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT ORVANE_HOMEPAGE STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVANE_HOMEPAGE}")
endif()
include(CPack)
