# Gives every text of a template, but its header, the context "page": the
# texts of the browser page, which are not the game's. The header says UTF-8,
# the sources' encoding, even when every text is ASCII.
#
#   cmake -DIN=page.pot.raw -DOUT=page.pot -P cmake/page_texts.cmake

file(STRINGS ${IN} lines ENCODING UTF-8)
set(out "")
set(header TRUE)
foreach(line IN LISTS lines)
  if(line MATCHES "^msgid ")
    if(NOT header)
      string(APPEND out "msgctxt \"page\"\n")
    endif()
    set(header FALSE)
  endif()
  string(REPLACE "charset=CHARSET" "charset=UTF-8" line "${line}")
  string(APPEND out "${line}\n")
endforeach()
file(WRITE ${OUT} "${out}")
