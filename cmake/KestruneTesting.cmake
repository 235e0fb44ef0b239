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

# A copy of the archive engine, with the shared name decoding and its own message table, for
# tests that compile the engine with instrumentation of their own; the caller adds the flags.
function(kestrune_engine_copy target)
  find_package(ZLIB REQUIRED)
  file(GLOB zipnames_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ZipNames/*.cpp)
  kestrune_message_table(${CMAKE_CURRENT_BINARY_DIR}/ZWDefMsgs.cpp ${ZIPWRIGHT_MESSAGE_SOURCE})
  add_library(${target} STATIC ${ZIPWRIGHT_SOURCES} ${zipnames_sources}
                               ${CMAKE_CURRENT_BINARY_DIR}/ZWDefMsgs.cpp)
  target_include_directories(${target} PUBLIC ${ZIPWRIGHT_INCLUDE_DIRS}
                                              ${PROJECT_SOURCE_DIR}/ZipNames)
  target_link_libraries(${target} PUBLIC Qt6::Core ZLIB::ZLIB DesktopTrash)
endfunction()
