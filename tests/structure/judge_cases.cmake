# Shared by the structure checks' own tests, which run a check on made-up
# cases and keep every verdict it got wrong.

# Runs the check's command (ARGN); when its verdict (exit status 0: pass)
# is not `expect`, appends `what` and the check's words to the list named
# by `wrong`.
function(judge_case wrong expect what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
  if(_rc EQUAL 0)
    set(_got pass)
  else()
    set(_got fail)
  endif()
  if(NOT _got STREQUAL expect)
    list(APPEND ${wrong} "${what} should ${expect}, got ${_got} ${_err}")
    set(${wrong} "${${wrong}}" PARENT_SCOPE)
  endif()
endfunction()

# Fails, naming every wrong verdict, when there was one.
function(report_wrong_verdicts check wrong)
  if(wrong)
    list(JOIN wrong "\n  " _text)
    message(FATAL_ERROR "The ${check} judged wrongly:\n  ${_text}")
  endif()
endfunction()
