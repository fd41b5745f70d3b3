# The web page's pieces that need no browser: its retrace clock and the
# settings of its address, the blocks of its element (the page itself is
# tested by the web build).
zorvex_test(web_page_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/page_clock_test.cpp ${PROJECT_SOURCE_DIR}/host/web/pace.cpp
    ${PROJECT_SOURCE_DIR}/host/web/url.cpp ${PROJECT_SOURCE_DIR}/host/web/blocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web/page_blocks_test.cpp
  LIBS zorvex_host zorvex_container)

# For the page's tests in the web build: what the window's scaler makes of
# a frame at a given size (tests/web/look.test.mjs compares the page with it).
add_executable(web_scale_reference ${CMAKE_CURRENT_LIST_DIR}/web/scale_reference.cpp)
target_link_libraries(web_scale_reference PRIVATE zorvex_host zorvex_reference_scaler)
