# What `cmake --install` puts beside the game, and the Debian package.
#
#   cmake --install build --prefix DIR     the game, its map, desktop entry,
#                                          icons, manual page and documents
#   cpack --config build/CPackConfig.cmake the package vornadeli_VERSION_ARCH.deb
#
# tools/package.sh builds the package from a build of its own, made for /usr.

# ---- The icon, drawn from the castle glyph at build time -------------------
add_executable(icongen tools/icongen.cpp)
target_link_libraries(icongen PRIVATE vornadeli_headless vornadeli_game PNG::PNG)
set(VORNADELI_ICON_SIZES 32 48 64 128 256)
set(icon_files)
foreach(size IN LISTS VORNADELI_ICON_SIZES)
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/vornadeli.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps
    COMMAND icongen ${size} ${icon}
    DEPENDS icongen
    COMMENT "Drawing the ${size} x ${size} icon")
  list(APPEND icon_files ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT data)
endforeach()

# ---- The manual page and the changelog, compressed as Debian wants them ----
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_page ${CMAKE_BINARY_DIR}/doc/vornadeli.6.gz)
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${man_page}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_SOURCE_DIR}/data/vornadeli.6 > ${man_page}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/vornadeli.6
  COMMENT "Compressing the manual page")
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_SOURCE_DIR}/data/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog
  COMMENT "Compressing the changelog")
set(server_man_page ${CMAKE_BINARY_DIR}/doc/vornadeli-server.6.gz)
add_custom_command(
  OUTPUT ${server_man_page}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_SOURCE_DIR}/data/vornadeli-server.6 > ${server_man_page}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/vornadeli-server.6
  COMMENT "Compressing the server's manual page")
# Everything `cmake --install` installs beside the programs, so that building
# the game and this target is enough for an install: the catalogues and the
# table server too.
add_custom_target(install-files ALL DEPENDS ${icon_files} ${man_page} ${server_man_page} ${changelog})
add_dependencies(install-files translations)
# The server and its games' program are installed beside the game.
add_dependencies(install-files vornadeli-server vornadeli-table)

# ---- Install rules ---------------------------------------------------------
# `cmake --install` puts the game in bin/; the Debian package puts it in
# games/, where Debian keeps the programs of games. Wherever it is, the game
# finds its map picture in share/vornadeli/ of the same tree.
install(TARGETS vornadeli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(TARGETS vornadeli RUNTIME DESTINATION games COMPONENT debian-program EXCLUDE_FROM_ALL)
install(FILES data/VORNADEL.I DESTINATION ${CMAKE_INSTALL_DATADIR}/vornadeli COMPONENT data)
# The table server beside the game, its games' program in libexec/ (where
# the server looks for it, from bin/ or games/ alike), its page in
# share/vornadeli/page/, and a systemd unit that stays off until enabled.
install(TARGETS vornadeli-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(TARGETS vornadeli-server RUNTIME DESTINATION games COMPONENT debian-program EXCLUDE_FROM_ALL)
install(TARGETS vornadeli-table RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR} COMPONENT data)
install(DIRECTORY ${CMAKE_BINARY_DIR}/server-page/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vornadeli/page COMPONENT data)
install(FILES data/vornadeli-server.service DESTINATION lib/systemd/system COMPONENT data)
install(FILES data/vornadeli.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT data)
install(FILES ${man_page} ${server_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT data)
# The games' program is the server's own, started by it alone: no manual page.
install(FILES data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vornadeli
        COMPONENT data)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vornadeli)
install(FILES README.md data/copyright ${changelog} data/haproxy.cfg DESTINATION ${doc_dir} COMPONENT data)
install(FILES docs/manual.md docs/behaviour.md docs/server.md DESTINATION ${doc_dir}/docs COMPONENT data)
install(DIRECTORY docs/screenshots DESTINATION ${doc_dir}/docs COMPONENT data FILES_MATCHING PATTERN "*.png")

# ---- The Debian package ----------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornadeli)
set(CPACK_PACKAGE_VENDOR "The Vornadeli developers")
set(CPACK_PACKAGE_CONTACT "The Vornadeli developers <vornadeli@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "strategy game of 43 lands for two to six players at one keyboard")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: exactly the run-time libraries the game links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vornadeli is a turn-based strategy game for two to six people who share one
computer and one keyboard. Every player starts with a home castle in one of
43 numbered lands. Every round the lands pay their owners gold and grow
soldiers; each player in turn buys soldiers, moves them, sends spies, prints
private reports and sends soldiers against neighbouring lands. The attacks
are fought out at the end of the round, land by land. A player whose home
castle falls is out of the game; the last player standing has won.

vornadeli-server lets friends who are apart play the same game, each in
their own browser, with every private report shown only to its player.

The game speaks Swedish or English, draws on a 720 x 348 black-and-white
screen shown in a window, and writes each player's private reports to a
printer file, so that the others at the table cannot read them.")
# One package: the game in games/ and everything else.
set(CPACK_COMPONENTS_ALL debian-program data)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
