# SPDX-License-Identifier: GPL-3.0-or-later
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
    ${CMAKE_SOURCE_DIR}/packaging/retrace.bash-completion $<TARGET_FILE:retrace>)
endif()

# Menu entries for intro and roster, with their icons drawn as SVG (any size from one file),
# and as PNG at the sizes menus and docks look for first, for desktops that do not draw SVG
# (packaging/render_icons.sh makes them from the SVGs).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/retrace-intro.desktop
  ${CMAKE_SOURCE_DIR}/packaging/retrace-roster.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/retrace-intro.svg
  ${CMAKE_SOURCE_DIR}/packaging/retrace-roster.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/${size}x${size}/retrace-intro.png
    ${CMAKE_SOURCE_DIR}/packaging/icons/${size}x${size}/retrace-roster.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The package's documents, where Debian keeps them: the copyright in Debian's machine-readable
# format, and the changelog in Debian's (a native package's changelog.gz).
set(retrace_changelog_gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${retrace_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${retrace_changelog_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${retrace_changelog_gz})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${retrace_changelog_gz}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make deb: cpack -G DEB in the build folder gives retrace_VERSION_ARCH.deb, installing under
# /usr. Depends comes from dpkg-shlibdeps, from the libraries the binaries and the video
# module link; binaries are stripped, as Debian ships them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME retrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Retrace developers")
# Who answers for the package; packaging/copyright and packaging/changelog name the same.
set(RETRACE_PACKAGE_CONTACT "The Retrace developers <retrace@users.noreply.github.com>"
  CACHE STRING "The Debian package's maintainer, as NAME <ADDRESS>")
set(CPACK_PACKAGE_CONTACT "${RETRACE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VGA intro and roster on an emulated PC, and a tool to make shows")
# The long description; cpack puts the summary above it and indents it as Debian's control wants.
set(CPACK_PACKAGE_DESCRIPTION "Two full-screen presentation programs from the days of DOS
and VGA, running on an emulated PC: intro brings in a picture and runs a
bitmap-font scroller along a curved path with palette cycling, then leaves a
coloured text screen in the terminal; roster shows names rising behind a
picture, with a flickering lamp and flashing bolts. Both run in a window, or
in the terminal where no display is.

The retrace tool captures either headless as PNG, GIF or video, builds and
checks shows of your own from plain sources, plays them while you edit, and
writes web pages that play them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# misc, not games: the package holds the tool in /usr/bin beside the two shows in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package installed into a fresh Debian root: slow and root only, so it skips unless
# RETRACE_PACKAGE_TEST=1 asks for it. It takes the Release build's package (make deb).
if(RETRACE_TESTS)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_architecture
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  add_test(NAME debian_package COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/package_test.sh
    ${CMAKE_SOURCE_DIR}/build/retrace_${PROJECT_VERSION}_${deb_architecture}.deb)
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77)
endif()
