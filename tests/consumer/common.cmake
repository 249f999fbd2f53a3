# What both consumer scripts share: the variables a script needs, and a
# command run that stops the script with its output when it fails.
macro(require_variables)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${var} not set")
    endif()
  endforeach()
endmacro()

# Runs the command; its standard output is left in `out`, and with
# SHOW_OUTPUT set it is printed too.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  if(SHOW_OUTPUT)
    message(STATUS "${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
