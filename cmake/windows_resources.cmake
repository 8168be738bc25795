# SPDX-License-Identifier: MIT
# tarnwick_windows_version(TARGET DESCRIPTION): gives the Windows program TARGET its version
# information (the project's version, DESCRIPTION as its description, TARGET.exe as its file name),
# compiled by mingw's windres.
function(tarnwick_windows_version target description)
  set(TARNWICK_RC_DESCRIPTION "${description}")
  set(TARNWICK_RC_NAME "${target}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
