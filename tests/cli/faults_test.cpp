// SPDX-License-Identifier: MIT
// tarnwick-convert under real faults, as a separate process: a file-size limit during the write, a
// SIGKILL half-way through a large file, the same file as input and output, symbolic links, devices
// and pipes written as they stand, paths with spaces, non-ASCII letters, backslashes and angle
// brackets, a folder as input, a missing output folder. Everything runs as whatever user runs the
// tests (root in CI), so no fault here depends on file permissions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_support.h"

namespace {

using namespace tarnwick::testing;

class CliFaultsTest : public ProgramTest {};

// Whether files can be created in `folder` without a name until they are linked in (O_TMPFILE).
bool UnnamedTemporaryFiles(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST_F(CliFaultsTest, FileSizeLimitFailsTheWriteWithItsReasonAndChangesNothing) {
  const std::string bytes = RandomBytes(1 << 20, 5);
  WriteFile(work_ / "in.bin", bytes);
  WriteFile(work_ / "out.txt", "precious\n");
  const Result r = Run({"encode", "./in.bin", "./out.txt", "76"}, SpawnOptions::Limit(200 * 1024));
  EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarnwick-convert: Error writing to stream: File too large. The output file "
                   "\"./out.txt\" was not changed.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(work_ / "out.txt"), "precious\n");
  EXPECT_EQ(Entries(), "in.bin out.txt");

  // The same file as input and output under the limit: the input is not lost.
  const Result same = Run({"encode", "./in.bin", "./in.bin"}, SpawnOptions::Limit(200 * 1024));
  EXPECT_EQ(same.status, 1) << same.err;
  EXPECT_EQ(ReadFile(work_ / "in.bin"), bytes);
  EXPECT_EQ(Entries(), "in.bin out.txt");
}

struct KillCase {
  const char* name;
  const char* mode;
  bool outputExists;
};

// SIGKILL once a good part of the output has been written: the output path holds its old content,
// or still does not exist, and no partial file is left in the folder.
TEST_F(CliFaultsTest, KilledHalfWayLeavesTheOutputAsItWas) {
  // A sparse GiB to encode (1.4 GB of text), and 192 MiB of "A" lines to decode (144 MiB of bytes):
  // far more than can be written before the kill.
  {
    std::ofstream big(work_ / "big.bin", std::ios::binary);
    big.seekp((1LL << 30) - 1);
    big.put('\0');
    std::string line(76, 'A');
    line += "\r\n";
    std::string block;
    for (int i = 0; i < 4096; ++i) block += line;
    std::ofstream text(work_ / "big.txt", std::ios::binary);
    for (long long written = 0; written < (192LL << 20); written += static_cast<long long>(block.size())) {
      text.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  const KillCase cases[] = {
      {"encode over an old file", "encode", true},
      {"encode to a new file", "encode", false},
      {"decode over an old file", "decode", true},
      {"decode to a new file", "decode", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(work_ / "out");
    if (c.outputExists) WriteFile(work_ / "out", "old content");
    const bool encode = std::string(c.mode) == "encode";
    const pid_t pid = Spawn({c.mode, encode ? "./big.bin" : "./big.txt", "./out"});
    const long long halfWay = encode ? 256LL << 20 : 48LL << 20;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    long long written = IoCount(pid, "wchar");
    const bool counted = written >= 0;  // the kernel may keep no I/O counts
    while (counted && (written = IoCount(pid, "wchar")) >= 0 && written < halfWay &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!counted) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGKILL);
    const Result r = Wait(pid);
    if (r.signal != SIGKILL) {
      GTEST_SKIP() << "the conversion ended before it could be killed (" << written << " bytes)";
    }
    if (counted) {
      EXPECT_GE(written, halfWay);
    }
    EXPECT_EQ(ReadFile(work_ / "out"), c.outputExists ? "old content" : "<missing>");
    // The text went to an unnamed temporary file where the file system has them (O_TMPFILE), so
    // nothing at all is left; elsewhere a killed process leaves its named temporary file.
    if (!UnnamedTemporaryFiles(work_)) {
      for (const auto& e : fs::directory_iterator(work_)) {
        if (e.path().filename().string().rfind(".tarnwick-", 0) == 0) fs::remove(e.path());
      }
    }
    EXPECT_EQ(Entries(), c.outputExists ? "big.bin big.txt out" : "big.bin big.txt");
  }
}

// Input and output are one file: it ends up converted, and converting back gives the original.
TEST_F(CliFaultsTest, SameFileAsInputAndOutputConvertsAndLosesNothing) {
  const std::string bytes = RandomBytes(3 * 1024 * 1024 + 1, 9);
  WriteFile(work_ / "f", bytes);
  const Result encoded = Run({"encode", "./f", "./f", "0"});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out + encoded.err, "");
  EXPECT_EQ(ReadFile(work_ / "f").size(), (bytes.size() + 2) / 3 * 4 + 2);
  const Result decoded = Run({"decode", "./f", "./f"});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(ReadFile(work_ / "f"), bytes);
  EXPECT_EQ(Entries(), "f");
}

// A symbolic link as output stays a link and its target gets the text; a link to a missing file
// creates that file; the input may be a link too.
TEST_F(CliFaultsTest, SymbolicLinkAsOutputUpdatesItsTarget) {
  WriteFile(work_ / "in.bin", "Man");
  WriteFile(work_ / "target.txt", "old");
  fs::create_symlink("target.txt", work_ / "link.txt");
  fs::create_directory(work_ / "sub");
  fs::create_symlink("../link.txt", work_ / "sub" / "chain.txt");
  fs::create_symlink("later.txt", work_ / "dangling.txt");
  fs::create_symlink("in.bin", work_ / "in-link.bin");

  for (const char* output : {"./link.txt", "./sub/chain.txt"}) {
    SCOPED_TRACE(output);
    WriteFile(work_ / "target.txt", "old");
    const Result r = Run({"encode", "./in-link.bin", output});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(work_ / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(work_ / "sub" / "chain.txt"));
    EXPECT_EQ(fs::read_symlink(work_ / "link.txt"), "target.txt");
    EXPECT_EQ(ReadFile(work_ / "target.txt"), "TWFu\r\n");
  }
  const Result r = Run({"encode", "./in.bin", "./dangling.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(work_ / "dangling.txt"));
  EXPECT_EQ(ReadFile(work_ / "later.txt"), "TWFu\r\n");
  EXPECT_EQ(Entries(), "dangling.txt in-link.bin in.bin later.txt link.txt sub target.txt");
}

// A character device or a pipe (or a link to one) as output is written as it stands, as the
// conversion goes: there is no file to replace, and it stays what it was. A pipe must have a reader
// already (waiting for one could last forever); a socket as output and a device as input are refused.
TEST_F(CliFaultsTest, DeviceOrPipeAsOutputIsWrittenAsItStands) {
  WriteFile(work_ / "in.bin", "Man");
  WriteFile(work_ / "in.txt", "TWFu\r\n");
  WriteFile(work_ / "bad.txt", "TWFu\r\nTW!u\r\n");
  ASSERT_EQ(mkfifo((work_ / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((work_ / "unread").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", work_ / "null-link");
  const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (work_ / "socket").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The test holds the reading end of "pipe": the text fits into the pipe's buffer.
  const int reader = open((work_ / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;  // the start of standard error
  };
  const Case cases[] = {
      {{"encode", "./in.bin", "./pipe"}, 0, ""},
      {{"encode", "./in.bin", "./null-link", "0"}, 0, ""},
      {{"decode", "./in.txt", "/dev/null"}, 0, ""},
      {{"-q", "decode", "./bad.txt", "/dev/null"},
       1,
       "Bad Base64 input character at 6: 33 (\"!\"). That is line 2, column 3 of the input file "
       "\"./bad.txt\". Nothing was written to \"/dev/null\".\n"},
      {{"encode", "./in.bin", "/dev/full"},
       1,
       "Error writing to stream: No space left on device. Nothing was written to \"/dev/full\".\n"},
      {{"encode", "./in.bin", "./unread"},
       1,
       "Cannot open the output \"./unread\": no process has the pipe open for reading. Nothing was "
       "written to "
       "\"./unread\".\n"},
      {{"encode", "./in.bin", "./socket"},
       1,
       "Cannot create the output file \"./socket\": it is a device, pipe or socket"},
      {{"encode", "/dev/zero", "./out.txt"},
       1,
       "Cannot open the input file \"/dev/zero\": it is a device"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(std::string("tarnwick-convert: ") + c.message, 0), 0U) << r.err;
    }
  }
  char got[64] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 6);
  EXPECT_EQ(std::string(got), "TWFu\r\n");
  close(reader);
  close(socketFd);
  EXPECT_TRUE(fs::is_fifo(work_ / "pipe"));
  EXPECT_TRUE(fs::is_fifo(work_ / "unread"));
  EXPECT_TRUE(fs::is_socket(work_ / "socket"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Entries(), "bad.txt in.bin in.txt null-link pipe socket unread");
}

// A named pipe as IN whose writer opens it only after the program has: the program waits for the
// writer and reads everything it writes, in pieces with pauses between them, to its end.
TEST_F(CliFaultsTest, NamedPipeWhoseWriterComesLateIsReadToItsEnd) {
  ASSERT_EQ(mkfifo((work_ / "fifo").c_str(), 0644), 0);
  const std::string bytes = RandomBytes(200000, 21);
  const pid_t pid = Spawn({"encode", "./fifo", "./out.txt", "76"});
  // Opening for writing waits until the program has the pipe open for reading.
  const int writer = open((work_ / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  for (std::size_t at = 0; at < bytes.size(); at += 50000) {
    // A pause between pieces, so that the program finds the pipe empty while the writer stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string piece = bytes.substr(at, 50000);
    ASSERT_EQ(write(writer, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
  }
  close(writer);
  const Result r = Wait(pid);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Result back = Run({"decode", "./out.txt", "-"});
  EXPECT_TRUE(back.out == bytes);
}

// A file that ends before the size it had when it was opened, its size and time unchanged (the
// second read of it made to find nothing, with strace): the conversion fails, says after how many of
// how many bytes, and leaves the output as it was.
TEST_F(CliFaultsTest, InputThatEndsBeforeItsSizeSaysWhereItEnded) {
  WriteFile(work_ / "in.bin", RandomBytes(100000, 22));
  WriteFile(work_ / "out.txt", "precious");
  SpawnOptions strace;
  strace.prefix = {"strace", "-f",
                   "-o",     "/dev/null",
                   "-P",     (work_ / "in.bin").string(),
                   "-e",     "trace=read",
                   "-e",     "inject=read:retval=0:when=2"};
  strace.env = {"ASAN_OPTIONS=detect_leaks=0"};  // a leak checker cannot work under a tracer
  const Result r = Run({"-q", "encode", "./in.bin", "./out.txt"}, strace);
  EXPECT_EQ(r.status, 1);
  const std::string start = "tarnwick-convert: Error reading from stream: the file ended after ";
  const std::string end =
      " of the 100000 bytes its size promised. Input file: \"./in.bin\". The output file "
      "\"./out.txt\" was not changed.\n";
  ASSERT_EQ(r.err.rfind(start, 0), 0U) << r.err;
  ASSERT_GT(r.err.size(), start.size() + end.size());
  EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << r.err;
  const long got = std::stol(r.err.substr(start.size()));
  EXPECT_GT(got, 0);  // the first read gave its bytes
  EXPECT_LT(got, 100000);
  EXPECT_EQ(ReadFile(work_ / "out.txt"), "precious");
  EXPECT_EQ(Entries(), "in.bin out.txt");
}

// Spaces, non-ASCII letters, backslashes and angle brackets in both paths, in a UTF-8 locale and in
// the plain C locale: a path is its bytes, a backslash or "<" an ordinary character of a name, a name
// without a folder a file of the current folder.
TEST_F(CliFaultsTest, PathsWithSpacesNonAsciiLettersAndBackslashes) {
  const std::string bytes = RandomBytes(1000, 13);
  fs::create_directories(work_ / "my files" / "Ünïcødé ✓ Ordner");
  WriteFile(work_ / "my files" / "dätä €.bin", bytes);
  struct Case {
    const char* locale;
    std::string in;
    std::string text;  // the Base64 file, relative to the work folder
    std::string back;
  };
  const Case cases[] = {
      {"C.UTF-8", "./my files/dätä €.bin", "./my files/Ünïcødé ✓ Ordner/tëxt 1.txt",
       "my files/Ünïcødé ✓ Ordner/bäck 1.bin"},
      {"C.UTF-8", "my files/dätä €.bin", "a\\b <2>.txt", "bäck\\2.bin"},
      {"C", (work_ / "my files" / "dätä €.bin").string(), "./my files/Ünïcødé ✓ Ordner/tëxt 3.txt",
       "./my files/Ünïcødé ✓ Ordner/bäck 3.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result e = Run({"encode", c.in, c.text}, SpawnOptions::Locale(c.locale));
    ASSERT_EQ(e.status, 0) << e.err;
    const Result d = Run({"decode", c.text, c.back}, SpawnOptions::Locale(c.locale));
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(ReadFile(work_ / c.back), bytes);
  }
  EXPECT_EQ(Entries("my files/Ünïcødé ✓ Ordner"), "bäck 1.bin bäck 3.bin tëxt 1.txt tëxt 3.txt");
  EXPECT_EQ(Entries(), "a\\b <2>.txt bäck\\2.bin my files");
}

// Paths that are refused, each with its message and exit status 1, and nothing created or changed.
TEST_F(CliFaultsTest, FolderAsInputAndMissingOutputFolderAreRefused) {
  WriteFile(work_ / "in.bin", "Man");
  WriteFile(work_ / "out.txt", "precious");
  fs::create_directory(work_ / "folder");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"encode", "./folder", "./out.txt"},
       "Cannot open the input file \"./folder\": it is a folder"},
      {{"decode", "folder", "out.txt"}, "Cannot open the input file \"folder\": it is a folder"},
      {{"encode", "./in.bin", "./missing/out.txt"},
       "Cannot create the output file \"./missing/out.txt\": No such file or directory. The output "
       "file "
       "\"./missing/out.txt\" was not changed.\n"},
      {{"encode", "./in.bin", "./folder"},
       "Cannot create the output file \"./folder\": it is a folder"},
      {{"encode", "./missing.bin", "./missing/out.txt"},
       "Cannot open the input file \"./missing.bin\": No such file or directory. The output file "
       "\"./missing/out.txt\" was not changed.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(std::string("tarnwick-convert: ") + c.message, 0), 0U) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadFile(work_ / "out.txt"), "precious");
  EXPECT_EQ(Entries(), "folder in.bin out.txt");
  EXPECT_TRUE(fs::is_empty(work_ / "folder"));
}

}  // namespace
