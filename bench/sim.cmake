# The simulator's cost per port access, a full frame read from it, and the pulse widths its
# wheel sees from a real Rotor call.
ombrel_bench(sim_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_bench.cpp LIBS portio ${CMAKE_DL_LIBS})
target_include_directories(sim_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(sim_bench PRIVATE OMBREL_BIN_DIR="${OMBREL_BIN_DIR}")
add_dependencies(sim_bench camlib2 rotor)
