# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, for std::thread
# and std::mutex). Programs that must run without extra DLLs link statically per target
# (nord5_static_runtime in Nord5.cmake); nothing here forces it on every program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NORD5_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NORD5_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NORD5_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NORD5_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NORD5_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine (a private prefix in the build folder, see the Makefile).
find_program(NORD5_WINE NAMES wine wine64)
if(NORD5_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NORD5_WINE})
endif()
