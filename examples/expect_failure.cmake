# Runs the example on INPUT and OUTPUT and requires a failure as a user's program reports one:
# exit code 1, MESSAGE on stderr, and no file at OUTPUT afterwards (unless OUTPUT is a
# directory or a device such as /dev/full, which must still be there).
#   cmake -DEXAMPLE=... -DINPUT=... -DOUTPUT=... -DMESSAGE=... -P expect_failure.cmake
set(keep FALSE)
if(IS_DIRECTORY "${OUTPUT}" OR OUTPUT MATCHES "^/dev/")
  set(keep TRUE)
else()
  file(REMOVE "${OUTPUT}")
endif()
execute_process(COMMAND "${EXAMPLE}" "${INPUT}" "${OUTPUT}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "1")
  message(FATAL_ERROR "exit code ${rc}, expected 1; stderr:\n${err}")
endif()
string(FIND "${err}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "stderr does not contain \"${MESSAGE}\":\n${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "unexpected output on stdout:\n${out}")
endif()
if(keep AND NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "the failed run removed ${OUTPUT}")
elseif(NOT keep AND EXISTS "${OUTPUT}")
  message(FATAL_ERROR "the failed run left ${OUTPUT} behind")
endif()
