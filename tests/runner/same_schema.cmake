# The schema file the examples name with "$schema" must be what
# drvtest-run --schema prints (regenerate it with that command):
#
#     cmake -DPROGRAM=... -DFILE=runner/scenario.schema.json -P same_schema.cmake
execute_process(COMMAND ${PROGRAM} --schema RESULT_VARIABLE status OUTPUT_VARIABLE printed)
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "--schema ended with ${status}")
endif()
file(READ ${FILE} kept)
if(NOT printed STREQUAL kept)
    message(FATAL_ERROR "${FILE} is not what --schema prints; regenerate it:\n    drvtest-run --schema > ${FILE}")
endif()
