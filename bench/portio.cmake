ombrel_bench(portio_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/portio_bench.cpp LIBS portio)
