# SPDX-License-Identifier: MIT
# Run by cpack once the files are staged and before it packs them (CPACK_PRE_BUILD_SCRIPTS). The
# folders that the installation made for them got the packer's umask (0750 under umask 027, say),
# which dpkg would give to new folders such as /usr/share/doc/tarnwick: every folder becomes 0755,
# as in Debian's own packages. The files got their modes from the install rules already.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
