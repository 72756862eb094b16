# The wheel's pulse widths and periods as timed at each edge, under each scheduling choice.
if(TARGET rotorcore)
    ombrel_bench(rotor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/rotor_bench.cpp
                 LIBS rotorcore portio)
endif()
