# The program's start-up from Main to the shown main window, on the offscreen platform.
if(TARGET ombrel_windows)
    ombrel_bench(app_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp LIBS ombrel_windows)
    target_compile_definitions(app_bench PRIVATE OMBREL_BENCH_BIN_DIR="${OMBREL_BIN_DIR}")
endif()
