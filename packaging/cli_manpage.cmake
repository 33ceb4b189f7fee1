# Writes the manual page of reelcraft-cli from the program's own --help, so the page
# lists every command and option the program has.
#   cmake -DCLI=path/to/reelcraft-cli -DOUT=reelcraft-cli.1 -DVERSION=x.y -P cli_manpage.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed: ${result}")
endif()

# Text safe for roff: backslashes, hyphens of options, leading dots.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(section "")
set(commands "")
set(batch "")
set(options "")
foreach(line IN LISTS lines)
  if(line STREQUAL "commands:")
    set(section commands)
  elseif(line MATCHES "^many files at once")
    set(section batch)
  elseif(line STREQUAL "batch options:")
    set(section options)
  elseif(line MATCHES "^  ([^ ]+) (.*)$")
    set(name "${CMAKE_MATCH_1}")
    set(rest "${CMAKE_MATCH_2}")
    if(section STREQUAL "commands" OR section STREQUAL "batch")
      # "ARGS  what it does": the arguments in bold, the rest as the paragraph.
      if(rest MATCHES "^(.*[^ ])  +([^ ].*)$")
        set(arguments "${CMAKE_MATCH_1}")
        set(what "${CMAKE_MATCH_2}")
      else()
        set(arguments "${rest}")
        set(what "")
      endif()
      roff_text(arguments "${arguments}")
      roff_text(what "${what}")
      if(section STREQUAL "commands")
        string(APPEND commands ".TP\n.B ${name} \\fR${arguments}\\fP\n${what}\n")
      else()
        string(APPEND batch ".br\n\\fB${name}\\fP ${arguments}\n")
      endif()
    elseif(section STREQUAL "options")
      if(rest MATCHES "^(.*[^ ])  +([^ ].*)$")
        roff_text(value "${CMAKE_MATCH_1}")
        roff_text(what "${CMAKE_MATCH_2}")
      else()
        set(value "")
        roff_text(what "${rest}")
      endif()
      roff_text(flag "${name}")
      string(APPEND options ".TP\n.B ${flag} \\fI${value}\\fP\n${what}\n")
    endif()
  endif()
endforeach()

file(WRITE ${OUT} ".TH REELCRAFT\\-CLI 1 \"December 2026\" \"Reelcraft ${VERSION}\" \"User Commands\"
.SH NAME
reelcraft\\-cli \\- read, check, convert and optimize GIF animations from the command line
.SH SYNOPSIS
.B reelcraft\\-cli
.I COMMAND ARGS
.br
.B reelcraft\\-cli
.I COMMAND
.IR IN ...
.RB [ \\-\\-out\\-dir
.IR DIR ]
.RB [ \\-\\-jobs
.IR N ]
.RI [ OPTIONS ]
.SH DESCRIPTION
.B reelcraft\\-cli
runs the studio's GIF engine without a window. Reports are JSON on standard output;
warnings and errors go to standard error as \\(lqwarning: ...\\(rq and \\(lqerror: ...\\(rq.
.SH COMMANDS
${commands}.SH MANY FILES
Every command also takes many inputs at once. The inputs come first, then the
command's own options, which apply to every file. Each file runs as its own process,
as many at a time as
.B \\-\\-jobs
says; a progress line is shown when standard error is a terminal, and a summary
(files, bytes before and after, each file that failed with its reason) ends the run.
Commands that write files write them into
.B \\-\\-out\\-dir
under the input's name. Report commands print one JSON line per file, in the order
of the inputs:
\\fB{\\(dqfile\\(dq: ..., \\(dqinfo\\(dq: {...}}\\fP
or
\\fB{\\(dqfile\\(dq: ..., \\(dqerror\\(dq: ...}\\fP.
.PP
${batch}.SS Batch options
${options}.SH EXIT STATUS
0 when every file succeeded; 1 when a file failed or the arguments were wrong; 2 when
a batch could not start (its options were wrong, or two inputs would be written to one
output).
.SH EXAMPLES
.nf
reelcraft\\-cli optimize *.gif \\-\\-out\\-dir small/ \\-\\-all
reelcraft\\-cli info *.gif > reports.jsonl
find . \\-name '*.gif' \\-print0 | xargs \\-0 \\-n 1 \\-P 8 reelcraft\\-cli info
parallel reelcraft\\-cli optimize {} small/{/} \\-\\-all ::: *.gif
.fi
.SH SEE ALSO
.BR reelcraft (1)
")
