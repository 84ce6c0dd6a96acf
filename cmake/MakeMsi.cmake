# Makes the Windows Installer package from the install tree (the setup program's content), with
# msitools' wixl:
#   cmake -DBUILD_DIR=... -DVERSION=1.0.0 -DBUILD_NUMBER=... -DOUTPUT=....msi -P MakeMsi.cmake
foreach(_var BUILD_DIR VERSION BUILD_NUMBER OUTPUT)
    if(NOT ${_var})
        message(FATAL_ERROR "MakeMsi.cmake: ${_var} is not set")
    endif()
endforeach()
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
