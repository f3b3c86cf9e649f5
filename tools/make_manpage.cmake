# Writes the man page volley(6), OUT.gz, from README.md: the option table of
# "## Options" becomes OPTIONS and the table of "## Your files" becomes FILES.
#   cmake -DREADME=README.md -DOUT=build/man/volley.6 -DVERSION=0.1.0 -P tools/make_manpage.cmake

# Markdown cells to roff: code is bold, links keep their text, and the
# characters roff reads as commands are escaped.
function(to_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "`([^`]*)`" "\\\\fB\\1\\\\fR" text "${text}")
  string(REGEX REPLACE "@LB@([^@]*)@RB@\\(([^)]*)\\)" "\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The rows of the table under the heading `heading`, as roff .TP entries.
function(table_of heading out)
  set(entries "")
  set(inside OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(line STREQUAL "## ${heading}")
        set(inside ON)
      else()
        set(inside OFF)
      endif()
    elseif(inside AND line MATCHES "^\\| *`")
      string(REGEX MATCH "^\\|([^|]*)\\|(.*)\\|$" row "${line}")
      if(NOT row)
        message(FATAL_ERROR "${README}: under '## ${heading}', expected a row '| name | text |', got: ${line}")
      endif()
      string(STRIP "${CMAKE_MATCH_1}" tag)
      string(STRIP "${CMAKE_MATCH_2}" body)
      to_roff("${tag}" tag)
      to_roff("${body}" body)
      string(APPEND entries ".TP\n${tag}\n\\&${body}\n")
    endif()
  endforeach()
  if(entries STREQUAL "")
    message(FATAL_ERROR "${README}: no table rows under '## ${heading}'")
  endif()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

file(READ "${README}" readme)
# CMake lists split at ';' and hold together within [ ]: take both out of the way.
string(REPLACE ";" "@SC@" readme "${readme}")
string(REPLACE "[" "@LB@" readme "${readme}")
string(REPLACE "]" "@RB@" readme "${readme}")
string(REPLACE "\n" ";" lines "${readme}")

table_of("Options" options)
table_of("Your files" files)

set(page ".TH VOLLEY 6 \"\" \"volley ${VERSION}\" \"Games\"
.SH NAME
volley \\- a 3D archery game
.SH SYNOPSIS
.B volley
[\\fIoptions\\fR]
.SH DESCRIPTION
Draw a path across the field with one finger or the mouse and lift: every
archer turns to its own point on the path and looses an arrow onto it. Kill
every soldier and animal to win the level. The left mouse button is the
finger; R starts the level again, Esc quits, F11 toggles full screen.
.SH OPTIONS
${options}.SH FILES
The game keeps everything it writes in \\fB$XDG_DATA_HOME/volley\\fR
(\\fB~/.local/share/volley\\fR when \\fBXDG_DATA_HOME\\fR is not set), or in the
folder given with \\fB\\-\\-data\\-dir\\fR. Deleting that folder resets the game.
It reads its content from \\fB../share/volley/content\\fR next to the executable.
${files}.SH EXAMPLES
.TP
\\fBvolley \\-\\-headless \\-\\-autoplay \\-\\-levels 20\\fR
plays the first twenty levels without a window and prints a summary.
.TP
\\fBvolley \\-\\-headless \\-\\-frames 120 \\-\\-trace \\-\\fR
runs two seconds and prints the event trace.
")
string(REPLACE "@SC@" ";" page "${page}")
string(REPLACE "@LB@" "[" page "${page}")
string(REPLACE "@RB@" "]" page "${page}")
file(WRITE "${OUT}" "${page}")
