include_guard(GLOBAL)

# One library per layer folder; every .cpp and .h under the folder belongs to
# it, so adding a file needs no edit here.
#
#   veltrane_layer(<name> <dir> [STATIC | SHARED | MODULE] <links>...)
#
# STATIC is the default. SHARED is for a library that must exist once per
# process because it keeps process-wide tables (platform/: DIB handles, large
# blocks, the registry cache); MODULE for one that is loaded with dlopen.
#
# A sub-folder with a CMakeLists.txt of its own is a layer of its own and
# is left out of its parent: a folder that holds more than one library (such
# as one module per scanning source) gives each sub-folder a one-line
# CMakeLists.txt, e.g.
#   veltrane_layer(twain_source_virtual ${CMAKE_CURRENT_SOURCE_DIR} MODULE twain_protocol veltrane_platform)
# and calls veltrane_sublayers() in its own.
function(veltrane_layer name dir)
  cmake_parse_arguments(PARSE_ARGV 2 _layer "STATIC;SHARED;MODULE" "" "")
  set(_kind STATIC)
  foreach(_k SHARED MODULE)
    if(_layer_${_k})
      set(_kind ${_k})
    endif()
  endforeach()
  set(_links ${_layer_UNPARSED_ARGUMENTS})

  _veltrane_layer_sources(_srcs ${dir})
  set(_cpp ${_srcs})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} ${_kind} ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${_links})
  else()
    # A layer with no code yet still links, so that its users build.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${_links})
  endif()
endfunction()

# A module (or the source manager's library) exports the entry points it
# names and nothing else:
#
#   veltrane_export_entries_only(<target> <entry>...)
#
# Its own code is built with hidden visibility and marks the entries, and a
# version script makes every other symbol local: hidden visibility alone
# still exports the standard library's templates instantiated on exported
# types (a std::map of QString, say), and what comes from static libraries.
function(veltrane_export_entries_only target)
  if(NOT ARGN)
    message(FATAL_ERROR "veltrane_export_entries_only(${target}) names no entry point")
  endif()
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  list(JOIN ARGN "; " _entries)
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  file(CONFIGURE OUTPUT ${_script} CONTENT "{ global: ${_entries}; local: *; };\n")
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL LINKER:--version-script=${_script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_script})
endfunction()

# Adds every direct sub-folder of the current folder that has a
# CMakeLists.txt, so a new sub-layer (or a new source module) needs no edit
# in its parent.
function(veltrane_sublayers)
  file(GLOB _lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _lists)
  foreach(_list ${_lists})
    get_filename_component(_sub ${_list} DIRECTORY)
    add_subdirectory(${_sub})
  endforeach()
endfunction()

# The .cpp and .h files under dir, without those of sub-layers.
function(_veltrane_layer_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(_list ${_lists})
    get_filename_component(_sub ${_list} DIRECTORY)
    set(_kept "")
    foreach(_src ${_srcs})
      cmake_path(IS_PREFIX _sub ${_src} NORMALIZE _inside)
      if(NOT _inside)
        list(APPEND _kept ${_src})
      endif()
    endforeach()
    set(_srcs ${_kept})
  endforeach()
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# One test program per layer from tests/<layer>/*.cpp, each test suite a
# CTest entry labelled with the layer (cmake/SuiteTests.cmake): a suite's
# tests share a process. Tests named after ALONE ("Suite.Test") get a
# process and an entry of their own. tests/<layer>/modules/ is not part of
# the program: it holds modules the tests load (veltrane_test_module).
#
#   veltrane_tests(<layer> [WIDGETS] <links>... [ALONE <Suite.Test>...]
#                  [TIMEOUTS <regex>=<seconds>...])
#
# WIDGETS: the program's tests drive widgets; it gets a QApplication
# (test_widgets). TIMEOUTS: entries whose name matches the regex get a time
# limit of their own, shorter than the run's, so that one that hangs fails
# soon and by name (ctest's --timeout holds for the others).
#
# Tests are listed when ctest runs, not after each link: a build then does
# not start every test program once just to ask for its test names.
function(veltrane_tests layer)
  cmake_parse_arguments(PARSE_ARGV 1 _tests "WIDGETS" "" "ALONE;TIMEOUTS")
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${layer}/modules/")
  if(NOT _srcs)
    return()
  endif()
  set(_target test_${layer})
  add_executable(${_target} ${_srcs})
  set_property(GLOBAL APPEND PROPERTY VELTRANE_TEST_LAYERS ${layer})
  target_link_libraries(${_target} PRIVATE test_common ${_tests_UNPARSED_ARGUMENTS})
  target_compile_options(${_target} PRIVATE ${VELTRANE_TEST_OPTIONS})
  target_precompile_headers(${_target} REUSE_FROM test_common)
  if(VELTRANE_TEST_UNITY)
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${VELTRANE_TEST_UNITY_BATCH})
  endif()
  if(_tests_WIDGETS)
    target_link_libraries(${_target} PRIVATE test_widgets)
  endif()

  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${_target}_suites.cmake)
  set(_script ${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake)
  set(_env "QT_QPA_PLATFORM=offscreen;VELTRANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${_target}_include.cmake CONTENT
"if(EXISTS [==[$<TARGET_FILE:${_target}>]==])
  if(NOT EXISTS [==[${_list}]==] OR
     NOT [==[${_list}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${_target}>]==] OR
     NOT [==[${_list}]==] IS_NEWER_THAN [==[${_script}]==] OR
     NOT [==[${_list}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE})
    include([==[${_script}]==])
    set(PROGRAM [==[$<TARGET_FILE:${_target}>]==])
    set(LIST [==[${_list}]==])
    set(LABEL ${layer})
    set(ENVIRONMENT [==[${_env}]==])
    set(ALONE [==[${_tests_ALONE}]==])
    set(TIMEOUTS [==[${_tests_TIMEOUTS}]==])
    veltrane_write_suite_tests()
  endif()
  include([==[${_list}]==])
else()
  add_test(${_target}_NOT_BUILT ${_target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${_target}_include.cmake)
endfunction()

# A module the tests of <layer> load with dlopen, made from
# tests/<layer>/modules/<name>/*.cpp and linked with <links> (a module that
# stands for a scanning source links what a source may, nothing more):
#
#   veltrane_test_module(<layer> <name> <links>... EXPORTS <entry>...)
#
# Like a real source it exports its entries alone (marked
# __attribute__((visibility("default"))) in its code). The test program is built after it
# and finds it through the macro VELTRANE_TEST_MODULE_<NAME> (upper case),
# the module's full path.
function(veltrane_test_module layer name)
  cmake_parse_arguments(PARSE_ARGV 2 _module "" "" "EXPORTS")
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/modules/${name}/*.cpp)
  set(_target test_${layer}_${name})
  add_library(${_target} MODULE ${_srcs})
  target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${_target} PRIVATE ${_module_UNPARSED_ARGUMENTS})
  target_compile_options(${_target} PRIVATE ${VELTRANE_TEST_OPTIONS})
  veltrane_export_entries_only(${_target} ${_module_EXPORTS})
  string(TOUPPER ${name} _macro)
  add_dependencies(test_${layer} ${_target})
  target_compile_definitions(test_${layer} PRIVATE
    VELTRANE_TEST_MODULE_${_macro}="$<TARGET_FILE:${_target}>")
endfunction()
