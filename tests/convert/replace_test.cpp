// SPDX-License-Identifier: MIT
// Each way the output is replaced, in process on real files: which way a path takes, what the file
// keeps, and what a path that changes during the conversion leaves. The faults that need strace,
// signals or a second user are in tests/cli/replace_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "file_kind.h"
#include "outcome_text.h"
#include "replace.h"
#include "support/convert_support.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::TReplacement;
using TWay = TReplacement::TWay;
using TStep = TReplacement::TStep;
using TOutput = TReplacement::TOutput;

constexpr char kOld[] = "old content";
constexpr char kNew[] = "the new content, longer than the old";

std::string ReadAt(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "<missing>";
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteAt(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct stat Lstat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

class ReplaceTest : public tarnwick::testing::TempFolderTest {
 protected:
  // Begins the replacement of `path`, writes `content` and returns it, not yet committed.
  std::unique_ptr<TReplacement> Prepared(const std::string& path, const std::string& content = kNew) {
    tarnwick::TOpenFailure failure;
    std::unique_ptr<TReplacement> r = TReplacement::Begin(path, &failure);
    EXPECT_TRUE(r) << failure.error;
    if (r) {
      EXPECT_EQ(write(r->Descriptor(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    }
    return r;
  }

  // The extended attribute `name` of the file, or "<none>".
  static std::string Attribute(const std::string& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
    return got < 0 ? "<none>" : value.substr(0, static_cast<std::size_t>(got));
  }
};

struct WayCase {
  const char* name;
  std::function<void(const std::string& dir)> make;  // prepares the folder
  const char* output;  // the path converted into, in the folder
  TWay way;
  const char* file;    // where the content must show (beside `output`, which shows it too)
};

// Each kind of output takes its way, every name of the file shows the whole new content afterwards,
// links stay links, and no temporary file stays.
TEST_F(ReplaceTest, EachKindOfOutputTakesItsWayAndGetsTheContent) {
  const WayCase cases[] = {
      {"nothing there", [](const std::string&) {}, "out", TWay::kCreate, "out"},
      {"an ordinary file", [](const std::string& dir) { WriteAt(dir + "/out", kOld); }, "out",
       TWay::kExchange, "out"},
      {"a link to a file in another folder",
       [](const std::string& dir) {
         fs::create_directory(dir + "/real");
         WriteAt(dir + "/real/file", kOld);
         fs::create_symlink("real/file", dir + "/out");
       },
       "out", TWay::kExchange, "real/file"},
      {"a link to a link to a file",
       [](const std::string& dir) {
         WriteAt(dir + "/file", kOld);
         fs::create_symlink("file", dir + "/middle");
         fs::create_symlink(dir + "/middle", dir + "/out");
       },
       "out", TWay::kExchange, "file"},
      {"a file with another hard link",
       [](const std::string& dir) {
         WriteAt(dir + "/out", kOld);
         fs::create_hard_link(dir + "/out", dir + "/second");
       },
       "out", TWay::kCopy, "second"},
      {"a link to nothing",
       [](const std::string& dir) {
         fs::create_directory(dir + "/real");
         fs::create_symlink("real/missing", dir + "/out");
       },
       "out", TWay::kCreateThroughLink, "real/missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    c.make(dir_.string());
    const std::string path = Path(c.output);
    const bool wasLink = fs::is_symlink(path);
    auto r = Prepared(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Way(), c.way);
    const TReplacement::TResult result = r->Commit();
    EXPECT_TRUE(result.ok) << static_cast<int>(result.step) << " " << result.error;
    EXPECT_TRUE(result.leftover.empty());
    EXPECT_EQ(Read(c.output), kNew);
    EXPECT_EQ(Read(c.file), kNew);
    EXPECT_EQ(fs::is_symlink(path), wasLink);
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      EXPECT_EQ(e.path().filename().string().rfind(".tarnwick-", 0), std::string::npos) << e.path();
    }
  }
}

// A file named through /proc (/dev/fd/N, /proc/self/fd/N) is what another descriptor has open: it
// gets the content, and that descriptor sees it.
TEST_F(ReplaceTest, FileNamedThroughProcGetsTheContent) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    SCOPED_TRACE(prefix);
    Write("out", kOld);
    const int fd = open(Path("out").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    auto r = Prepared(prefix + std::to_string(fd));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Way(), TWay::kCopy);
    EXPECT_TRUE(r->Commit().ok);
    char seen[64] = {};
    EXPECT_EQ(pread(fd, seen, sizeof seen, 0), static_cast<ssize_t>(sizeof kNew - 1));
    EXPECT_EQ(std::string(seen), kNew);
    close(fd);
    EXPECT_EQ(Entries(), "out");
  }
}

// A replaced file keeps its mode, extended attributes and inode flags, and one created new gets what
// open(O_CREAT, 0666) gives a file there, the folder's default ACL included.
TEST_F(ReplaceTest, ReplacedFileKeepsWhatItHadAndNewFileGetsWhatTheFolderGives) {
  Write("out", kOld);
  ASSERT_EQ(chmod(Path("out").c_str(), 0604), 0);
  const bool attributes = setxattr(Path("out").c_str(), "user.note", "kept", 4, 0) == 0;
  int flags = 0;
  const int fd = open(Path("out").c_str(), O_RDONLY);
  bool inodeFlags = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (inodeFlags) {
    flags |= FS_NOATIME_FL | FS_NODUMP_FL;
    inodeFlags = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  auto r = Prepared(Path("out"));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->Commit().ok);
  EXPECT_EQ(Read("out"), kNew);
  EXPECT_EQ(Lstat(Path("out")).st_mode & 07777, 0604U);
  if (attributes) {
    EXPECT_EQ(Attribute(Path("out"), "user.note"), "kept");
  }
  if (inodeFlags) {
    const int again = open(Path("out").c_str(), O_RDONLY);
    int now = 0;
    EXPECT_EQ(ioctl(again, FS_IOC_GETFLAGS, &now), 0);
    EXPECT_EQ(now & (FS_NOATIME_FL | FS_NODUMP_FL), FS_NOATIME_FL | FS_NODUMP_FL);
    close(again);
  }

  // A default ACL user::rw- group::r-x other::r-- (no named entries, so no mask): a new file gets
  // the group bits r-- from it, 0644, whatever the umask, as any other new file there.
  fs::create_directory(Path("acl"));
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const std::uint32_t header = 2;
  const Entry acl[] = {{0x01, 6, ~0U}, {0x04, 5, ~0U}, {0x20, 4, ~0U}};
  std::string value(reinterpret_cast<const char*>(&header), 4);
  value.append(reinterpret_cast<const char*>(acl), sizeof acl);
  const mode_t mask = umask(077);
  const bool hasAcl = setxattr(Path("acl").c_str(), "system.posix_acl_default", value.data(), value.size(), 0) == 0;
  const int plain = open(Path("acl/plain").c_str(), O_WRONLY | O_CREAT, 0666);
  close(plain);
  auto created = Prepared(Path("acl/new"));
  const bool ok = created && created->Commit().ok;
  umask(mask);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Lstat(Path("acl/new")).st_mode & 07777, Lstat(Path("acl/plain")).st_mode & 07777);
  if (hasAcl) {
    EXPECT_EQ(Lstat(Path("acl/new")).st_mode & 07777, 0644U);
  }
}

// Begin refuses what cannot be an output, with its reason, and touches nothing.
TEST_F(ReplaceTest, WhatCannotBeAnOutputIsRefusedWithItsReason) {
  using TReason = tarnwick::TOpenFailure::TReason;
  Write("file", kOld);
  fs::create_directory(Path("folder"));
  fs::create_symlink("loop", Path("loop"));
  struct Case {
    std::string path;
    TReason reason;
    int error;
  };
  const Case cases[] = {
      {Path("file") + "/", TReason::kSystem, ENOTDIR},
      {Path("file") + "/x", TReason::kSystem, ENOTDIR},
      {Path("folder") + "/", TReason::kFolder, 0},
      {Path("folder"), TReason::kFolder, 0},
      {Path("missing/x"), TReason::kSystem, ENOENT},
      {Path("loop"), TReason::kSystem, ELOOP},
      {"/dev/null", TReason::kNotRegular, 0},
      {std::string("a\0b", 3), TReason::kNulInName, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    tarnwick::TOpenFailure failure;
    EXPECT_FALSE(TReplacement::Begin(c.path, &failure));
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_EQ(failure.error, c.error);
  }
  EXPECT_EQ(Read("file"), kOld);
  EXPECT_EQ(Entries(), "file folder loop");
}

struct ChangeCase {
  const char* name;
  const char* output;
  std::function<void(const std::string& dir)> before;  // the folder at Begin
  std::function<void(const std::string& dir)> during;  // what happens before Commit
  const char* kept;    // what stays at `check`
  const char* check;
};

// When the path comes to name something else during the conversion, the commit fails, what is now
// there stays as it is, and the whole output stays in a file of its own that the result names.
TEST_F(ReplaceTest, PathThatChangesDuringTheConversionFailsAndKeepsWhatIsThere) {
  const auto file = [](const std::string& dir) { WriteAt(dir + "/out", kOld); };
  const ChangeCase cases[] = {
      {"another file renamed over it", "out", file,
       [](const std::string& dir) {
         WriteAt(dir + "/other", "other");
         fs::rename(dir + "/other", dir + "/out");
       },
       "other", "out"},
      {"a folder put in its place", "out", file,
       [](const std::string& dir) {
         fs::remove(dir + "/out");
         fs::create_directory(dir + "/out");
       },
       "<missing>", "out/inside"},
      {"the file a link names deleted", "link",
       [](const std::string& dir) {
         WriteAt(dir + "/file", kOld);
         fs::create_symlink("file", dir + "/link");
       },
       [](const std::string& dir) { fs::remove(dir + "/file"); }, "<missing>", "file"},
      {"a file appeared where there was none", "out", [](const std::string&) {},
       [](const std::string& dir) { WriteAt(dir + "/out", "other"); }, "other", "out"},
      {"a hard-linked file replaced by another", "out",
       [](const std::string& dir) {
         WriteAt(dir + "/out", kOld);
         fs::create_hard_link(dir + "/out", dir + "/second");
       },
       [](const std::string& dir) {
         WriteAt(dir + "/other", "other");
         fs::rename(dir + "/other", dir + "/out");
       },
       "other", "out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    c.before(dir_.string());
    auto r = Prepared(Path(c.output));
    ASSERT_TRUE(r);
    c.during(dir_.string());
    const TReplacement::TResult result = r->Commit();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.step, TStep::kOutputChanged);
    EXPECT_EQ(result.output, TOutput::kUnchanged);
    EXPECT_EQ(Read(c.check), c.kept);
    EXPECT_EQ(fs::is_directory(Path("out")), std::string(c.name) == "a folder put in its place");
    ASSERT_FALSE(result.keptAt.empty());
    EXPECT_EQ(ReadAt(result.keptAt), kNew);
    fs::remove(result.keptAt);
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      EXPECT_EQ(e.path().filename().string().rfind(".tarnwick-", 0), std::string::npos) << e.path();
    }
  }
}

// Two conversions into one linked file at the same time: the first puts its whole output in place;
// the second finds the file replaced, changes nothing and keeps its whole output beside it.
TEST_F(ReplaceTest, TwoConversionsIntoOneLinkedFileNeverMix) {
  Write("file", kOld);
  fs::create_symlink("file", Path("out"));
  auto first = Prepared(Path("out"), "first output");
  auto second = Prepared(Path("out"), "second output");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->Commit().ok);
  const TReplacement::TResult late = second->Commit();
  EXPECT_EQ(late.step, TStep::kOutputChanged);
  EXPECT_EQ(Read("file"), "first output");
  EXPECT_EQ(ReadAt(late.keptAt), "second output");
  EXPECT_TRUE(fs::is_symlink(Path("out")));
}

// A folder that lets files in but never out again (chattr +a, as root): the existing file is copied
// into from a temporary file in $TMPDIR, and nothing stays in the folder.
TEST_F(ReplaceTest, AppendOnlyFolderIsCopiedIntoFromTheTemporaryFolder) {
  fs::create_directory(Path("box"));
  fs::create_directory(Path("tmp"));
  Write("box/out", kOld);
  const int folder = open(Path("box").c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  ioctl(folder, FS_IOC_GETFLAGS, &flags);
  flags |= FS_APPEND_FL;
  const bool appendOnly = ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
  if (!appendOnly) {
    close(folder);
    GTEST_SKIP() << "cannot make an append-only folder here (needs root and a file system that has them)";
  }
  setenv("TMPDIR", Path("tmp").c_str(), 1);
  auto r = Prepared(Path("box/out"));
  unsetenv("TMPDIR");
  const bool committed = r && r->Way() == TWay::kCopy && r->TemporaryFolder() == Path("tmp") && r->Commit().ok;
  flags &= ~FS_APPEND_FL;
  ioctl(folder, FS_IOC_SETFLAGS, &flags);
  close(folder);
  EXPECT_TRUE(committed);
  EXPECT_EQ(Read("box/out"), kNew);
  EXPECT_EQ(Entries("box"), "out");
  EXPECT_EQ(Entries("tmp"), "");
}

// Names in messages: control characters escaped, so that a name cannot break a message in two.
TEST(QuotedTest, ControlCharactersAreEscaped) {
  EXPECT_EQ(tarnwick::Quoted("a\nb\033[31m\tc\x7f d"), "\"a\\nb\\033[31m\\tc\\177 d\"");
  EXPECT_EQ(tarnwick::Quoted("\xff\xc3\xa9"), "\"\xff\xc3\xa9\"");
}

}  // namespace
