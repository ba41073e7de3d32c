# Checks the bundled guide as the reader will read it: every line ends in CR LF,
# the first line (the document title) fits the status line, every page-start
# line is a form feed, a blank and a title that fits the frame, and no line is
# wider than the viewer.
# cmake -DGUIDE=guide.txt -P check_guide.cmake
cmake_minimum_required(VERSION 3.20)
string(ASCII 12 ff)
string(ASCII 26 eod)

# The line ends are counted on the bytes: one pair of hex digits and a blank a byte.
file(READ ${GUIDE} hex HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
string(REGEX MATCHALL "0d 0a " crlf "${bytes}")
string(REGEX MATCHALL "0a " lf "${bytes}")
string(REGEX MATCHALL "0d " cr "${bytes}")
list(LENGTH crlf crlf)
list(LENGTH lf lf)
list(LENGTH cr cr)
if(NOT crlf EQUAL lf OR NOT crlf EQUAL cr OR NOT bytes MATCHES "0d 0a $")
  message(FATAL_ERROR "${GUIDE}: ${lf} line feeds and ${cr} carriage returns, "
                      "but ${crlf} CR LF line ends (is git converting the file?)")
endif()
file(READ ${GUIDE} text)
string(REPLACE "\r" "" text "${text}")
# Semicolons would split the list of lines.
string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" lines "${text}")
list(GET lines 0 title)
string(LENGTH "${title}" length)
if(length EQUAL 0 OR length GREATER 39 OR title MATCHES "[,\"${ff}]")
  message(FATAL_ERROR "${GUIDE}: the document title \"${title}\" is empty, has a comma, "
                      "a quote or a form feed, or is longer than 39 characters")
endif()
set(pages 0)
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(LENGTH "${line}" length)
  if(length GREATER 78)
    message(FATAL_ERROR "${GUIDE}:${number}: ${length} characters, at most 78")
  endif()
  if(line MATCHES "^${ff}")
    math(EXPR pages "${pages} + 1")
    if(NOT line MATCHES "^${ff} [^ ]" OR length GREATER 33)
      message(FATAL_ERROR "${GUIDE}:${number}: a page-start line is a form feed, a blank "
                          "and a title of 1 to 31 characters")
    endif()
  elseif(line MATCHES "[${ff}\t${eod}]")
    message(FATAL_ERROR "${GUIDE}:${number}: a form feed, tab or code 26 inside a line")
  endif()
endforeach()
if(pages LESS 1)
  message(FATAL_ERROR "${GUIDE}: no page")
endif()
message(STATUS "${GUIDE}: \"${title}\", ${pages} pages")
