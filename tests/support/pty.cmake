# The pseudo-terminal driver and what goes with it, without the test
# framework: the line runner, temporary folders and the KOI8-R decoder, for
# the tests, the transcript tool and the benchmark; whichever is configured
# first defines it.
include_guard(GLOBAL)
add_library(mavok_pty STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pty.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_dir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/koi8_decode.cpp)
target_include_directories(mavok_pty PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(mavok_pty PUBLIC util)
