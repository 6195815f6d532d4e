# OpenCV's core and imgproc, the only parts the tests and benchmarks compare
# with. Their Debian packages carry no CMake package file (that comes with
# the metapackage of every module), so the libraries and headers are found
# directly. Defines the imported target veltrane_opencv when both are there.
if(NOT TARGET veltrane_opencv)
  find_path(VELTRANE_OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
  find_library(VELTRANE_OPENCV_CORE opencv_core)
  find_library(VELTRANE_OPENCV_IMGPROC opencv_imgproc)
  if(VELTRANE_OPENCV_INCLUDE_DIR AND VELTRANE_OPENCV_CORE AND VELTRANE_OPENCV_IMGPROC)
    add_library(veltrane_opencv INTERFACE IMPORTED)
    target_include_directories(veltrane_opencv SYSTEM INTERFACE ${VELTRANE_OPENCV_INCLUDE_DIR})
    target_link_libraries(veltrane_opencv INTERFACE ${VELTRANE_OPENCV_IMGPROC} ${VELTRANE_OPENCV_CORE})
  endif()
endif()
