# Checks one language's catalogue against the template and compiles it:
#
#   cmake -DMSGCMP=msgcmp -DMSGFMT=msgfmt -DPO=po/en.po -DPOT=vornadeli.pot
#         -DMO=out/vornadeli.mo -P cmake/catalogue.cmake
#
# msgcmp names only lines; the texts themselves are listed from the
# catalogue merged with the template (msgmerge and msgattrib beside msgcmp).
#
# Fails, naming the texts, when a text of the template has no translation
# (or only a fuzzy one) in the catalogue, when a translation of a game text
# has a letter outside code page 437, and when msgfmt --check refuses it.

foreach(v MSGCMP MSGFMT PO POT MO)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "catalogue.cmake needs -D${v}=...")
  endif()
endforeach()

execute_process(COMMAND ${MSGCMP} --no-fuzzy-matching ${PO} ${POT}
                RESULT_VARIABLE compared ERROR_VARIABLE missing)
if(NOT compared EQUAL 0)
  get_filename_component(tools ${MSGCMP} DIRECTORY)
  get_filename_component(folder ${MO} DIRECTORY)
  set(merged ${folder}/merged.po)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${tools}/msgmerge --quiet --no-fuzzy-matching --output-file=${merged} ${PO} ${POT})
  set(texts)
  foreach(kind untranslated only-fuzzy)
    execute_process(COMMAND ${tools}/msgattrib --${kind} --no-obsolete --no-location --no-wrap ${merged}
                    OUTPUT_VARIABLE entries)
    string(REGEX MATCHALL "\nmsgid \"[^\n]+" ids "${entries}")
    foreach(id IN LISTS ids)
      string(STRIP "${id}" id)
      if(NOT id STREQUAL "msgid \"\"")  # the header
        list(APPEND texts "  ${id}")
      endif()
    endforeach()
  endforeach()
  file(REMOVE ${merged})
  list(JOIN texts "\n" texts)
  message(FATAL_ERROR "${PO} does not translate every text of the game:\n${texts}\n${missing}")
endif()

# The game draws and prints code page 437: a letter outside it would be lost.
# The browser page's own words (context "page") are drawn by the browser.
get_filename_component(tools ${MSGFMT} DIRECTORY)
execute_process(COMMAND ${tools}/msgexec --input=${PO} sh -c
                        "[ \"$MSGEXEC_MSGCTXT\" = page ] || iconv -f UTF-8 -t CP437 >/dev/null 2>&1 ||
                         printf '  msgid \"%s\"\\n' \"$MSGEXEC_MSGID\""
                RESULT_VARIABLE converted OUTPUT_VARIABLE outside)
if(NOT outside STREQUAL "")
  message(FATAL_ERROR "${PO} has letters outside code page 437, which the game cannot draw or print, in:\n${outside}")
endif()

get_filename_component(folder ${MO} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${MSGFMT} --check --output-file=${MO}.new ${PO}
                RESULT_VARIABLE compiled ERROR_VARIABLE faults)
if(NOT compiled EQUAL 0)
  file(REMOVE ${MO}.new)
  message(FATAL_ERROR "${PO} has faults:\n${faults}")
endif()
file(RENAME ${MO}.new ${MO})
