# SPDX-License-Identifier: MIT
# Read by cpack before it builds each package (CPACK_PROJECT_CONFIG_FILE). The package's time stamps
# (its files, its control files and the archive members) come from SOURCE_DATE_EPOCH; when the
# environment sets none, it is the time of the changelog's first entry, so that every build of the
# same release gives the same bytes.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TARNWICK_SOURCE_DATE_EPOCH}")
endif()
# A .zip keeps each entry's time as a local date and time as well: UTC, whatever the packer's zone.
set(ENV{TZ} UTC0)
