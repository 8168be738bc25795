# SPDX-License-Identifier: MIT
# The Windows .zip (cpack): tarnwick.exe and tarnwick-convert.exe, which need no DLL beside them,
# the licence and a short readme, each at the top of the archive, the two texts with CR LF lines as
# Windows' Notepad and type expect.
install(TARGETS tarnwick tarnwick-convert RUNTIME DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY
  NEWLINE_STYLE CRLF)
configure_file(README-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(TARNWICK_WINDOWS_ZIP tarnwick-${PROJECT_VERSION}-windows-x86_64)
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

# The installer (.msi, built by wixl of msitools): both programs stripped, the licence with CR LF
# and the icon, staged beside packaging/tarnwick.wxs, as wixl takes no absolute paths.
find_program(TARNWICK_WIXL wixl)
if(TARNWICK_WIXL)
  set(msi_stage ${CMAKE_CURRENT_BINARY_DIR}/msi)
  set(TARNWICK_WINDOWS_MSI tarnwick-${PROJECT_VERSION}-windows-x86_64.msi)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${msi_stage}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(tarnwick.wxs ${msi_stage}/tarnwick.wxs COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/src/app/icons/tarnwick.ico ${msi_stage}/tarnwick.ico
    COPYONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${TARNWICK_WINDOWS_MSI}
    COMMAND ${CMAKE_STRIP} -o tarnwick.exe $<TARGET_FILE:tarnwick>
    COMMAND ${CMAKE_STRIP} -o tarnwick-convert.exe $<TARGET_FILE:tarnwick-convert>
    COMMAND ${TARNWICK_WIXL} -a x64 -D Version=${PROJECT_VERSION}
      -o ${CMAKE_BINARY_DIR}/${TARNWICK_WINDOWS_MSI} tarnwick.wxs
    WORKING_DIRECTORY ${msi_stage}
    DEPENDS tarnwick tarnwick-convert ${msi_stage}/tarnwick.wxs ${msi_stage}/LICENSE.txt
      ${msi_stage}/tarnwick.ico
    COMMENT "Building ${TARNWICK_WINDOWS_MSI}"
    VERBATIM)
  add_custom_target(msi ALL DEPENDS ${CMAKE_BINARY_DIR}/${TARNWICK_WINDOWS_MSI})
  if(BUILD_TESTING)
    add_test(NAME package_windows_msi
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-windows-msi.sh
        ${CMAKE_BINARY_DIR}/${TARNWICK_WINDOWS_MSI} ${wine_run} ${wine_state}
        $<TARGET_FILE:window_probe>)
    set_tests_properties(package_windows_msi PROPERTIES TIMEOUT 300 RUN_SERIAL ON
      LABELS "package;wine;xvfb" SKIP_RETURN_CODE 77)
  endif()
else()
  message(WARNING "wixl (Debian's msitools) was not found: the .msi is not built "
    "(scripts/install-deps installs it)")
endif()
