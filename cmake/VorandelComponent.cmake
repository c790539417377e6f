# vorandel_component(<target> DEPS <targets...> [PRIVATE_DEPS <targets...>]
#                    [TEST_DEPS <targets...>] [LINUX_ONLY_TESTS <files...>])
#
# A component folder holds include/<namespace>/ (its public headers), src/ (its
# sources, any depth) and tests/ (GoogleTest sources, any depth). The library is
# static; the tests become one executable registered with CTest test by test. A folder
# below tests/ with a CMakeLists.txt of its own builds a program of its own: its files stay
# out of that executable, and its CMakeLists.txt (added after it) may link into it.
# DEPS are what its public headers use; PRIVATE_DEPS what only its sources use
# (linked, but their headers stay out of every user's include path). LINUX_ONLY_TESTS are
# test files (under tests/) that need what only Linux has, left out elsewhere; the caller
# says why.
function(vorandel_component target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;LINUX_ONLY_TESTS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()  # headers only, so far
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(VORANDEL_TESTS)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    file(GLOB_RECURSE test_programs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*/CMakeLists.txt)
    foreach(program IN LISTS test_programs)
      get_filename_component(program_dir ${program} DIRECTORY)
      list(FILTER test_sources EXCLUDE REGEX "^${program_dir}/")
    endforeach()
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" AND ARG_LINUX_ONLY_TESTS)
      list(TRANSFORM ARG_LINUX_ONLY_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/tests/)
      list(REMOVE_ITEM test_sources ${ARG_LINUX_ONLY_TESTS})
      message(STATUS "${target}: left out, as they need Linux: ${ARG_LINUX_ONLY_TESTS}")
    endif()
    if(test_sources)
      add_executable(${target}-tests ${test_sources})
      target_include_directories(${target}-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                         ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(${target}-tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      if(TARGET vorandel-testing)
        target_link_libraries(${target}-tests PRIVATE vorandel-testing)
      endif()
      target_compile_definitions(${target}-tests PRIVATE
        VORANDEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        VORANDEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
      # Tests are listed when CTest starts; a busy machine may take seconds per binary.
      gtest_discover_tests(${target}-tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "${VORANDEL_TEST_ENVIRONMENT}")
    endif()
    foreach(program IN LISTS test_programs)
      get_filename_component(program_dir ${program} DIRECTORY)
      add_subdirectory(${program_dir})
    endforeach()
  endif()
endfunction()
