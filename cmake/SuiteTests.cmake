# Run by CTest before it runs the tests (see veltrane_tests in Layers.cmake):
# lists a test program's tests and adds one CTest entry per test suite, so
# that a suite's tests share one process (one start of the sanitisers, Qt
# and the leak check) instead of one each. A failing entry prints GoogleTest's
# output, which names every test of the suite and how it ended.
#
# Variables: PROGRAM (the test program), LIST (the CTest file written),
# LABEL, ENVIRONMENT, ALONE (tests "Suite.Test" that run in a process of
# their own: they change what the process keeps, or hang when not first),
# TIMEOUTS ("<regex>=<seconds>": entries whose name matches get that time
# limit).

function(veltrane_write_suite_tests)
  execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE _out RESULT_VARIABLE _rc TIMEOUT 60)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_rc}):\n${_out}")
  endif()
  string(REPLACE ";" "\\;" _out "${_out}")
  string(REPLACE "\n" ";" _lines "${_out}")

  set(_suites "")
  set(_suite "")
  set(_alone_in "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
      set(_suite "${CMAKE_MATCH_1}")
      list(APPEND _suites "${_suite}")
      set(_shared_${_suite} 0)
      set(_alone_of_${_suite} "")
    elseif(_line MATCHES "^  ([^ ]+)" AND _suite)
      set(_test "${_suite}.${CMAKE_MATCH_1}")
      list(FIND ALONE "${_test}" _at)
      if(_at GREATER -1)
        list(APPEND _alone_in "${_test}")
        string(APPEND _alone_of_${_suite} ":${_test}")
      else()
        math(EXPR _shared_${_suite} "${_shared_${_suite}} + 1")
      endif()
    endif()
  endforeach()

  set(_script "")
  macro(_add name filter)
    set(_limit "")
    foreach(_rule IN LISTS TIMEOUTS)
      if(_rule MATCHES "^(.*)=([0-9]+)$")
        set(_pattern "${CMAKE_MATCH_1}")
        set(_seconds "${CMAKE_MATCH_2}")
        if("${name}" MATCHES "${_pattern}")
          set(_limit " TIMEOUT ${_seconds}")
        endif()
      endif()
    endforeach()
    string(APPEND _script "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
                          "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABEL}]==]"
                          " ENVIRONMENT [==[${ENVIRONMENT}]==] SKIP_RETURN_CODE 77${_limit})\n")
  endmacro()
  foreach(_suite IN LISTS _suites)
    if(_shared_${_suite} EQUAL 0)
      continue()
    elseif(_alone_of_${_suite})
      string(SUBSTRING "${_alone_of_${_suite}}" 1 -1 _alone)
      _add("${_suite}" "${_suite}.*:-${_alone}")
    else()
      _add("${_suite}" "${_suite}.*")
    endif()
  endforeach()
  foreach(_test IN LISTS _alone_in)
    _add("${_test}" "${_test}")
  endforeach()
  file(WRITE "${LIST}" "${_script}")
endfunction()
