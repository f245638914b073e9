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
# shows as the file's description, a plug-in's banner, which says its
# version as the host knows it; a PLUGIN is installed off the PATH.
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
  else()
    set(destination ${CMAKE_INSTALL_BINDIR})
    if(arg_PLUGIN)
      set(destination ${ORVANE_PLUGIN_INSTALL_DIR})
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${destination})
    # An install that strips (a package's) also drops what only says how
    # the program was built, as Debian's own packages do.
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
          --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
    # Manual pages are installed compressed, without a name or time inside.
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${target}.1 ${page}
      COMMAND gzip -9nf ${page}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${target}.1 VERBATIM)
    add_custom_target(${target}_manual ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
