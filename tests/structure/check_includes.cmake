# Checks that includes point the way the layers depend on each other:
#
#   cmake -DROOT=<source tree> -DQT_INCLUDE_ROOT=<folder holding QtCore, QtGui, ...>
#         -P check_includes.cmake
#
# Prints every include that breaks a rule and fails when there is one.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT QT_INCLUDE_ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -DQT_INCLUDE_ROOT=<qt headers> -P check_includes.cmake")
endif()
cmake_path(NORMAL_PATH ROOT)
cmake_path(NORMAL_PATH QT_INCLUDE_ROOT)

# "<folder>|<folders it may not include from>": dependencies point downwards
# only, and a scanning source or the manager never reaches into the
# application side (they share the protocol and platform/ alone). The
# application side's data (twain/data/) sits below its kernel and dialogs.
set(_refusals
  "platform/|imaging/ twain/ apps/"
  "imaging/|apps/ twain/"
  "imaging/model/|imaging/formats/ imaging/processing/ imaging/components/"
  "twain/protocol/|twain/app/ twain/data/ twain/dsm/ twain/sources/"
  "twain/data/|twain/app/ twain/dsm/ twain/sources/ imaging/"
  "twain/dsm/|twain/app/ twain/data/"
  "twain/sources/|twain/app/ twain/data/")

# The imaging core runs without a display: it may use Qt Core and Qt Gui,
# not Qt Widgets nor the modules built on it; nor may the scanning side's
# data. A header name both Gui and Widgets ship (Qt 6 moved QAction to Gui
# and left a stub) counts as Gui.
set(_no_widgets platform/ imaging/model/ imaging/formats/ imaging/processing/ twain/data/)
set(_widget_modules QtWidgets QtPrintSupport QtOpenGLWidgets)
set(_allowed_modules QtCore QtGui)

# The Qt module an angle include names, or "" when it is not a Qt header.
function(qt_module_of include out)
  set(_module "")
  string(REGEX MATCH "^([^/]+)/" _dir "${include}")
  if(_dir AND IS_DIRECTORY "${QT_INCLUDE_ROOT}/${CMAKE_MATCH_1}")
    set(_module ${CMAKE_MATCH_1})  # <QtWidgets/QWidget>
  elseif(EXISTS "${QT_INCLUDE_ROOT}/${include}/${include}")
    set(_module ${include})  # <QtWidgets>, the whole module
  else()
    foreach(_m ${_allowed_modules} ${_widget_modules})
      if(EXISTS "${QT_INCLUDE_ROOT}/${_m}/${include}")
        set(_module ${_m})
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${_module}" PARENT_SCOPE)
endfunction()

# An include as a path inside the tree: beside the including file when it is
# there, otherwise from the tree's root (the include path every layer has).
function(tree_path_of include file out)
  get_filename_component(_dir "${file}" DIRECTORY)
  if(EXISTS "${_dir}/${include}")
    set(_full "${_dir}/${include}")
  else()
    set(_full "${ROOT}/${include}")
  endif()
  cmake_path(NORMAL_PATH _full)
  cmake_path(RELATIVE_PATH _full BASE_DIRECTORY "${ROOT}" OUTPUT_VARIABLE _rel)
  set(${out} "${_rel}" PARENT_SCOPE)
endfunction()

function(starts_with text prefix out)
  string(FIND "${text}" "${prefix}" _at)
  if(_at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(_broken "")
foreach(_top platform imaging twain apps)
  file(GLOB_RECURSE _files "${ROOT}/${_top}/*.h" "${ROOT}/${_top}/*.cpp" "${ROOT}/${_top}/*.inc")
  list(SORT _files)
  foreach(_file ${_files})
    cmake_path(RELATIVE_PATH _file BASE_DIRECTORY "${ROOT}" OUTPUT_VARIABLE _where)
    file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(_line ${_lines})
      string(REGEX MATCH "include[ \t]*([<\"])([^>\"]+)[>\"]" _m "${_line}")
      set(_angle "${CMAKE_MATCH_1}")
      set(_include "${CMAKE_MATCH_2}")

      if(_angle STREQUAL "<")
        qt_module_of("${_include}" _module)
        if(_module IN_LIST _widget_modules)
          foreach(_folder ${_no_widgets})
            starts_with("${_where}" "${_folder}" _inside)
            if(_inside)
              list(APPEND _broken "${_where}: <${_include}> is Qt Widgets (${_module}), and ${_folder} runs without a display")
            endif()
          endforeach()
        endif()
        if(_module OR NOT EXISTS "${ROOT}/${_include}")
          continue()
        endif()
      endif()

      tree_path_of("${_include}" "${_file}" _target)
      foreach(_rule ${_refusals})
        string(REPLACE "|" ";" _parts "${_rule}")
        list(GET _parts 0 _folder)
        list(GET _parts 1 _refused)
        starts_with("${_where}" "${_folder}" _inside)
        if(NOT _inside)
          continue()
        endif()
        string(REPLACE " " ";" _refused "${_refused}")
        foreach(_other ${_refused})
          starts_with("${_target}" "${_other}" _hit)
          if(_hit)
            list(APPEND _broken "${_where}: \"${_include}\" reaches into ${_other}, which ${_folder} may not include")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(_broken)
  list(REMOVE_DUPLICATES _broken)
  list(JOIN _broken "\n  " _text)
  message(FATAL_ERROR "Includes against the layering:\n  ${_text}")
endif()
