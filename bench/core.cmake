# Focus frames per second and the read-to-bitmap time of every frame, on the simulated cameras
# through the real libraries.
if(TARGET ombrel_core)
    ombrel_bench(core_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp LIBS ombrel_core)
    target_compile_definitions(core_bench PRIVATE OMBREL_BIN_DIR="${OMBREL_BIN_DIR}")
    add_dependencies(core_bench camlib1 camlib2 camlib3)
endif()
