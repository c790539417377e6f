# Compiler settings shared by every target: warnings, sanitizers, ccache.

find_program(VORANDEL_CCACHE ccache)
if(VORANDEL_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VORANDEL_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Every target is threaded.
add_compile_options(-pthread)
add_link_options(-pthread)
# The third-party archives linked in export nothing: a shared library loaded beside them
# (libcurl's OpenSSL, the test server's) keeps binding to its own copies rather than to
# these. Named one by one: a sanitizer's runtime archive must keep exporting its allocator.
# GNU's linkers take it; Apple's, where those libraries are the shared ones Homebrew ships
# and a library binds by two-level names to the one it was linked against, does not.
include(CheckLinkerFlag)
set(VORANDEL_PRIVATE_ARCHIVES
  LINKER:--exclude-libs,libre2.a:libicuuc.a:libicui18n.a:libicudata.a:libcrypto.a:libzstd.a)
check_linker_flag(CXX "${VORANDEL_PRIVATE_ARCHIVES}" VORANDEL_HAS_EXCLUDE_LIBS)
if(VORANDEL_HAS_EXCLUDE_LIBS)
  add_link_options(${VORANDEL_PRIVATE_ARCHIVES})
endif()

if(VORANDEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Fixed addresses: the sanitizers' static data (over a million records in a test binary)
  # then needs no relocation at start-up, which cuts the start of every test and of every
  # `vorandel` an end-to-end test runs by more than half. (Every program on arm64 macOS is
  # position-independent: there it means nothing.)
  if(NOT APPLE)
    add_link_options(-no-pie)
  endif()
endif()
# What every test runs with: leaks are reported (where LeakSanitizer exists: Apple's
# AddressSanitizer stops at once when asked for it), UBSan's reports carry a stack.
set(VORANDEL_TEST_ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1")
if(NOT APPLE)
  list(PREPEND VORANDEL_TEST_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endif()
if(VORANDEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(VORANDEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VORANDEL_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  # Every library gets libFuzzer's coverage hooks; only the fuzz targets link its driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
