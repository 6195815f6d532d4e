# Checks that every scanning module exports its entry points and nothing
# else, so that two modules in one process never bind to each other's
# copies of the code they link:
#
#   cmake -DNM=<nm> -DMODULES=<module;...> -DENTRIES=<name;...> -P check_exports.cmake
#
# Prints every other symbol a module defines for the dynamic linker and
# fails when there is one, or when a module exports no entry point.

cmake_minimum_required(VERSION 3.25)

if(NOT NM OR NOT MODULES OR NOT ENTRIES)
  message(FATAL_ERROR "usage: cmake -DNM=<nm> -DMODULES=<modules> -DENTRIES=<names> -P check_exports.cmake")
endif()

# The linker marks the ends of a module's data in every shared object.
set(_linker_symbols __bss_start _edata _end _init _fini)

set(_broken "")
foreach(_module ${MODULES})
  execute_process(COMMAND ${NM} -D --defined-only ${_module}
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    string(APPEND _broken "${_module}: nm failed: ${_err}\n")
    continue()
  endif()
  string(REPLACE "\n" ";" _lines "${_out}")
  set(_entries 0)
  set(_others 0)
  foreach(_line ${_lines})
    if(NOT _line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
      continue()
    endif()
    set(_name ${CMAKE_MATCH_1})
    if(_name IN_LIST ENTRIES)
      math(EXPR _entries "${_entries} + 1")
    elseif(_name IN_LIST _linker_symbols)
    else()
      math(EXPR _others "${_others} + 1")
      if(_others LESS_EQUAL 20)
        string(APPEND _broken "${_module}: exports ${_name}\n")
      endif()
    endif()
  endforeach()
  if(_others GREATER 20)
    string(APPEND _broken "${_module}: ... ${_others} symbols besides its entry points\n")
  endif()
  if(_entries EQUAL 0)
    string(APPEND _broken "${_module}: exports no entry point\n")
  endif()
endforeach()

if(_broken)
  message(FATAL_ERROR "Modules export more than their entry points:\n${_broken}")
endif()
