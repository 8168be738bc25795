// SPDX-License-Identifier: MIT
// Preloaded into tarnwick-convert by the tests: the file system then seems to have no unnamed
// temporary files (as on NFS, CIFS and some FUSE file systems), so the program takes a named one.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

// The C library's `name` (openat or openat64), unless `flags` ask for an unnamed temporary file.
int OpenUnlessUnnamed(const char* name, int dir, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, name))(dir, path, flags, mode);
}

}  // namespace

// The mode is passed on whether the caller gave one or not, as the C library reads it.
#define TARNWICK_OPEN_AT(function)                                 \
  extern "C" int function(int dir, const char* path, int flags, ...) { \
    va_list args;                                                  \
    va_start(args, flags);                                         \
    const auto mode = static_cast<mode_t>(va_arg(args, unsigned)); \
    va_end(args);                                                  \
    return OpenUnlessUnnamed(#function, dir, path, flags, mode);   \
  }

TARNWICK_OPEN_AT(openat)
TARNWICK_OPEN_AT(openat64)
