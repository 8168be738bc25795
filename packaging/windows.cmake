# SPDX-License-Identifier: MIT
# The Windows .zip (cpack): tarnwick-convert.exe, which needs no DLL beside it, the licence and a
# short readme, each at the top of the archive, the two texts with CR LF lines as Windows' Notepad
# and type expect.
install(TARGETS tarnwick-convert RUNTIME DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY
  NEWLINE_STYLE CRLF)
configure_file(README-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarnwick-convert)
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(TARNWICK_WINDOWS_ZIP tarnwick-convert-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME ${TARNWICK_WINDOWS_ZIP})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
# The same bytes from every build of a release, as the .deb: the entries' times from
# SOURCE_DATE_EPOCH, by default the changelog's first entry (cpack-project.cmake), written as UTC.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cpack-project.cmake)
set(CPACK_TARNWICK_SOURCE_DATE_EPOCH ${TARNWICK_SOURCE_DATE_EPOCH})
include(CPack)

# Builds the .zip twice and checks that both have the same bytes, what it holds, and that the .exe
# unpacked from it runs on its own.
if(BUILD_TESTING)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine_run)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 wine_state)
  add_test(NAME package_windows_zip
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-windows-zip.sh ${CMAKE_BINARY_DIR}
      ${TARNWICK_WINDOWS_ZIP}.zip ${wine_run} ${wine_state} ${TARNWICK_SOURCE_DATE_EPOCH})
  set_tests_properties(package_windows_zip PROPERTIES TIMEOUT 300 RUN_SERIAL ON LABELS package)
endif()
