# Install step: removes the compiler's intermediate code from the installed fat archive
# VESK_ARCHIVE, so that it holds machine code only and links like any static library, whatever
# the compiler and the options of the program that links it.
execute_process(COMMAND "${VESK_OBJCOPY}" --remove-section=.gnu.lto_* --remove-section=.gnu.debuglto_*
                        "${VESK_ARCHIVE}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "removing the intermediate code from ${VESK_ARCHIVE} failed: ${err}")
endif()
execute_process(COMMAND "${VESK_RANLIB}" "${VESK_ARCHIVE}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "indexing ${VESK_ARCHIVE} failed: ${err}")
endif()
