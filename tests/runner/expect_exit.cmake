# Runs a program and checks its exit status and that its output (standard
# output and error together) matches a pattern:
#
#     cmake -DPROGRAM=... -DARGUMENTS="a|b" -DSTATUS=1 -DPATTERN=regex -P expect_exit.cmake
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
execute_process(COMMAND ${PROGRAM} ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output TIMEOUT 120)
if(NOT status STREQUAL STATUS)
    message(FATAL_ERROR "exit status ${status}, expected ${STATUS}; output:\n${output}")
endif()
if(NOT output MATCHES "${PATTERN}")
    message(FATAL_ERROR "the output does not match \"${PATTERN}\":\n${output}")
endif()
message(STATUS "exit status ${status} as expected; output:\n${output}")
