# The fuzz build, included by tests/CMakeLists.txt (its build files go to
# the tests folder's build directory).
#
# Fuzzing of the height file loader, the sampler and the terrain stream
# with libFuzzer, which needs clang. A build with ZEMT_FUZZ (clang, with the
# sanitizers and coverage flags) makes the target; a plain build makes such
# a build beside itself and runs the fuzzer for a bounded time.
option(ZEMT_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(ZEMT_FUZZ)
  add_executable(terrain_fuzz ${PROJECT_SOURCE_DIR}/tests/robustness/terrain_fuzz.cpp)
  target_link_libraries(terrain_fuzz PRIVATE zemt_core zemt_win32_twin)
  target_link_options(terrain_fuzz PRIVATE -fsanitize=fuzzer)
elseif(NOT ZEMT_SANITIZE)
  find_program(ZEMT_CLANG clang)
  find_program(ZEMT_CLANGXX clang++)
  if(ZEMT_CLANG AND ZEMT_CLANGXX)
    # libFuzzer's runtime comes in a package of its own.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fuzzer_check.cpp
      "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n")
    execute_process(
      COMMAND ${ZEMT_CLANGXX} -fsanitize=fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzzer_check.cpp
        -o ${CMAKE_CURRENT_BINARY_DIR}/fuzzer_check
      RESULT_VARIABLE zemtFuzzerCheck OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(ZEMT_CLANG AND ZEMT_CLANGXX AND zemtFuzzerCheck EQUAL 0)
    include(ExternalProject)
    if(CMAKE_GENERATOR MATCHES "Makefiles")
      set(zemtFuzzBuild $(MAKE) terrain_fuzz)
    else()
      set(zemtFuzzBuild ${CMAKE_COMMAND} --build <BINARY_DIR> --target terrain_fuzz)
    endif()
    ExternalProject_Add(zemt_fuzz_build
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
      CMAKE_ARGS
        -DCMAKE_C_COMPILER=${ZEMT_CLANG}
        -DCMAKE_CXX_COMPILER=${ZEMT_CLANGXX}
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
        -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
        -DZEMT_SANITIZE=ON
        -DZEMT_FUZZ=ON
      BUILD_COMMAND ${zemtFuzzBuild}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON)
    add_test(NAME terrain_fuzz
      COMMAND ${PROJECT_SOURCE_DIR}/tests/robustness/run_fuzz.sh
        ${CMAKE_BINARY_DIR}/fuzz/tests/terrain_fuzz 30 ${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts)
    set_tests_properties(terrain_fuzz PROPERTIES
      TIMEOUT 120
      LABELS robustness
      ENVIRONMENT "${ZEMT_TEST_ENVIRONMENT}")
  else()
    message(WARNING "clang with libFuzzer not found: the fuzz test is left out")
  endif()
endif()
