# Makes the Windows Installer package from the install tree (the setup program's content), with
# msitools' wixl:
#   cmake -DBUILD_DIR=... -DMAJOR=1 -DMINOR=0 -DBUILD_NUMBER=... -DOUTPUT=....msi
#         -DUPDATE_KEY=<the publisher's public key> -P MakeMsi.cmake
# Windows Installer compares three fields of at most 255, 255 and 65535, so the package's version
# is MAJOR.(BUILD_NUMBER / 65536).(BUILD_NUMBER % 65536): it rises with every build (3680716 is
# 1.56.10700), and a newer package replaces an older one. The program's files carry the same
# numbers as their file version, MAJOR.MINOR.(BUILD_NUMBER / 65536).(BUILD_NUMBER % 65536).
foreach(_var BUILD_DIR MAJOR MINOR BUILD_NUMBER OUTPUT)
    if("${${_var}}" STREQUAL "")
        message(FATAL_ERROR "MakeMsi.cmake: ${_var} is not set")
    endif()
endforeach()
# UPDATE_KEY: the publisher's key the build was made with; none, no package (NO_KEY_MESSAGE).
if(NOT UPDATE_KEY)
    message(FATAL_ERROR "${NO_KEY_MESSAGE}")
endif()
math(EXPR _high "${BUILD_NUMBER} / 65536")
math(EXPR _low "${BUILD_NUMBER} % 65536")
if(_high GREATER 255 OR MAJOR GREATER 255)
    message(FATAL_ERROR "MakeMsi.cmake: build ${BUILD_NUMBER} does not fit a Windows Installer version")
endif()
set(VERSION ${MAJOR}.${_high}.${_low})
set(_file_version ${MAJOR}.${MINOR}.${_high}.${_low})
find_program(WIXL wixl)
find_program(WIXL_HEAT wixl-heat)
if(NOT WIXL OR NOT WIXL_HEAT)
    message(FATAL_ERROR "wixl and wixl-heat are missing (Debian package wixl; scripts/deps --windows)")
endif()

set(_work ${BUILD_DIR}/msi)
set(_stage ${_work}/stage)
file(REMOVE_RECURSE ${_work})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_stage}
                RESULT_VARIABLE _status OUTPUT_QUIET)
if(_status)
    message(FATAL_ERROR "Installing into ${_stage} failed")
endif()

# Signed before they are packed, when the publisher's certificate is given.
file(GLOB_RECURSE _programs ${_stage}/*.exe ${_stage}/*.dll)
set(SIGN_FILES ${_programs})
include(${CMAKE_CURRENT_LIST_DIR}/SignForWindows.cmake)
unset(SIGN_FILES)

# wixl-heat reads the file names, one a line, relative to the stage after its prefix.
file(GLOB_RECURSE _files RELATIVE ${_work} ${_stage}/*)
list(SORT _files)
string(REPLACE ";" "\n" _list "${_files}")
file(WRITE ${_work}/files.txt "${_list}\n")
execute_process(COMMAND ${WIXL_HEAT} -p stage/ --directory-ref INSTALLDIR
                        --component-group ProgramFiles --var var.Stage --win64
                WORKING_DIRECTORY ${_work} INPUT_FILE ${_work}/files.txt
                OUTPUT_FILE ${_work}/files.wxs RESULT_VARIABLE _status)
if(_status)
    message(FATAL_ERROR "wixl-heat failed")
endif()

# wixl takes its sources by names relative to its working folder.
get_filename_component(_source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/Korvalen.wxs ${_source}/app/images/korvalen.ico DESTINATION ${_work})
execute_process(COMMAND ${WIXL} --arch x64 -o ${OUTPUT}
                        -D Version=${VERSION} -D BuildNumber=${BUILD_NUMBER} -D Win64=yes
                        -D Stage=stage -D Icon=korvalen.ico Korvalen.wxs files.wxs
                WORKING_DIRECTORY ${_work} RESULT_VARIABLE _status)
if(_status)
    message(FATAL_ERROR "wixl failed")
endif()

# The programs' own versions in the File table (wixl leaves them out), so that Windows Installer
# replaces them by version.
find_program(MSIBUILD msibuild)
if(NOT MSIBUILD)
    message(FATAL_ERROR "msibuild is missing (Debian package msitools; scripts/deps --windows)")
endif()
foreach(_program Korvalen.exe korvalen-settings.exe)
    execute_process(COMMAND ${MSIBUILD} ${OUTPUT} -q
                            "UPDATE `File` SET `Version` = '${_file_version}' WHERE `FileName` = '${_program}'"
                    RESULT_VARIABLE _status)
    if(_status)
        message(FATAL_ERROR "msibuild could not set the version of ${_program}")
    endif()
endforeach()

# The package itself, last: nothing may change it after it is signed.
set(SIGN_FILES ${OUTPUT})
include(${CMAKE_CURRENT_LIST_DIR}/SignForWindows.cmake)
