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
add_link_options(
  LINKER:--exclude-libs,libre2.a:libicuuc.a:libicui18n.a:libicudata.a:libcrypto.a:libzstd.a)

if(VORANDEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Fixed addresses: the sanitizers' static data (over a million records in a test binary)
  # then needs no relocation at start-up, which cuts the start of every test and of every
  # `vorandel` an end-to-end test runs by more than half.
  add_link_options(-no-pie)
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
