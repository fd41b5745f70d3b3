zorvex_test(platform_tests
  SOURCES platform_vga_test.cpp platform_bios_test.cpp platform_keyboard_test.cpp
          platform_files_test.cpp platform_heap_test.cpp
  LIBS zorvex_platform)
zorvex_test(graphics_core_tests
  SOURCES graphics_pages_test.cpp graphics_pixels_test.cpp graphics_palette_test.cpp
  LIBS zorvex_graphics)
zorvex_test(host_tests
  SOURCES host_options_test.cpp host_run_test.cpp host_bios_keys_test.cpp host_folder_test.cpp
  LIBS zorvex_headless zorvex_container)
