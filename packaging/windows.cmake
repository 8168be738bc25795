# SPDX-License-Identifier: MIT
# The Windows .zip (cpack): tarnwick-convert.exe, which needs no DLL beside it, the licence and a
# short readme, each at the top of the archive.
install(TARGETS tarnwick-convert RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
configure_file(README-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarnwick-convert)
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(TARNWICK_WINDOWS_ZIP tarnwick-convert-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME ${TARNWICK_WINDOWS_ZIP})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)

# Builds the .zip and checks what it holds, and that the .exe unpacked from it runs on its own.
if(BUILD_TESTING)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine_run)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 wine_state)
  add_test(NAME package_windows_zip
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-windows-zip.sh ${CMAKE_BINARY_DIR}
      ${TARNWICK_WINDOWS_ZIP}.zip ${wine_run} ${wine_state})
  set_tests_properties(package_windows_zip PROPERTIES TIMEOUT 300 RUN_SERIAL ON LABELS package)
endif()
