# desktop-file-validate must accept the entry without a word: it prints its errors and
# its hints alike, and returns 0 after hints.
if(NOT TOOL)
  message("SKIPPED: desktop-file-validate is not installed (package desktop-file-utils)")
  return()
endif()
execute_process(COMMAND ${TOOL} ${ENTRY} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate ${ENTRY} (status ${status}):\n${out}")
endif()
