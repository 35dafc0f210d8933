# Run by CPack on its staging tree before the package is made: removes the compilers' and
# C runtime's .comment section from the programs, as Debian's dh_strip does. (CPack itself moves
# the debug information into the -dbgsym package and strips the rest.) Only the programs built
# (ELF files) have one: the scripts installed beside them are left as they are.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/sbin/*")
foreach(program IN LISTS programs)
  file(READ "${program}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND objcopy --remove-section=.comment "${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy --remove-section=.comment ${program} failed (${status})")
  endif()
endforeach()
