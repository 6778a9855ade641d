# The pseudo-terminal driver without the test framework, for the tests, the
# transcript tool and the benchmark; whichever is configured first defines it.
include_guard(GLOBAL)
add_library(mavok_pty STATIC ${CMAKE_CURRENT_LIST_DIR}/pty.cpp)
target_include_directories(mavok_pty PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(mavok_pty PUBLIC util)
