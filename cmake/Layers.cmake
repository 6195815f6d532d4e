# One static library per layer; every .cpp in the folder belongs to it, so
# adding a file needs no edit here.
function(veltrane_layer name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER _srcs EXCLUDE REGEX "/CMakeLists.txt$")
  set(_cpp ${_srcs})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    # A layer with no code yet still links, so that its users build.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# One test program per layer from tests/<layer>/*.cpp, each test a CTest
# entry labelled with the layer.
function(veltrane_tests layer)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${layer}/modules/")
  if(NOT _srcs)
    return()
  endif()
  add_executable(test_${layer} ${_srcs})
  target_link_libraries(test_${layer} PRIVATE test_common ${ARGN})
  gtest_discover_tests(test_${layer}
    PROPERTIES LABELS ${layer}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTRANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
