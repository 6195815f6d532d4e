# Checks that no two test files of one program define the same file-scope
# name. The unity build compiles a program's test files several to a unit,
# so two such helpers (even identical ones, even in anonymous namespaces)
# clash as soon as the batches put them together. Two helpers of one name
# but different parameters clash too, though the compiler takes them: each
# file's calls may then bind to the other file's overload, unseen.
#
#   cmake -DROOT=<tests folder> -DLAYERS=<layer;...> -P check_unity_names.cmake
#
# (LAYERS may be separated by commas too.)
#
# A program is tests/<layer>/*.cpp (modules/ apart), as veltrane_tests
# builds it. File scope is a declaration at the start of a line (after any
# [[attributes]] and template head): a function, a type, a variable with or
# without an initialiser, a type alias. Declarations that define nothing
# are passed over: a function's prototype, a forward-declared type, extern
# variables, and members defined outside their class (a qualified name).
# PrintTo is exempt: GoogleTest finds it by its argument's type, so every
# file overloads it. Prints each name defined in more than one file and
# fails when there is one; a helper two files need belongs in a header of
# the program.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<tests folder> -DLAYERS=<layer;...> -P check_unity_names.cmake")
endif()

set(_ident "[A-Za-z_][A-Za-z0-9_]*")
# Lines that start with these define no name of their own at file scope.
set(_defines_nothing
    "^(TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|namespace|using namespace|return|extern|static_assert|friend|typedef [^;]*\\()")
# Words a declaration's name cannot be: what is left of an operator's or a
# function pointer's declaration.
set(_not_names operator decltype const volatile static inline constexpr auto void bool char int short long
    unsigned signed float double)
# Stand-ins for the characters that CMake's lists treat specially.
string(ASCII 1 _semicolon)
string(ASCII 2 _open)
string(ASCII 3 _close)

# A declaration's text with every template argument list taken out (those
# of std::function<void(int)> hold parentheses that are not the
# declaration's own).
function(without_template_arguments text out)
  while(TRUE)
    string(REGEX REPLACE "<[^<>]*>" "" _shorter "${text}")
    if(_shorter STREQUAL text)
      break()
    endif()
    set(text "${_shorter}")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The name a file-scope declaration defines, or "" when it defines none.
function(defined_name line out)
  set(${out} "" PARENT_SCOPE)
  string(REGEX REPLACE "^(\\[\\[[^]]*\\]\\] *)+" "" line "${line}")
  if(line MATCHES "^template *<")
    without_template_arguments("${line}" line)
    string(REGEX REPLACE "^template *" "" line "${line}")
  endif()
  if(line STREQUAL "" OR line MATCHES "${_defines_nothing}")
    return()
  endif()
  if(line MATCHES "^using (${_ident}) *=")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    return()
  elseif(line MATCHES "^typedef .*[^A-Za-z0-9_:](${_ident}) *(\\[[^]]*\\])? *;")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    return()
  elseif(line MATCHES "^using ")
    return()  # a using-declaration: a name from elsewhere
  elseif(line MATCHES "^(enum class|enum struct|struct|class|union|enum) +(${_ident})( final)? *($|[:{])")
    set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    return()
  elseif(line MATCHES "^(enum|struct|class|union) ")
    return()  # a forward declaration
  elseif(line MATCHES ":$")
    return()  # an access specifier or a label of a class body at the margin
  elseif(line MATCHES "^[^(]*[^A-Za-z0-9_:]operator *([^ (]+) *\\(([^)]*)\\)")
    # Operators are overloaded by type: one is named by its parameters' types.
    set(_symbol "${CMAKE_MATCH_1}")
    string(REPLACE "," ";" _parameters "${CMAKE_MATCH_2}")
    set(_types "")
    foreach(_parameter IN LISTS _parameters)
      string(REGEX REPLACE "([&*]) *${_ident} *$" "\\1" _parameter "${_parameter}")
      string(REGEX REPLACE "([A-Za-z0-9_>]) +${_ident} *$" "\\1" _parameter "${_parameter}")
      string(REGEX REPLACE " *([&*]) *" "\\1" _parameter "${_parameter}")
      string(STRIP "${_parameter}" _parameter)
      list(APPEND _types "${_parameter}")
    endforeach()
    list(JOIN _types ", " _types)
    set(${out} "operator${_symbol}(${_types})" PARENT_SCOPE)
    return()
  endif()
  # The declarator: what comes before the initialiser, the body or the end.
  string(REGEX REPLACE "[={;].*" "" _head "${line}")
  without_template_arguments("${_head}" _head)
  # A function's (or an array's) name is the one before the first
  # parenthesis; a variable's is the last one. A name after :: belongs to a
  # class or namespace defined elsewhere.
  if(_head MATCHES "^([^([]*[^A-Za-z0-9_:]|)(${_ident}) *([([])")
    set(_name "${CMAKE_MATCH_2}")
    set(_before "${CMAKE_MATCH_1}")
    set(_call "${CMAKE_MATCH_3}")
  elseif(_head MATCHES "^(.*[^A-Za-z0-9_:])(${_ident}) *$")
    set(_name "${CMAKE_MATCH_2}")
    set(_before "${CMAKE_MATCH_1}")
    set(_call "")
  else()
    return()
  endif()
  # A declaration has a type in front of its name (a macro's use has none).
  if(NOT _before MATCHES "[A-Za-z0-9_]" OR _name IN_LIST _not_names)
    return()
  endif()
  # "T Name(...);" is a function's prototype, unless what the parentheses
  # hold are values (a literal, a call): then it is a variable made from
  # them, as in "const QPoint kAt(8, 8);".
  if(_call STREQUAL "(" AND line MATCHES "^[^={]*\\)( *(const|noexcept|override))* *;$")
    string(REGEX REPLACE "^[^(]*\\(" "" _arguments "${line}")
    without_template_arguments("${_arguments}" _arguments)
    if(NOT _arguments MATCHES "(^|[ ,])[-0-9\"'{]" AND NOT _arguments MATCHES "\\(")
      return()
    endif()
  endif()
  set(${out} "${_name}" PARENT_SCOPE)
endfunction()

# The file-scope names a file defines, each once.
function(file_scope_names file out)
  file(READ "${file}" _text)
  string(REPLACE "\r" "" _text "${_text}")
  string(REPLACE "\\" "/" _text "${_text}")
  string(REPLACE ";" "${_semicolon}" _text "${_text}")
  string(REPLACE "[" "${_open}" _text "${_text}")
  string(REPLACE "]" "${_close}" _text "${_text}")
  string(REPLACE "\n" ";" _lines "${_text}")
  set(_names "")
  foreach(_line IN LISTS _lines)
    if(NOT _line MATCHES "^[A-Za-z_${_open}]")
      continue()
    endif()
    string(REPLACE "${_semicolon}" ";" _line "${_line}")
    string(REPLACE "${_open}" "[" _line "${_line}")
    string(REPLACE "${_close}" "]" _line "${_line}")
    defined_name("${_line}" _name)
    if(_name)
      list(APPEND _names "${_name}")
    endif()
  endforeach()
  list(REMOVE_ITEM _names PrintTo main)
  list(REMOVE_DUPLICATES _names)
  set(${out} "${_names}" PARENT_SCOPE)
endfunction()

set(_clashes 0)
# The layers as a list, whether given with semicolons or commas.
string(REPLACE "," ";" LAYERS "${LAYERS}")
foreach(_layer IN LISTS LAYERS)
  set(_layer "${ROOT}/${_layer}")
  file(GLOB_RECURSE _files "${_layer}/*.cpp")
  list(FILTER _files EXCLUDE REGEX "^${_layer}/modules/")
  set(_seen "")
  foreach(_file IN LISTS _files)
    file_scope_names("${_file}" _names)
    file(RELATIVE_PATH _rel "${ROOT}" "${_file}")
    foreach(_name IN LISTS _names)
      # An operator's name holds characters a variable's name cannot.
      string(HEX "${_name}" _key)
      if(DEFINED _where_${_key})
        message("${_rel}: '${_name}' is also defined at file scope in ${_where_${_key}}")
        math(EXPR _clashes "${_clashes} + 1")
      else()
        set(_where_${_key} "${_rel}")
        list(APPEND _seen "${_key}")
      endif()
    endforeach()
  endforeach()
  foreach(_key IN LISTS _seen)
    unset(_where_${_key})
  endforeach()
endforeach()

if(_clashes GREATER 0)
  message(FATAL_ERROR "${_clashes} file-scope names defined in more than one test file of a program")
endif()
