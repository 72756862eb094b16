# The image file routines against CFITSIO, and the display path of every frame.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CFITSIO REQUIRED IMPORTED_TARGET cfitsio)
ombrel_bench(imagefile_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/imagefile_bench.cpp
             LIBS imagefile PkgConfig::CFITSIO)
