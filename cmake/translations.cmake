# The game's texts in other languages, through gettext's catalogues.
#
#   build/po/vornadeli.pot          every text of the game, from the sources,
#                                   and the texts of the browser page
#   po/LANG.po                      one language's translations
#   build/locale/LANG/LC_MESSAGES/vornadeli.mo   the compiled catalogue, where
#                                   the programs of the build tree find it
#
# The build fails when a catalogue lacks a translation of a text of the
# template (or has only a fuzzy one), or when msgfmt --check finds a fault in
# it, such as a translation that drops or adds a "%d". `cmake --build build
# --target update-po` writes the template into po/ and merges it into every
# catalogue.
#
# Texts that are not the game's, the browser page's own words, come from
# VORNADELI_PAGE_SOURCES (JavaScript), each marked as pageText("...") with
# its Swedish text, as the game's are (pageTextPlural("...", "...", n) for a
# text with plural forms). They join the template with the
# context "page" (msgctxt "page"), so that a page text never shares a
# translation with a game text of the same words, and are not held to code
# page 437, which only the game's drawing and printing need. In a compiled
# catalogue such a text's id is "page", byte 4, then the Swedish text.

find_program(XGETTEXT_PROGRAM xgettext REQUIRED)
find_program(MSGFMT_PROGRAM msgfmt REQUIRED)
find_program(MSGCMP_PROGRAM msgcmp REQUIRED)
find_program(MSGMERGE_PROGRAM msgmerge REQUIRED)
find_program(MSGCAT_PROGRAM msgcat REQUIRED)

set(VORNADELI_PAGE_SOURCES ui/web/page.js)

set(VORNADELI_POT ${CMAKE_BINARY_DIR}/po/vornadeli.pot)
set(game_pot ${CMAKE_BINARY_DIR}/po/game.pot)
set(page_pot ${CMAKE_BINARY_DIR}/po/page.pot)
list(TRANSFORM GAME_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE pot_sources)
list(TRANSFORM VORNADELI_PAGE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE page_sources)
add_custom_command(
  OUTPUT ${VORNADELI_POT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po
  COMMAND ${XGETTEXT_PROGRAM} --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=TrUtf8 --keyword=TrNoop
          --keyword=TrPlural:1,2 --keyword=TrUtf8Plural:1,2 --keyword=TrContext:1c,2
          --add-comments=TRANSLATORS: --sort-by-file --package-name=vornadeli
          --package-version=${PROJECT_VERSION} --msgid-bugs-address=vornadeli@example.org
          --output=${game_pot} ${GAME_SOURCES}
  COMMAND ${XGETTEXT_PROGRAM} --from-code=UTF-8 --language=JavaScript -k --keyword=pageText
          --keyword=pageTextPlural:1,2
          --add-comments=TRANSLATORS: --sort-by-file --force-po
          --output=${page_pot}.raw ${VORNADELI_PAGE_SOURCES}
  COMMAND ${CMAKE_COMMAND} -DIN=${page_pot}.raw -DOUT=${page_pot} -P ${CMAKE_SOURCE_DIR}/cmake/page_texts.cmake
  COMMAND ${MSGCAT_PROGRAM} --use-first --sort-by-file --output-file=${VORNADELI_POT} ${game_pot} ${page_pot}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${pot_sources} ${page_sources} ${CMAKE_SOURCE_DIR}/cmake/page_texts.cmake
  COMMENT "Gathering the game's texts and the page's into po/vornadeli.pot")

file(GLOB VORNADELI_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(VORNADELI_LANGUAGES)
set(mo_files)
foreach(po IN LISTS VORNADELI_PO_FILES)
  get_filename_component(language ${po} NAME_WE)
  set(mo ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES/vornadeli.mo)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -DMSGCMP=${MSGCMP_PROGRAM} -DMSGFMT=${MSGFMT_PROGRAM} -DPO=${po}
            -DPOT=${VORNADELI_POT} -DMO=${mo} -P ${CMAKE_SOURCE_DIR}/cmake/catalogue.cmake
    DEPENDS ${po} ${VORNADELI_POT} ${CMAKE_SOURCE_DIR}/cmake/catalogue.cmake
    COMMENT "Checking and compiling the ${language} catalogue")
  list(APPEND mo_files ${mo})
  list(APPEND VORNADELI_LANGUAGES ${language})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES COMPONENT data)
endforeach()
add_custom_target(translations ALL DEPENDS ${VORNADELI_POT} ${mo_files})

set(update_po_commands)
foreach(po IN LISTS VORNADELI_PO_FILES)
  list(APPEND update_po_commands COMMAND ${MSGMERGE_PROGRAM} --quiet --update --backup=none ${po} ${VORNADELI_POT})
endforeach()
add_custom_target(update-po
  COMMAND ${CMAKE_COMMAND} -E copy ${VORNADELI_POT} ${CMAKE_SOURCE_DIR}/po/vornadeli.pot
  ${update_po_commands}
  DEPENDS ${VORNADELI_POT}
  COMMENT "Writing po/vornadeli.pot and merging it into every catalogue")
