// SPDX-License-Identifier: MIT
// Reading an input to its end, whatever it is: files of the kernel's own file systems, pipes whose
// writer came and went, reads interrupted by a signal, and a file rewritten within one second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "stream.h"
#include "support/convert_support.h"

namespace {

using tarnwick::TInputStream;
using tarnwick::TOutputStream;
using tarnwick::TStream;

// Everything the stream gives from where it stands, or "<failed: reason>".
std::string ReadAll(TInputStream& in) {
  std::string all;
  std::uint8_t buffer[4096];
  for (;;) {
    const std::int64_t got = in.Read(buffer, sizeof buffer);
    if (got < 0) return "<failed: " + std::to_string(static_cast<int>(in.ReadFailure().reason)) + ">";
    all.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    if (got < static_cast<std::int64_t>(sizeof buffer)) return all;
  }
}

class StreamTest : public tarnwick::testing::TempFolderTest {};

// A file of /proc reports size 0, one of sysfs 4096 whatever it holds: both are read to their end.
TEST_F(StreamTest, FilesOfTheKernelAreReadToTheirEnd) {
  for (const char* path : {"/proc/self/status", "/sys/kernel/uevent_seqnum"}) {
    SCOPED_TRACE(path);
    auto in = TInputStream::Open(path).stream;
    if (!in) GTEST_SKIP() << "cannot open " << path;
    EXPECT_FALSE(in->SizeKnown());
    const std::string all = ReadAll(*in);
    EXPECT_EQ(all.find("<failed"), std::string::npos) << all;
    EXPECT_FALSE(all.empty());
    EXPECT_TRUE(in->Unchanged());
  }
}

// The same size and a new content written within the same second: the times differ in their
// nanoseconds, and that is a change.
TEST_F(StreamTest, RewriteWithinOneSecondIsAChange) {
  Write("in", "first");
  auto in = TInputStream::Open(Path("in")).stream;
  ASSERT_TRUE(in);
  EXPECT_EQ(ReadAll(*in), "first");
  struct stat before {};
  ASSERT_EQ(stat(Path("in").c_str(), &before), 0);
  Write("in", "other");
  const struct timespec times[2] = {before.st_atim,
                                    {before.st_mtim.tv_sec, (before.st_mtim.tv_nsec + 1) % 1000000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("in").c_str(), times, 0), 0);
  EXPECT_FALSE(in->Unchanged());
  EXPECT_EQ(in->ReadFailure().reason, tarnwick::TReadFailure::TReason::kChanged);
}

// A named pipe whose writer wrote and closed before the input was opened: what it left is read, and
// nothing waits for another writer.
TEST_F(StreamTest, PipeWhoseWriterHasGoneIsReadWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // A reader of our own keeps the pipe and its bytes alive while the writer comes and goes.
  const int keeper = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keeper, 0);
  const int writer = open(Path("fifo").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "left behind", 11), 11);
  close(writer);
  auto in = TInputStream::OpenOrPipe(Path("fifo")).stream;
  ASSERT_TRUE(in);
  EXPECT_EQ(ReadAll(*in), "left behind");
  close(keeper);
}

void Nothing(int) {}

// A signal that interrupts a read (its handler installed without SA_RESTART) does not end it: the
// read goes on and gives every byte.
TEST_F(StreamTest, ReadInterruptedByASignalGoesOn) {
  struct sigaction quiet {};
  quiet.sa_handler = Nothing;  // no SA_RESTART: a blocked read returns EINTR
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &quiet, &before), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto in = TInputStream::FromDescriptor(fds[0], "pipe");
  std::atomic<bool> started{false};
  std::string got;
  std::thread reader([&] {
    started = true;
    got = ReadAll(*in);
  });
  while (!started) std::this_thread::yield();
  // The reader is blocked in read() (or about to be); each signal interrupts it.
  for (int k = 0; k < 20; ++k) {
    pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(write(fds[1], "after the signals", 17), 17);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(got, "after the signals");
}

}  // namespace
