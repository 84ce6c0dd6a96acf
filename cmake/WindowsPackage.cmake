# Windows builds, included after the targets: the program's icon and version resource, the DLLs
# and plugin folders copied beside the programs in bin/, and the installer (CPack with NSIS).

target_sources(korvalen-app PRIVATE ${CMAKE_SOURCE_DIR}/app/Korvalen.rc)
# The resource compiler reports no header dependencies: without this, a new build number would
# leave the version that Windows shows (File Properties, inventories) at the old one.
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/Korvalen.rc PROPERTIES
    OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/generated/KorvalenVersion.h)

# What the programs load at run time, as "destination folder|file" pairs ("." is the program's
# own folder). Qt finds its plugins in folders beside the program; Connector/C finds its client
# plugins in plugin/ because the connection tells it so.
set(_runtime)
foreach(_module Core Gui Widgets Network)
    list(APPEND _runtime ".|$<TARGET_FILE:Qt6::${_module}>")
endforeach()
list(APPEND _runtime
    "platforms|$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>"
    "styles|$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>"
    "tls|$<TARGET_FILE:Qt6::QSchannelBackendPlugin>"
    ".|${MARIADB_DLL}")
file(GLOB _mariadb_plugins ${MARIADB_PLUGIN_DIR}/*.dll)
foreach(_plugin ${_mariadb_plugins})
    list(APPEND _runtime "plugin|${_plugin}")
endforeach()
if(MINGW)
    # The MinGW runtime of the compiler that built the programs (its posix-threads variant).
    foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                        OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(_path "${_path}" ABSOLUTE)
        if(NOT EXISTS "${_path}")
            message(FATAL_ERROR "The MinGW runtime ${_dll} was not found")
        endif()
        list(APPEND _runtime ".|${_path}")
    endforeach()
endif()
# Only the build folder needs these: Qt Test for the test programs, the offscreen platform they
# run on.
set(_build_only
    ".|$<TARGET_FILE:Qt6::Test>"
    "platforms|$<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin>")

set(_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(_copy)
foreach(_entry ${_runtime} ${_build_only})
    string(REPLACE "|" ";" _pair "${_entry}")
    list(GET _pair 0 _folder)
    list(GET _pair 1 _file)
    list(APPEND _copy COMMAND ${CMAKE_COMMAND} -E make_directory ${_bin}/${_folder}
                      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_file} ${_bin}/${_folder})
    if(NOT _entry IN_LIST _build_only)
        install(FILES ${_file} DESTINATION ${_folder})
    endif()
endforeach()
add_custom_target(windows_runtime ${_copy} VERBATIM)
add_dependencies(korvalen windows_runtime)

# The installer: the program, its help page, the settings writer for pre-filling settings files,
# and what they load. The connection dialog writes the settings file beside the program, so the
# nurses' accounts get the right to change that one file (and nothing else in the folder); the
# folder stays C:\Korvalen, where it always was.
install(TARGETS korvalen-app korvalen-settings RUNTIME DESTINATION .)
install(FILES ${KORVALEN_PROGRAM_DIR}/Korvalen-help.html DESTINATION .)
# The build keeps debug information and symbol tables; the installed files go without them.
if(CMAKE_STRIP)
    install(CODE "
        file(GLOB_RECURSE _binaries \"\${CMAKE_INSTALL_PREFIX}/*.exe\" \"\${CMAKE_INSTALL_PREFIX}/*.dll\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \${_binaries})")
endif()
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME "Korvalen")
set(CPACK_PACKAGE_VENDOR "Korvalen")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PP Special recorder for HOSxP")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${KORVALEN_BUILD_NUMBER}")
set(CPACK_PACKAGE_FILE_NAME "Korvalen-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}-build${KORVALEN_BUILD_NUMBER}-setup")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Korvalen")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Korvalen")
set(CPACK_PACKAGE_EXECUTABLES "Korvalen;PP Special")
set(CPACK_NSIS_INSTALL_ROOT "C:")
set(CPACK_NSIS_DISPLAY_NAME "PP Special (Korvalen)")
set(CPACK_NSIS_PACKAGE_NAME "PP Special (Korvalen)")
set(CPACK_NSIS_INSTALLED_ICON_NAME "Korvalen.exe")
set(CPACK_NSIS_MUI_ICON "${CMAKE_SOURCE_DIR}/app/images/korvalen.ico")
set(CPACK_NSIS_MUI_UNIICON "${CMAKE_SOURCE_DIR}/app/images/korvalen.ico")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
# No licence page, and no "run" box on the last page (it would start the program with the
# administrator's rights the setup program has).
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# A 64-bit setup program, like the program it installs. Its own steps (cmake/KorvalenSetup.nsh):
# it refuses Windows older than 10 and unfit folders before changing anything, takes the folder
# for the administrators and gives the users the right to change the settings file only, and
# after an update starts the program again with the user's rights. The script is read as UTF-8, for the Thai message.
set(CPACK_NSIS_DEFINES "Target amd64-unicode
!include \\\"${CMAKE_SOURCE_DIR}/cmake/KorvalenSetup.nsh\\\"")
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS "-INPUTCHARSET UTF8")
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "Call korvalenCheckFolder
  Call korvalenSetRights")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "Call korvalenStartAfterUpdate")
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$DESKTOP\\\\PP Special.lnk' '$INSTDIR\\\\Korvalen.exe'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$DESKTOP\\\\PP Special.lnk'")
# A release that cannot verify its updates is not made: without the publisher's key the
# installers refuse to be made (the Windows suite makes a key of its own; scripts/build).
set(KORVALEN_NO_KEY_MESSAGE "No publisher key: a build made without one cannot verify its \
updates, so no installer is made of it. Configure with -DKORVALEN_UPDATE_KEY=<the publisher's \
public key> (scripts/sign-update --new-key makes a key pair; README, Publishing an update).")
if(KORVALEN_UPDATE_KEY)
    file(WRITE ${CMAKE_BINARY_DIR}/KorvalenCPackCheck.cmake "")
else()
    file(WRITE ${CMAKE_BINARY_DIR}/KorvalenCPackCheck.cmake
         "message(FATAL_ERROR [[${KORVALEN_NO_KEY_MESSAGE}]])\n")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/KorvalenCPackCheck.cmake)
# Authenticode when the publisher's code-signing certificate is given (cmake/SignForWindows.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/SignForWindows.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/SignForWindows.cmake)
include(CPack)

# The Windows Installer package beside the setup program, for deployment through a domain:
# cmake --build . --target msi. MakeMsi.cmake puts the build number into the package's version.
set(KORVALEN_MSI ${CMAKE_BINARY_DIR}/Korvalen-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}-build${KORVALEN_BUILD_NUMBER}.msi)
add_custom_target(msi
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DMAJOR=${PROJECT_VERSION_MAJOR}
            -DMINOR=${PROJECT_VERSION_MINOR} -DBUILD_NUMBER=${KORVALEN_BUILD_NUMBER}
            -DOUTPUT=${KORVALEN_MSI} -DUPDATE_KEY=${KORVALEN_UPDATE_KEY}
            "-DNO_KEY_MESSAGE=${KORVALEN_NO_KEY_MESSAGE}"
            -P ${CMAKE_SOURCE_DIR}/cmake/MakeMsi.cmake
    DEPENDS korvalen-app korvalen-settings
    COMMENT "Making ${KORVALEN_MSI}" VERBATIM)
