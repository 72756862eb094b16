# One full-frame read of every camera model and interface on the `none` backend.
ombrel_bench(camlib_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/camlib_bench.cpp
             LIBS portio ${CMAKE_DL_LIBS})
target_compile_definitions(camlib_bench PRIVATE OMBREL_CAMLIB_DIR="$<TARGET_FILE_DIR:camlib1>")
add_dependencies(camlib_bench camlib1 camlib2 camlib3)
