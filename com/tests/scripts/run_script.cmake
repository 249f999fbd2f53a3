# Runs one script with Wine's cscript and compares what it printed with the
# expected transcript. cscript exits 0 even when the script fails, so the
# transcript is the verdict.
#
#   cmake "-DWINE_RUN=runner;prefix[;--wow64]" -DSCRIPT=... -DEXPECTED=...
#         -DWORKING_DIRECTORY=... [-DHOST=cscript] -P run_script.cmake
#
# HOST is the script host to run, cscript of the runner's own architecture
# unless given (C:\windows\syswow64\cscript.exe for 32-bit in a 64-bit prefix).

foreach(variable WINE_RUN SCRIPT EXPECTED WORKING_DIRECTORY)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_script.cmake: ${variable} is not set")
  endif()
endforeach()

# Wine sees the Unix file system as drive Z:.
string(REPLACE "/" "\\" script_path "Z:${SCRIPT}")

if(NOT DEFINED HOST)
  set(HOST cscript)
endif()

execute_process(
  COMMAND ${WINE_RUN} ${HOST} //nologo ${script_path}
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  OUTPUT_VARIABLE printed
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)

string(REPLACE "\r\n" "\n" printed "${printed}")
file(READ ${EXPECTED} expected)

if(NOT status EQUAL 0 OR NOT printed STREQUAL expected)
  message(FATAL_ERROR
    "${SCRIPT}: cscript exited with ${status}\n"
    "--- expected\n${expected}"
    "--- printed\n${printed}"
    "--- standard error\n${errors}")
endif()
message(STATUS "${SCRIPT}: transcript as expected")
