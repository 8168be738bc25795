// Preloaded into tarnwick-convert by the tests: the file system then seems to have no unnamed
// temporary files (as on NFS, CIFS and some FUSE file systems), so the program takes a named one.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

using OpenAt = int (*)(int, const char*, int, ...);

namespace {

int Refuse(int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const auto mode = static_cast<mode_t>(va_arg(args, unsigned));
  va_end(args);
  if (Refuse(flags)) return -1;
  static OpenAt real = nullptr;
  if (real == nullptr) real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
  return real(dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const auto mode = static_cast<mode_t>(va_arg(args, unsigned));
  va_end(args);
  if (Refuse(flags)) return -1;
  static OpenAt real = nullptr;
  if (real == nullptr) real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat64"));
  return real(dir, path, flags, mode);
}
