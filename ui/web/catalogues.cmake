# The page's own words in every language, as a script bundled in front of the
# page's (page.js reads it; the game reads its catalogues built into the
# module):
#
#   cmake -DPOT=vornadeli.pot -DPO_DIR=po -DLANGUAGES="en;de" -DMSGGREP=... -DMSGMERGE=...
#         -DMSGFMT=... -DNODE=node -DWORDS=page_words.mjs -DWORK=folder -DOUT=catalogues.js
#         -P catalogues.cmake
#
# Each language gives the texts of the template with the context "page", the
# page's own, as a compiled catalogue has them (the Swedish text to its
# forms; page_words.mjs reads the catalogue msgfmt makes), and its plural rule
# (the catalogue's Plural-Forms) as a function of n; a rule that is not a
# plain C expression of n fails the build. The catalogues themselves are
# checked by the build already (cmake/catalogue.cmake).

foreach(v POT PO_DIR MSGGREP MSGMERGE MSGFMT NODE WORDS WORK OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "catalogues.cmake needs -D${v}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE failed ERROR_VARIABLE errors OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "${ARGV}:\n${errors}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK})
run(${MSGGREP} --msgctxt --regexp=^page$ --output-file=${WORK}/page.pot ${POT})
set(js "// Made by catalogues.cmake from the catalogues: do not edit.\nvar VornadeliCatalogues = {\n")
foreach(language IN LISTS LANGUAGES)
  run(${MSGMERGE} --quiet --no-fuzzy-matching --output-file=${WORK}/${language}.po ${PO_DIR}/${language}.po
      ${WORK}/page.pot)
  run(${MSGFMT} --output-file=${WORK}/${language}.mo ${WORK}/${language}.po)
  execute_process(COMMAND ${NODE} ${WORDS} ${WORK}/${language}.mo OUTPUT_VARIABLE texts RESULT_VARIABLE failed
                  ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${WORDS} failed on ${WORK}/${language}.mo:\n${errors}")
  endif()
  file(READ ${PO_DIR}/${language}.po po)
  set(plural "n != 1")
  if(po MATCHES "\"Plural-Forms:[^\"]*plural=([^;\"]*)")
    string(STRIP "${CMAKE_MATCH_1}" plural)
  endif()
  if(NOT plural MATCHES "^[-n0-9 ()?:<>=!&|%+*/]+$")
    message(FATAL_ERROR "${PO_DIR}/${language}.po: the plural rule \"${plural}\" is no plain expression of n")
  endif()
  string(APPEND js "  '${language}': {texts: ${texts}, plural: (n) => Number(${plural})},\n")
endforeach()
string(APPEND js "};\n")
file(WRITE ${OUT}.new "${js}")
file(RENAME ${OUT}.new ${OUT})
