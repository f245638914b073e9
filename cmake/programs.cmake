# What every program of the project gets: the C++ runtime inside it, on
# Windows its version resource, and its place in an install. The Windows
# builds install flat, as their zip is unpacked into the editor's plug-in
# folder; the native build installs as a Debian package lays files out.
include(GNUInstallDirs)

# orvane_program(TARGET DESCRIPTION): DESCRIPTION is what Windows shows as
# the file's description.
function(orvane_program target description)
  target_link_options(${target} PRIVATE ${ORVANE_PROGRAM_LINK_OPTIONS})
  if(WIN32)
    set(ORVANE_RC_NAME ${target})
    set(ORVANE_RC_DESCRIPTION "${description}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    install(TARGETS ${target} RUNTIME DESTINATION .)
  else()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${target}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
