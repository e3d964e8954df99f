# The readers of outside data (stage files, car bodies, the preference store, the command line) and
# their tests, fuzz tests included, built with AddressSanitizer and UndefinedBehaviorSanitizer over the
# normal libraries: the part of the sanitizer build that CI can afford on two cores. The reader
# sources are compiled into the program, so the linker takes them instead of the libraries' copies.
# Included from tests/CMakeLists.txt; on with -DKARVELO_SANITIZE_READERS=ON (`make asan-readers`).
option(KARVELO_SANITIZE_READERS "Build the readers' tests with the sanitizers over the normal libraries" OFF)
if(KARVELO_SANITIZE_READERS AND NOT KARVELO_SANITIZE)
  set(KARVELO_READER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_executable(karvelo_reader_tests
    ${CMAKE_SOURCE_DIR}/world/stage_file.cpp
    ${CMAKE_SOURCE_DIR}/vehicle/car_model_asset.cpp
    ${CMAKE_SOURCE_DIR}/engine/core/prefs.cpp
    ${CMAKE_SOURCE_DIR}/engine/core/args.cpp
    ${CMAKE_SOURCE_DIR}/engine/core/alloc_count.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/prefs_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/prefs_fuzz_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/args_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/args_fuzz_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/world/stage_file_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/world/stage_file_fuzz_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/vehicle/body_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/vehicle/car_model_fuzz_test.cpp)
  target_compile_options(karvelo_reader_tests PRIVATE ${KARVELO_READER_FLAGS})
  target_link_options(karvelo_reader_tests PRIVATE ${KARVELO_READER_FLAGS})
  target_compile_definitions(karvelo_reader_tests PRIVATE KARVELO_SANITIZE=1)
  target_include_directories(karvelo_reader_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(karvelo_reader_tests PRIVATE karvelo_game GTest::gtest GTest::gtest_main GTest::gmock)
endif()
