# Runs a program twice in a row with the same arguments; both runs must end
# with exit status 0 (a scenario on a new register each time):
#
#     cmake -DPROGRAM=... -DARGUMENTS="a|b" -P twice.cmake
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
foreach(run 1 2)
    execute_process(COMMAND ${PROGRAM} ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output TIMEOUT 120)
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "run ${run}: exit status ${status}, expected 0; output:\n${output}")
    endif()
    message(STATUS "run ${run}: exit status 0; output:\n${output}")
endforeach()
