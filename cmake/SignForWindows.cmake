# Authenticode for what the installers hold and for the installers themselves, when the
# publisher's code-signing certificate is given in the environment: KORVALEN_CODE_SIGNING_CERT
# (PEM, the certificate and its chain) and KORVALEN_CODE_SIGNING_KEY (its key); without them
# nothing is signed. Run by CPack before it packs the staged files (every .exe and .dll there)
# and after it has made the setup program (CPACK_PACKAGE_FILES), and by MakeMsi.cmake
# (SIGN_FILES). scripts/sign-update --authenticode does the signing and checks each signature.
if(NOT DEFINED ENV{KORVALEN_CODE_SIGNING_CERT} OR NOT DEFINED ENV{KORVALEN_CODE_SIGNING_KEY})
    return()
endif()
if(DEFINED SIGN_FILES)
    set(_files ${SIGN_FILES})
elseif(DEFINED CPACK_PACKAGE_FILES)
    set(_files ${CPACK_PACKAGE_FILES})
else()
    file(GLOB_RECURSE _files ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe
                             ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll)
endif()
if(NOT _files)
    message(FATAL_ERROR "SignForWindows.cmake: nothing to sign")
endif()
get_filename_component(_source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
execute_process(COMMAND ${_source}/scripts/sign-update --authenticode
                        $ENV{KORVALEN_CODE_SIGNING_CERT} $ENV{KORVALEN_CODE_SIGNING_KEY} ${_files}
                RESULT_VARIABLE _status)
if(_status)
    message(FATAL_ERROR "Signing with Authenticode failed")
endif()
