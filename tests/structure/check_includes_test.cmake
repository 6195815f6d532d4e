# Runs check_includes.cmake on small made-up trees, one include each, so a
# checker that quietly passes everything fails here.
#
#   cmake -DSCRATCH=<empty folder> -DQT_INCLUDE_ROOT=<qt headers> -P check_includes_test.cmake

cmake_minimum_required(VERSION 3.25)

set(_checker ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/judge_cases.cmake)

# "<file>|<include line>|<pass or fail>"
set(_cases
  "imaging/formats/a.cpp|#include <QImage>|pass"
  "imaging/model/a.cpp|#include <QAction>|pass"
  "imaging/formats/a.cpp|#include \"imaging/model/image.h\"|pass"
  "imaging/components/a.cpp|#include <QWidget>|pass"
  "imaging/components/a.cpp|#include <QtWidgets/QDialog>|pass"
  "twain/dsm/a.cpp|#include <QListWidget>|pass"
  "twain/dsm/a.cpp|#include \"twain/protocol/records.h\"|pass"
  "apps/pixwright/a.cpp|#include \"twain/app/kernel.h\"|pass"
  "twain/app/a.cpp|#include \"twain/data/log.h\"|pass"
  "twain/data/a.cpp|#include \"twain/protocol/records.h\"|pass"
  "imaging/processing/a.cpp|#include <QWidget>|fail"
  "platform/a.h|  #  include <QtWidgets/QDialog>|fail"
  "imaging/model/a.cpp|#include <qpushbutton.h>|fail"
  "imaging/formats/a.cpp|#include <QtWidgets>|fail"
  "imaging/formats/a.cpp|#include <QPrinter>|fail"
  "imaging/components/a.cpp|#include \"apps/pixwright/form_main.h\"|fail"
  "imaging/model/a.cpp|#include \"../../twain/app/kernel.h\"|fail"
  "imaging/model/a.cpp|#include \"imaging/formats/image_file.h\"|fail"
  "platform/a.cpp|#include \"imaging/model/image.h\"|fail"
  "twain/sources/virtual/a.cpp|#include \"twain/app/kernel.h\"|fail"
  "twain/dsm/a.cpp|#include \"../app/kernel.h\"|fail"
  "twain/protocol/a.h|#include <twain/app/kernel.h>|fail"
  "twain/data/a.cpp|#include \"twain/app/kernel.h\"|fail"
  "twain/data/a.h|#include <QLabel>|fail"
  "twain/sources/virtual/a.cpp|#include \"twain/data/log.h\"|fail")

set(_wrong "")
set(_n 0)
foreach(_case ${_cases})
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _file)
  list(GET _parts 1 _line)
  list(GET _parts 2 _expect)
  math(EXPR _n "${_n} + 1")
  set(_tree "${SCRATCH}/case${_n}")
  file(REMOVE_RECURSE "${_tree}")
  # The included files exist, as they would in the real tree.
  foreach(_header imaging/model/image.h imaging/formats/image_file.h twain/app/kernel.h
                  twain/data/log.h twain/protocol/records.h apps/pixwright/form_main.h)
    file(WRITE "${_tree}/${_header}" "")
  endforeach()
  file(WRITE "${_tree}/${_file}" "// made up\n${_line}\n")
  judge_case(_wrong ${_expect} "${_file}: '${_line}'"
             ${CMAKE_COMMAND} -DROOT=${_tree} -DQT_INCLUDE_ROOT=${QT_INCLUDE_ROOT} -P ${_checker})
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
report_wrong_verdicts("include check" "${_wrong}")
