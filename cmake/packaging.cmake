# What an installation carries beside the programs (man pages, bash completion, menu entries
# and their icon), and the Debian package that CPack makes of it all (make deb).

# Man pages, compressed as Debian installs them (gzip -9n: no name or time stamp inside, so
# the same page gives the same bytes on every build).
set(RETRACE_MAN_PAGES retrace.1 intro.6 roster.6)
set(retrace_man_gz "")
foreach(page IN LISTS RETRACE_MAN_PAGES)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/man/${page} > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page} VERBATIM)
  list(APPEND retrace_man_gz ${gz})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${retrace_man_gz})

# bash completion of retrace's commands, options, programs and --key names, where
# bash-completion looks for it by the command's name.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/retrace.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME retrace)
if(RETRACE_TESTS)
  add_test(NAME bash_completion COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/completion_test.sh
    ${CMAKE_SOURCE_DIR}/packaging/retrace.bash-completion)
endif()

# Menu entries for intro and roster, with their icons drawn as SVG (any size from one file).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/retrace-intro.desktop
  ${CMAKE_SOURCE_DIR}/packaging/retrace-roster.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/retrace-intro.svg
  ${CMAKE_SOURCE_DIR}/packaging/retrace-roster.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
