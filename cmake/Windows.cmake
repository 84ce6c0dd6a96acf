# Windows builds (MinGW-w64 cross build here, or MinGW/MSVC on Windows), included before the
# targets: MariaDB Connector/C without pkg-config, the system libraries, one runnable output
# folder, and Wine as the tests' emulator when cross-built.

# Connector/C for Windows comes without a pkg-config file. Its headers and import library are
# found under the prefixes: a Connector/C install folder on Windows (CMAKE_PREFIX_PATH), or the
# cross toolchain's cc-mingw/ (its toolchain file adds it).
find_path(MARIADB_INCLUDE_DIR mysql.h PATH_SUFFIXES mariadb REQUIRED)
find_library(MARIADB_IMPLIB NAMES libmariadb mariadb PATH_SUFFIXES mariadb REQUIRED)
get_filename_component(_mariadb_libdir ${MARIADB_IMPLIB} DIRECTORY)
find_file(MARIADB_DLL libmariadb.dll HINTS ${_mariadb_libdir} ${_mariadb_libdir}/../bin
          NO_DEFAULT_PATH REQUIRED)
get_filename_component(_mariadb_dlldir ${MARIADB_DLL} DIRECTORY)
# The client plugins (caching_sha2_password and others) that the library loads at run time.
set(MARIADB_PLUGIN_DIR ${_mariadb_dlldir}/plugin CACHE PATH "Connector/C's client plugin folder")
add_library(mariadb_client SHARED IMPORTED)
set_target_properties(mariadb_client PROPERTIES
    IMPORTED_LOCATION ${MARIADB_DLL}
    IMPORTED_IMPLIB ${MARIADB_IMPLIB}
    INTERFACE_INCLUDE_DIRECTORIES ${MARIADB_INCLUDE_DIR})
set(MARIADB_TARGET mariadb_client)

# libsodium (the update's signature), linked in statically: scripts/wintoolchain builds it into
# the toolchain's sodium-mingw/. Its random numbers come from advapi32.
find_path(SODIUM_INCLUDE_DIR sodium.h REQUIRED)
find_library(SODIUM_LIBRARY NAMES libsodium.a sodium REQUIRED)
add_library(sodium STATIC IMPORTED)
set_target_properties(sodium PROPERTIES
    IMPORTED_LOCATION ${SODIUM_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${SODIUM_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
    INTERFACE_LINK_LIBRARIES advapi32)
set(SODIUM_TARGET sodium)

# Winsock (host lookup), WinINet (connection state), the shell (starting programs).
set(KORVALEN_WINDOWS_LIBS ws2_32 wininet shell32)

# Every program, test and benchmark lands in bin/ beside the DLLs and plugin folders they load,
# laid out as the installed program is, so each runs as it would on a workstation.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    # CTest starts the Windows test programs through Wine, in a Wine prefix of this build folder
    # (tests/CMakeLists.txt makes it before the first test).
    set(KORVALEN_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run ${KORVALEN_WINE_PREFIX})
endif()
