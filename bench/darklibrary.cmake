# Master darks: the median combine of 16 and 64 full frames of the largest camera, the hot
# pixels of a master and a master scaled to another exposure. Built from the source itself, so
# that it needs nothing of the core but its arithmetic.
ombrel_bench(darklibrary_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/darklibrary_bench.cpp
            ${PROJECT_SOURCE_DIR}/app/core/darklibrary/MasterDark.cpp)
target_include_directories(darklibrary_bench PRIVATE ${PROJECT_SOURCE_DIR})
