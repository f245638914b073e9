# What every program of the project gets: the C++ runtime inside it, on
# Windows its version resource, and its place in an install. The Windows
# builds install flat, as their zip is unpacked into the editor's plug-in
# folder; the native build installs as the file system hierarchy has it:
# orvrun in bin/, the plug-ins, which only a host or orvrun starts with any
# use, off the PATH in libexec/orvane-plugins/.
include(GNUInstallDirs)
set(ORVANE_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orvane-plugins)
# orvrun finds them from its own directory, so that any prefix works.
file(RELATIVE_PATH ORVANE_PLUGIN_DIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/orvane-plugins)

# orvane_program(TARGET DESCRIPTION [PLUGIN]): DESCRIPTION is what Windows
# shows as the file's description; a PLUGIN is installed off the PATH.
function(orvane_program target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "PLUGIN" "" "")
  target_link_options(${target} PRIVATE ${ORVANE_PROGRAM_LINK_OPTIONS})
  if(WIN32)
    set(ORVANE_RC_NAME ${target})
    set(ORVANE_RC_DESCRIPTION "${description}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    install(TARGETS ${target} RUNTIME DESTINATION .)
  elseif(arg_PLUGIN)
    install(TARGETS ${target} RUNTIME DESTINATION ${ORVANE_PLUGIN_INSTALL_DIR})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${target}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${target}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
