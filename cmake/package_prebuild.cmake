# Run by CPack on its staging tree before the package is made: removes the compilers' and
# C runtime's .comment section from the programs, as Debian's dh_strip does. (CPack itself moves
# the debug information into the -dbgsym package and strips the rest.)
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND objcopy --remove-section=.comment "${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy --remove-section=.comment ${program} failed (${status})")
  endif()
endforeach()
