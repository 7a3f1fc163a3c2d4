# nord5_library(NAME SOURCES... [DEPS libs...]): one static library per src/ folder.
function(nord5_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# nord5_static_runtime(TARGET): a Windows program that runs without the compiler's DLLs.
function(nord5_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# nord5_test(NAME LABEL label SOURCES... DEPS libs...): a GoogleTest program registered with CTest.
# On Windows the sources named in NORD5_LINUX_ONLY_TESTS are left out, those of the folder's
# win32/ subfolder are added, and the program is one CTest entry (each entry is one start of
# wine, so not one per test case).
function(nord5_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
  if(WIN32)
    foreach(linux_only ${NORD5_LINUX_ONLY_TESTS})
      list(FILTER ARG_SOURCES EXCLUDE REGEX "/${linux_only}$")
    endforeach()
    file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
    list(APPEND ARG_SOURCES ${win32_sources})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    NORD5_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    NORD5_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(WIN32)
    nord5_static_runtime(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL})
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS ${ARG_LABEL} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
