# The web page's pieces that need no browser: its retrace clock and the
# settings of its address (the page itself is tested by the web build).
zorvex_test(web_page_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/page_clock_test.cpp ${PROJECT_SOURCE_DIR}/host/web/pace.cpp
    ${PROJECT_SOURCE_DIR}/host/web/url.cpp
  LIBS zorvex_host zorvex_container)
