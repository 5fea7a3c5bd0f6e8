# The sanitizers' options for every test and benchmark run. Mesa, SDL and
# fontconfig keep allocations of their own until exit; only those are
# suppressed, nothing of the project's.
set(ZEMT_UBSAN_ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
set(ZEMT_TEST_ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "ASAN_OPTIONS=detect_leaks=1"
  "${ZEMT_UBSAN_ENVIRONMENT}")
