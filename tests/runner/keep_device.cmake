# drvtest-run --keep-device DIR: the new register is made in DIR, named at the
# start, and kept with its tape after the run; a DIR that holds anything, is
# no folder, or is named as the temporary registers are is refused.
#
#     cmake -DPROGRAM=drvtest-run -DSCENARIO=cash.json -DHOME=folder -P keep_device.cmake
function(run expected_status pattern)
    execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output TIMEOUT 120)
    if(NOT status STREQUAL expected_status OR NOT output MATCHES "${pattern}")
        message(FATAL_ERROR "drvtest-run ${ARGN}: status ${status} (expected ${expected_status}), output not "
                            "matching \"${pattern}\":\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE ${HOME})
file(MAKE_DIRECTORY ${HOME})
set(kept ${HOME}/kept/register)
run(0 "^register kept in ${kept} \\(its tape: drvtest-tape ${kept}\\)\n.*passed, 0 failed\n$"
    --keep-device ${kept} ${SCENARIO})
file(READ ${kept}/data/drvtest/emulator-tape.txt tape)
if(NOT tape MATCHES "ВНЕСЕНИЕ")
    message(FATAL_ERROR "the kept register's tape has no cash deposit:\n${tape}")
endif()
if(NOT EXISTS ${kept}/data/drvtest/emulator-state.txt)
    message(FATAL_ERROR "the kept register has no state")
endif()

run(2 "--keep-device: ${kept} is not empty \\(it holds data\\); name a new folder or an empty one"
    --keep-device ${kept} ${SCENARIO})
file(WRITE ${HOME}/a-file "")
run(2 "--keep-device: ${HOME}/a-file is not a folder" --keep-device ${HOME}/a-file ${SCENARIO})
run(2 "is named as the runner names its temporary registers"
    --keep-device ${HOME}/drvtest-device-1-abcdef ${SCENARIO})
# An empty folder of the user's own is taken.
file(MAKE_DIRECTORY ${HOME}/empty)
run(0 "^register kept in ${HOME}/empty " --keep-device ${HOME}/empty ${SCENARIO})
