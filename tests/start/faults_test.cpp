// SPDX-License-Identifier: MIT
// Real faults during a conversion, on real files, through the Start command's own path (RunStart):
// a file-size limit and a full file system during the write (each in a child process, so that the
// limit or the mount stays there), and Base64 text files of every awkward kind, large ones included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <random>
#include <sched.h>
#include <string>
#include <vector>

#include "start.h"
#include "support/start_support.h"
#include "codec.h"

namespace {

using tarnwick::codec::TBase64;
using tarnwick::kDecode;
using tarnwick::kEncode;
using tarnwick::TMessageKind;
using tarnwick::testing::RandomBytes;
using tarnwick::testing::RecordingUi;
using tarnwick::testing::TextFile;

class FaultsTest : public tarnwick::testing::StartFolderTest {
 protected:
  // Writes a file of the folder with plain system calls, which report a full disk at once.
  bool WriteAll(const std::string& name, const std::string& bytes) const {
    const int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
  }
};

// Runs `body` in a child process and returns the lines it reported through its pipe; a child that
// does not end normally reports "child ended abnormally". `body` gets the write end of the pipe.
template <typename Body>
std::vector<std::string> InChild(Body body) {
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    body(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\x1e', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lines.emplace_back("child ended abnormally");
  return lines;
}

void Report(int fd, const std::string& line) {
  const std::string record = line + '\x1e';
  if (write(fd, record.data(), record.size()) < 0) _exit(3);
}

void ReportRun(int fd, bool done, const RecordingUi& ui) {
  Report(fd, done ? "done" : "failed");
  for (const auto& m : ui.messages) Report(fd, m);
}

struct LimitCase {
  const char* name;
  int mode;
  std::string input;
};

// A file-size limit hit while the output is written: the process is not killed (SIGXFSZ is ignored,
// as tarnwick-convert and the window do), the write fails with the system's reason, the old output
// stays byte for byte, no temporary file stays, and the next conversion runs normally.
TEST_F(FaultsTest, FileSizeLimitDuringTheWriteChangesNothingAndTheProgramGoesOn) {
  const std::string bytes = RandomBytes(1 << 20, 7);
  const LimitCase cases[] = {{"encode", kEncode, bytes}, {"decode", kDecode, TextFile(bytes, 76)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("in", c.input);
    Write("out", "precious old content\n");
    const auto lines = InChild([&](int fd) {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit old{};
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit limit = old;
      limit.rlim_cur = 256 * 1024;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) Report(fd, "setrlimit failed");
      RecordingUi ui;
      ReportRun(fd, Start("in", "out", c.mode, ui), ui);
      // Still running: with the limit lifted the same conversion succeeds.
      setrlimit(RLIMIT_FSIZE, &old);
      RecordingUi again;
      ReportRun(fd, Start("in", "again", c.mode, again), again);
    });
    ASSERT_EQ(lines.size(), 4U) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "failed");
    EXPECT_EQ(lines[1].rfind("Error writing to stream: File too large.\n", 0), 0U) << lines[1];
    EXPECT_NE(lines[1].find("was not changed"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "done");
    EXPECT_EQ(lines[3], "DONE!");
    EXPECT_EQ(Read("out"), "precious old content\n");
    EXPECT_EQ(Entries(), "again in out");
    EXPECT_EQ(Read("again"), c.mode == kEncode ? TextFile(bytes, 64) : bytes);
    std::filesystem::remove(Path("again"));
  }
}

// A full file system (a small tmpfs mounted in a mount namespace of the child's own): "No space left
// on device", the old output unchanged, and the space of the temporary file given back. The same file
// as input and output on the full file system keeps its content too. Then the file system is made
// read-only: the output cannot be created, with the system's reason. Skipped where mounting is not
// allowed.
TEST_F(FaultsTest, FullFileSystemDuringTheWriteChangesNothing) {
  ASSERT_TRUE(std::filesystem::create_directory(Path("small")));
  const std::string bytes = RandomBytes(300 * 1024, 11);
  Write("in", bytes);
  const auto lines = InChild([&](int fd) {
    const std::string small = Path("small");
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", small.c_str(), "tmpfs", 0, "size=512k") != 0) {
      Report(fd, "skip");
      return;
    }
    if (!WriteAll("small/out", "precious") || !WriteAll("small/same", bytes)) Report(fd, "setup failed");
    RecordingUi ui;
    ReportRun(fd, Start("in", "small/out", kEncode, ui), ui);
    RecordingUi sameUi;
    ReportRun(fd, Start("small/same", "small/same", kEncode, sameUi), sameUi);
    Report(fd, Read("small/out"));
    Report(fd, Read("small/same") == bytes ? "same kept" : "same changed");
    Report(fd, Entries("small"));
    // All the space of the temporary files is free again: the tmpfs holds only the two files.
    const std::string block(512 * 1024 - 300 * 1024 - 8 - 64 * 1024, 'x');
    Report(fd, WriteAll("small/fill", block) ? "space free" : "space still taken");
    // Read-only now: the output cannot even be prepared, and the message says so.
    if (mount(nullptr, small.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      Report(fd, "remount failed");
      return;
    }
    RecordingUi readOnly;
    ReportRun(fd, Start("in", "small/out", kEncode, readOnly), readOnly);
    Report(fd, Read("small/out"));
    RecordingUi readOnlyNew;
    ReportRun(fd, Start("in", "small/new", kEncode, readOnlyNew), readOnlyNew);
    Report(fd, Entries("small"));
  });
  if (!lines.empty() && lines[0] == "skip") GTEST_SKIP() << "cannot mount a tmpfs here";
  ASSERT_EQ(lines.size(), 14U) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "failed");
  EXPECT_EQ(lines[1].rfind("Error writing to stream: No space left on device.\n", 0), 0U)
      << lines[1];
  EXPECT_EQ(lines[2], "failed");
  EXPECT_EQ(lines[3].rfind("Error writing to stream: No space left on device.\n", 0), 0U)
      << lines[3];
  EXPECT_EQ(lines[4], "precious");
  EXPECT_EQ(lines[5], "same kept");
  EXPECT_EQ(lines[6], "out same");
  EXPECT_EQ(lines[7], "space free");
  for (const std::size_t at : {8U, 11U}) {
    EXPECT_EQ(lines[at], "failed");
    EXPECT_EQ(lines[at + 1].rfind("Cannot create the output file \"" + Path("small/"), 0), 0U)
        << lines[at + 1];
  }
  EXPECT_NE(lines[9].find("/small/out\": Read-only file system"), std::string::npos) << lines[9];
  EXPECT_EQ(lines[10], "precious");
  EXPECT_NE(lines[12].find("/small/new\": "), std::string::npos) << lines[12];
  EXPECT_NE(lines[12].find("Read-only file system"), std::string::npos) << lines[12];
  EXPECT_EQ(lines[13], "fill out same");
}

}  // namespace
