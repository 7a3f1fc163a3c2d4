# The Windows build, cross-compiled from Debian (cmake/mingw-w64-x86_64.cmake): the core
# libraries, nord5-cli.exe, the window program nord5-config.exe and the test programs. The
# pseudo-terminal simulator program stays out of it.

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
set(NORD5_QCUSTOMPLOT_SOURCE ${NORD5_MINGW_CACHE}/qcustomplot-2.1.0)

# Qt for Windows: Debian's host Qt gives moc, rcc and uic.
option(NORD5_WINDOWS_GUI "Build the window program for Windows" ON)
if(NORD5_WINDOWS_GUI)
  foreach(prefix ${NORD5_QT_PREFIX} ${NORD5_QCUSTOMPLOT_SOURCE})
    if(NOT EXISTS ${prefix}/complete)
      message(FATAL_ERROR "${prefix} is missing: run tools/windows-deps.sh (make windows does)")
    endif()
  endforeach()
  list(APPEND CMAKE_FIND_ROOT_PATH ${NORD5_QT_PREFIX})
  set(QT_HOST_PATH /usr CACHE PATH "The build machine's Qt")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Its CMake packages")
  set(NORD5_WITH_QT ON CACHE BOOL "Build the desktop program and its tests" FORCE)
else()
  set(NORD5_WITH_QT OFF CACHE BOOL "Build the desktop program and its tests" FORCE)
endif()

# What a Qt program needs beside it on Windows: Qt's libraries, the compiler's runtime (Qt's
# libraries use it as DLLs) and the plugins in their folders.
set(NORD5_MINGW_GCC_DIR /usr/lib/gcc/x86_64-w64-mingw32/12-posix)
set(NORD5_WINDOWS_RUNTIME_DLLS
    ${NORD5_MINGW_GCC_DIR}/libstdc++-6.dll ${NORD5_MINGW_GCC_DIR}/libgcc_s_seh-1.dll
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
set(NORD5_QT_DLLS Core Gui Widgets Network PrintSupport)
set(NORD5_QT_PLUGINS platforms/qwindows.dll platforms/qoffscreen.dll
    styles/qwindowsvistastyle.dll imageformats/qico.dll imageformats/qjpeg.dll
    imageformats/qgif.dll)

# nord5_deploy_qt(TARGET [TEST]): copies those files beside the target's program after each build
# (with Qt6Test for a test program), so that it runs from the build folder under wine.
function(nord5_deploy_qt target)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  set(modules ${NORD5_QT_DLLS})
  if(ARG_TEST)
    list(APPEND modules Test)
  endif()
  set(files ${NORD5_WINDOWS_RUNTIME_DLLS})
  foreach(module ${modules})
    list(APPEND files ${NORD5_QT_PREFIX}/bin/Qt6${module}.dll)
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
  foreach(plugin ${NORD5_QT_PLUGINS})
    get_filename_component(folder ${plugin} DIRECTORY)
    if(EXISTS ${NORD5_QT_PREFIX}/plugins/${plugin})
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${NORD5_QT_PREFIX}/plugins/${plugin}
                $<TARGET_FILE_DIR:${target}>/${folder}/
        VERBATIM)
    endif()
  endforeach()
endfunction()

# nord5_install_qt_runtime(): the same files into the installation (the setup program and the
# portable zip), beside nord5-config.exe.
function(nord5_install_qt_runtime)
  set(files ${NORD5_WINDOWS_RUNTIME_DLLS})
  foreach(module ${NORD5_QT_DLLS})
    list(APPEND files ${NORD5_QT_PREFIX}/bin/Qt6${module}.dll)
  endforeach()
  install(FILES ${files} DESTINATION .)
  foreach(plugin ${NORD5_QT_PLUGINS})
    get_filename_component(folder ${plugin} DIRECTORY)
    if(EXISTS ${NORD5_QT_PREFIX}/plugins/${plugin} AND NOT plugin MATCHES "offscreen")
      install(FILES ${NORD5_QT_PREFIX}/plugins/${plugin} DESTINATION ${folder})
    endif()
  endforeach()
endfunction()
