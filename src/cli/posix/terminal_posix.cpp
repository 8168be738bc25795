// SPDX-License-Identifier: MIT
// The POSIX side of terminal.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "path_text.h"
#include "terminal.h"

namespace tarnwick::cli {

TOutputWay WayOf(const std::string& output) {
  if (output == "-") return TOutputWay::kStandardOutput;
  struct stat st {};
  const bool device = output.find('\0') == std::string::npos && stat(output.c_str(), &st) == 0 &&
                      (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
  return device ? TOutputWay::kDirect : TOutputWay::kReplaced;
}

int OpenDirect(const std::string& path, TOpenFailure& failure) {
  using TReason = TOpenFailure::TReason;
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    const bool pipe = error == ENXIO && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    failure =
        pipe ? TOpenFailure{TReason::kNoReader, 0, {}} : TOpenFailure{TReason::kSystem, error, {}};
    return -1;
  }
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    failure = {TReason::kSystem, errno, {}};
  } else if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    // Something else took its place since WayOf looked, a file say: that is never written in place.
    failure = {TReason::kChanged, 0, {}};
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

int CloseDirect(int fd) { return close(fd) == 0 ? 0 : errno; }

int CallersDescriptorError(int fd) { return fcntl(fd, F_GETFD) < 0 ? errno : 0; }

namespace {

// Whether `folder` is the folder of this process's descriptors (/proc/self/fd or, for the thread,
// /proc/thread-self/fd), however it is spelled or linked to.
bool OwnDescriptorFolder(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return false;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat known {};
    if (stat(own, &known) == 0 && known.st_dev == st.st_dev && known.st_ino == st.st_ino)
      return true;
  }
  return false;
}

// Whether `path`, which leads to nothing, ends (through its links) at a number in the folder of
// this process's descriptors: a descriptor that nobody has open.
bool LeadsToClosedDescriptor(std::string path) {
  for (int links = 0; links <= 40; ++links) {
    const TPathParts place = SplitPath(path);
    if (!place.name.empty() && place.name.find_first_not_of("0123456789") == std::string::npos &&
        OwnDescriptorFolder(place.folder)) {
      return true;
    }
    std::string text(4096, '\0');
    const ssize_t got = readlink(path.c_str(), text.data(), text.size());
    if (got <= 0 || static_cast<std::size_t>(got) >= text.size()) return false;
    text.resize(static_cast<std::size_t>(got));
    path = text[0] == '/' ? text : place.folder + "/" + text;
  }
  return false;
}

}  // namespace

TNamedFile LookBeforeOpening(const std::string& path, int standardFd) {
  using TKind = TNamedFile::TKind;
  if (path == "-") {
    const int error = CallersDescriptorError(standardFd);
    return {error != 0 ? TKind::kClosed : TKind::kNotLooked, {}, error};
  }
  if (path.find('\0') != std::string::npos) return {};  // refused with its reason when it is opened
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    return {TKind::kFile,
            {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
  }
  if (errno != ENOENT) return {};  // the opening says what is wrong
  if (LeadsToClosedDescriptor(path)) return {TKind::kClosed, {}, EBADF};
  return {TKind::kNothing, {}, 0};
}


bool WriteText(TStandard where, const std::string& text) {
  std::FILE* stream = where == TStandard::kOutput ? stdout : stderr;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

TProgressLine ProgressLineOf() {
  return isatty(STDERR_FILENO) == 1 ? TProgressLine::kErased : TProgressLine::kNone;
}

}  // namespace tarnwick::cli

int main(int argc, char** argv) {
  // A file-size limit then fails the write with a message instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  return tarnwick::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
}
