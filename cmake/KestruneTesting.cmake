# kestrune_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [SANITIZE])
# Builds one Qt Test executable and registers it with ctest. GUI tests run headless.
# SANITIZE compiles the test and everything it compiles itself with AddressSanitizer and UBSan;
# link no uninstrumented copies of the code under test into such a test.
function(kestrune_add_test)
  cmake_parse_arguments(T "SANITIZE" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  if(T_SANITIZE)
    kestrune_sanitize(${T_NAME})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
    LABELS "${T_LABELS}")
endfunction()

# Instruments a target with AddressSanitizer and UBSan (used for code that reads outside input).
function(kestrune_sanitize target)
  target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                           -fno-sanitize-recover=all)
  target_link_options(${target} PRIVATE -fsanitize=address,undefined)
endfunction()
