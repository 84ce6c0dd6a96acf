# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKORVALEN_WIN_TOOLCHAIN=<folder> ...
# KORVALEN_WIN_TOOLCHAIN is the folder holding qt6-mingw/ (Qt for Windows), cc-mingw/
# (MariaDB Connector/C for Windows) and sodium-mingw/ (libsodium); scripts/wintoolchain prepares
# it. Without it the file only
# sets up the compilers, which is what building those two needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects read this file again: hand the folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVALEN_WIN_TOOLCHAIN)
if(NOT KORVALEN_WIN_TOOLCHAIN AND DEFINED ENV{KORVALEN_WIN_TOOLCHAIN})
    set(KORVALEN_WIN_TOOLCHAIN $ENV{KORVALEN_WIN_TOOLCHAIN})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(KORVALEN_WIN_TOOLCHAIN)
    foreach(_part qt6-mingw cc-mingw sodium-mingw)
        list(APPEND CMAKE_FIND_ROOT_PATH ${KORVALEN_WIN_TOOLCHAIN}/${_part})
        list(APPEND CMAKE_PREFIX_PATH ${KORVALEN_WIN_TOOLCHAIN}/${_part})
    endforeach()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's code generators (moc, rcc, uic) run on this machine: Debian's own Qt of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
