# zorvex-share as real processes on 127.0.0.1: the API on SQLite, the table
# of bad requests, the faults, and two processes on a throw-away PostgreSQL
# cluster (where Debian's postgresql-15 is installed).
if(NOT ZORVEX_SHARE)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(zorvex_share_cases SqliteTest BadRequestTest FaultTest PackTest)
if(EXISTS /usr/lib/postgresql/15/bin/initdb)
  list(APPEND zorvex_share_cases PostgresTest PostgresFaultTest)
else()
  message(STATUS "The share service's PostgreSQL tests left out: postgresql-15 is not installed (./setup.sh test)")
endif()
foreach(case ${zorvex_share_cases})
  add_test(NAME share.${case} COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/share/share_test.py
    $<TARGET_FILE:zorvex-share> ${case})
  set_tests_properties(share.${case} PROPERTIES LABELS e2e TIMEOUT 120)
endforeach()
