# Makes the bash completion of a command whose --help lists its options (the scripts, the
# benchmark, the facts recorder) from that --help, so that it cannot drift from the command and
# never has to run it while completing.
#   cmake -DPROGRAM=... -DNAME=... -DTEMPLATE=...in -DVERSION=... -DOUTPUT=... -P command_completion.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
# Every --option that begins a line (after its indent, or after "NAME " in a usage line).
string(REGEX MATCHALL "\n *(${NAME} +)?--[a-z][a-z-]*" starts "\n${help}")
set(options "")
foreach(start IN LISTS starts)
  string(REGEX MATCH "--[a-z][a-z-]*" option "${start}")
  list(APPEND options ${option})
endforeach()
list(APPEND options --help --version)
list(REMOVE_DUPLICATES options)
list(SORT options)
list(JOIN options " " OPTIONS)
string(MAKE_C_IDENTIFIER "${NAME}" IDENT)
set(PROJECT_VERSION ${VERSION})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
