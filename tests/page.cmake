# The web page as the content side puts it together (for zorvex-pack --web
# and the maker page alike).
zorvex_test(content_page_tests SOURCES content_page_test.cpp LIBS zorvex_content zorvex_gifgen)
