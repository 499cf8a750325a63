# Runs PROGRAM and fails unless it exits with 0 and its standard output is
# byte for byte the content of EXPECTED.
execute_process(COMMAND ${PROGRAM}
  OUTPUT_VARIABLE out
  RESULT_VARIABLE rc
  TIMEOUT 30)
file(READ ${EXPECTED} want)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ended with ${rc}")
endif()
if(NOT out STREQUAL want)
  message(FATAL_ERROR "${PROGRAM} wrote:\n[${out}]\nexpected:\n[${want}]")
endif()
