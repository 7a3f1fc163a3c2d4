# The Windows build, cross-compiled from Debian (cmake/mingw-w64-x86_64.cmake): the core
# libraries, nord5-cli.exe and the core's test programs. The updater, the windows and the
# pseudo-terminal simulator program stay out of it.
set(NORD5_WITH_QT OFF CACHE BOOL "Build the desktop program and its tests" FORCE)

# GoogleTest from Debian's own source of it, built by this CMake run without our warning flags.
set(NORD5_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source folder")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
get_directory_property(NORD5_SAVED_OPTIONS COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${NORD5_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${NORD5_SAVED_OPTIONS}")

# Test sources that need a pseudo-terminal, a FIFO, fork, POSIX file modes or the POSIX
# environment calls, by file name. The Windows faces of files, settings and the data folder have
# their own tests (tests/*/win32/).
set(NORD5_LINUX_ONLY_TESTS
    atomic_file_test.cpp         # FIFOs, fork, file modes
    settings_test.cpp            # XDG_DATA_HOME and HOME, FIFOs, file modes
    config_file_test.cpp         # FIFOs, file modes
    menu_file_test.cpp           # FIFOs
    data_logging_test.cpp        # FIFOs
    report_test.cpp              # the XDG desktop's handlers of spreadsheets and documents
    port_list_test.cpp           # /sys/class/tty and the virtual ports of running simulators
    comm_port_test.cpp           # a pipe as the line's descriptor; mkdtemp
    posix_serial_line_test.cpp   # pseudo-terminals
    meter_program_test.cpp       # nord5-meter-sim on a pseudo-terminal
    cli_end_to_end_test.cpp      # nord5-cli against nord5-meter-sim on a pseudo-terminal
    journal_test.cpp)            # writers killed with SIGKILL while they append (fork)

# SimpleIni is one header (Debian's libsimpleini-dev); the cross compiler gets it from a folder of
# its own, not from the build machine's whole /usr/include.
set(NORD5_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(COPY /usr/include/SimpleIni.h DESTINATION ${NORD5_HOST_HEADERS})
include_directories(SYSTEM ${NORD5_HOST_HEADERS})

# Qt, libcurl and libsodium for Windows, cross-built once from Debian's sources by
# tools/windows-deps.sh into a cache outside the clone (`make windows` runs it first).
if(DEFINED ENV{NORD5_MINGW_CACHE})
  set(nord5_default_cache $ENV{NORD5_MINGW_CACHE})
else()
  set(nord5_default_cache $ENV{HOME}/.cache/nord5/mingw)
endif()
set(NORD5_MINGW_CACHE ${nord5_default_cache} CACHE PATH "Third-party libraries built for Windows")
set(NORD5_QT_PREFIX ${NORD5_MINGW_CACHE}/qtbase-6.4.2)
set(NORD5_CURL_PREFIX ${NORD5_MINGW_CACHE}/curl-7.88.1)
set(NORD5_SODIUM_PREFIX ${NORD5_MINGW_CACHE}/libsodium-1.0.18)
foreach(prefix ${NORD5_CURL_PREFIX} ${NORD5_SODIUM_PREFIX})
  if(NOT EXISTS ${prefix}/complete)
    message(FATAL_ERROR "${prefix} is missing: run tools/windows-deps.sh (make windows does)")
  endif()
endforeach()

# The same targets as pkg-config gives on Linux (src/update).
add_library(PkgConfig::CURL INTERFACE IMPORTED)
set_target_properties(PkgConfig::CURL PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${NORD5_CURL_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "${NORD5_CURL_PREFIX}/lib/libcurl.a;ws2_32;crypt32;bcrypt;secur32;advapi32;normaliz")
add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
set_target_properties(PkgConfig::SODIUM PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${NORD5_SODIUM_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  INTERFACE_LINK_LIBRARIES "${NORD5_SODIUM_PREFIX}/lib/libsodium.a;advapi32")
