# The catalogue check of the build: the shipped catalogues pass it, and so
# do one with a Swedish letter and one whose page text (context "page") has
# a letter outside code page 437; a catalogue with a text left untranslated,
# one with only a fuzzy translation, one whose translation drops a "%d" and
# one with a game text's letter outside code page 437 each fail it, naming
# the text. The page's texts get their context, and the header none.
#
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DMSGCMP=... -DMSGFMT=... -P catalogue_test.cmake

set(work ${BINARY_DIR}/catalogue-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
set(pot ${BINARY_DIR}/po/vornadeli.pot)
set(failures 0)

function(check po expect_ok needle)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMSGCMP=${MSGCMP} -DMSGFMT=${MSGFMT} -DPO=${po} -DPOT=${pot}
                          -DMO=${work}/out.mo -P ${SOURCE_DIR}/cmake/catalogue.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  get_filename_component(name ${po} NAME)
  if(expect_ok AND NOT result EQUAL 0)
    message(SEND_ERROR "FAIL: ${name} refused:\n${err}")
  elseif(NOT expect_ok AND result EQUAL 0)
    message(SEND_ERROR "FAIL: ${name} accepted")
  elseif(NOT expect_ok AND NOT err MATCHES "${needle}")
    message(SEND_ERROR "FAIL: ${name} refused without naming \"${needle}\":\n${err}")
  else()
    message(STATUS "ok: ${name}")
  endif()
endfunction()

file(GLOB shipped ${SOURCE_DIR}/po/*.po)
foreach(po IN LISTS shipped)
  check(${po} TRUE "")
endforeach()

file(READ ${SOURCE_DIR}/po/en.po english)

string(REPLACE "msgstr \"OK\"" "msgstr \"\"" untranslated "${english}")
file(WRITE ${work}/untranslated.po "${untranslated}")
check(${work}/untranslated.po FALSE "Okej")

string(REPLACE "msgid \"Okej\"" "#, fuzzy\nmsgid \"Okej\"" fuzzy "${english}")
file(WRITE ${work}/fuzzy.po "${fuzzy}")
check(${work}/fuzzy.po FALSE "Okej")

string(REPLACE "msgstr \"You have %d gold.\"" "msgstr \"You have gold.\"" dropped "${english}")
file(WRITE ${work}/dropped.po "${dropped}")
check(${work}/dropped.po FALSE "format")

string(REPLACE "msgstr \"OK\"" "msgstr \"OK ł\"" outside "${english}")
file(WRITE ${work}/outside.po "${outside}")
check(${work}/outside.po FALSE "437[^@]*Okej")

string(REPLACE "msgstr \"OK\"" "msgstr \"ÖK\"" inside "${english}")
file(WRITE ${work}/inside.po "${inside}")
check(${work}/inside.po TRUE "")

file(WRITE ${work}/page.po "${english}\nmsgctxt \"page\"\nmsgid \"Tillbaka\"\nmsgstr \"Back ł\"\n")
check(${work}/page.po TRUE "")

file(WRITE ${work}/page.pot.raw "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=CHARSET\\n\"\n\n#: ui/web/page.js:1\nmsgid \"Spara\"\nmsgstr \"\"\n\n#: ui/web/page.js:2\nmsgid \"\"\n\"Spelet \"\n\"sparas\"\nmsgstr \"\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${work}/page.pot.raw -DOUT=${work}/page.pot
                        -P ${SOURCE_DIR}/cmake/page_texts.cmake)
file(READ ${work}/page.pot page)
string(REGEX MATCHALL "msgctxt \"page\"\nmsgid " contexts "${page}")
list(LENGTH contexts count)
if(NOT count EQUAL 2 OR page MATCHES "^msgctxt" OR NOT page MATCHES "charset=UTF-8")
  message(SEND_ERROR "FAIL: the page's texts are not given their context:\n${page}")
else()
  message(STATUS "ok: the page's texts")
endif()
