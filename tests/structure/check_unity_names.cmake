# Checks that no two test files of one program define the same file-scope
# name. The unity build compiles a program's test files several to a unit,
# so two such helpers (even identical ones, even in anonymous namespaces)
# clash as soon as the batches put them together:
#
#   cmake -DROOT=<tests folder> -DLAYERS=<layer;...> -P check_unity_names.cmake
#
# (LAYERS may be separated by commas too.)
#
# A program is tests/<layer>/*.cpp (modules/ apart), as veltrane_tests
# builds it. File scope is a definition at the start of a line: a function,
# a type, a variable or a type alias. PrintTo is exempt: GoogleTest finds
# it by its argument's type, so every file overloads it. Prints each name
# defined in more than one file and fails when there is one; a helper two
# files need belongs in a header of the program.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<tests folder> -DLAYERS=<layer;...> -P check_unity_names.cmake")
endif()

set(_ident "[A-Za-z_][A-Za-z0-9_]*")
set(_type "[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]")

# The file-scope names a file defines, each once.
function(file_scope_names file out)
  file(STRINGS "${file}" _lines REGEX "^[A-Za-z_]")
  set(_names "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|namespace|using namespace|template|return|typedef)"
       OR _line MATCHES "\\)( const)?;$")
      continue()
    elseif(_line MATCHES "^using (${_ident}) *=")
      list(APPEND _names "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^(enum class|enum struct|struct|class|union|enum) +(${_ident})( final)? *($|[:{])")
      list(APPEND _names "${CMAKE_MATCH_2}")
    elseif(_line MATCHES "^${_type}(${_ident})(\\(|(\\[[^]]*\\])? *[={])")
      list(APPEND _names "${CMAKE_MATCH_1}")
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
      if(DEFINED _where_${_name})
        message("${_rel}: '${_name}' is also defined at file scope in ${_where_${_name}}")
        math(EXPR _clashes "${_clashes} + 1")
      else()
        set(_where_${_name} "${_rel}")
        list(APPEND _seen "${_name}")
      endif()
    endforeach()
  endforeach()
  foreach(_name IN LISTS _seen)
    unset(_where_${_name})
  endforeach()
endforeach()

if(_clashes GREATER 0)
  message(FATAL_ERROR "${_clashes} file-scope names defined in more than one test file of a program")
endif()
