# nord5_library(NAME SOURCES... [DEPS libs...]): one static library per src/ folder.
function(nord5_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# Tests share the processors through the CTest resource "cpu", one slot per processor: a test
# that works the processor takes one slot, so no more of them run at once than there are
# processors. A test that mostly waits in real time on a pseudo-terminal (WAITS) takes none and
# runs beside them; `make test` runs CTest with this file and room for those. Without the file
# (plain `ctest -j N`) CTest ignores the slots.
cmake_host_system_information(RESULT NORD5_PROCESSORS QUERY NUMBER_OF_LOGICAL_CORES)
file(WRITE ${CMAKE_BINARY_DIR}/test-resources.json
     "{\"version\": {\"major\": 1, \"minor\": 0},\n"
     " \"local\": [{\"cpu\": [{\"id\": \"0\", \"slots\": ${NORD5_PROCESSORS}}]}]}\n")
set(NORD5_CPU_TEST RESOURCE_GROUPS cpu:1)

# nord5_static_runtime(TARGET): a Windows program that runs without the compiler's DLLs.
function(nord5_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# nord5_test(NAME LABEL label [WAITS] SOURCES... DEPS libs...): a GoogleTest program registered
# with CTest, each test an entry of its own. On Windows the sources named in
# NORD5_LINUX_ONLY_TESTS are left out, those of the folder's win32/ subfolder are added, and the
# program is one CTest entry (each entry is one start of wine, so not one per test case).
function(nord5_test name)
  cmake_parse_arguments(ARG "WAITS" "LABEL" "SOURCES;DEPS" ${ARGN})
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
    set(slots ${NORD5_CPU_TEST})
    if(ARG_WAITS)
      set(slots)
    endif()
    gtest_discover_tests(${name} PROPERTIES LABELS ${ARG_LABEL} ${slots} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
