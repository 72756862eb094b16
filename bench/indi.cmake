# The INDI driver's video stream against the program's own focus loop, the driver run as a
# separate process beside the program's core (indi_stream_bench.cpp says what is measured).
if(TARGET ombrel_core AND TARGET indi_ombrel_ccd)
    ombrel_bench(indi_stream_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/indi_stream_bench.cpp
                 LIBS ombrel_core ombrel_indi_parts)
    target_compile_definitions(indi_stream_bench PRIVATE OMBREL_BIN_DIR="${OMBREL_BIN_DIR}")
    add_dependencies(indi_stream_bench indi_ombrel_ccd camlib1 camlib2 camlib3 rotor)
endif()
