# Makes help2man's include file for cluster-membench-results: a VERBS section with each verb's
# own --help, taken from the program as built so that the manual page cannot drift from it,
# followed by the hand-written sections of EXTRA (files, examples, see also).
#   cmake -DPROGRAM=... -DEXTRA=... -DOUTPUT=... -P verb_manual_sections.cmake

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE topHelp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# The verbs are the lines "  NAME   description" under "Subcommands:".
string(FIND "${topHelp}" "\nSubcommands:\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} --help lists no verbs")
endif()
string(SUBSTRING "${topHelp}" ${start} -1 verbList)
string(REGEX MATCHALL "\n  [a-z]+ " verbLines "${verbList}")

# Roff text of a --help, shown as it is: backslashes and minus signs escaped, a line that starts
# with a dot or an apostrophe kept from being read as a request.
function(roffPreformatted text result)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(sections "[VERBS]\nEach verb has options of its own, shown by \\fBcluster\\-membench\\-results \\fIVERB\\fB \\-\\-help\\fR:\n")
foreach(line IN LISTS verbLines)
  string(STRIP "${line}" verb)
  execute_process(COMMAND ${PROGRAM} ${verb} --help OUTPUT_VARIABLE verbHelp RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${verb} --help failed (${status})")
  endif()
  string(STRIP "${verbHelp}" verbHelp)
  roffPreformatted("${verbHelp}" verbHelp)
  string(APPEND sections ".SS ${verb}\n.nf\n${verbHelp}\n.fi\n")
endforeach()

file(READ ${EXTRA} extra)
file(WRITE ${OUTPUT}.new "${sections}\n${extra}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
