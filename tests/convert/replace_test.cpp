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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>

#include "file_kind.h"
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
  std::unique_ptr<TReplacement> Prepared(const std::string& path, const std::string& content = kNew,
                                         TReplacement::TStepHook hook = nullptr) {
    tarnwick::TOpenFailure failure;
    std::unique_ptr<TReplacement> r = TReplacement::Begin(path, &failure, std::move(hook));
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
      // The whole output lies in the moved folder: it is named there, not where the folder was.
      {"the folder of a hard-linked file moved away and another made in its place", "sub/out",
       [](const std::string& dir) {
         fs::create_directory(dir + "/sub");
         WriteAt(dir + "/sub/out", kOld);
         fs::create_hard_link(dir + "/sub/out", dir + "/sub/second");
       },
       [](const std::string& dir) {
         fs::rename(dir + "/sub", dir + "/moved");
         fs::create_directory(dir + "/sub");
       },
       "<missing>", "sub/out"},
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

// The way for each finding, without a disk: what is at the path, then what Commit learns of the file
// system where a way is refused before anything changed.
TEST(ChooseWayTest, EachFindingTakesItsWay) {
  using TFound = TReplacement::TFound;
  using TTarget = TFound::TTarget;
  const auto file = [](auto change) {
    TFound f;
    f.target = TTarget::kFile;
    change(f);
    return f;
  };
  struct Case {
    const char* name;
    TFound found;
    TWay way;
  };
  const Case cases[] = {
      {"nothing", TFound{}, TWay::kCreate},
      {"nothing, where no new name can be given",
       [] {
         TFound f;
         f.noNewName = true;
         return f;
       }(),
       TWay::kCreateByCopy},
      {"a link to nothing",
       [] {
         TFound f;
         f.target = TTarget::kLinkToNothing;
         f.noNewName = true;
         return f;
       }(),
       TWay::kCreateThroughLink},
      {"an ordinary file", file([](TFound&) {}), TWay::kExchange},
      {"no exchange here", file([](TFound& f) { f.noExchange = true; }), TWay::kRename},
      {"other hard links", file([](TFound& f) { f.otherNames = true; }), TWay::kCopy},
      {"named through /proc", file([](TFound& f) { f.throughProc = true; }), TWay::kCopy},
      {"a link whose file's entry was not found", file([](TFound& f) { f.placeUnknown = true; }),
       TWay::kCopy},
      {"an append-only folder", file([](TFound& f) { f.appendOnlyFolder = true; }), TWay::kCopy},
      {"a folder that cannot be written", file([](TFound& f) { f.folderNotWritable = true; }),
       TWay::kCopy},
      {"what the old file has cannot be given", file([](TFound& f) { f.metadataNotKept = true; }),
       TWay::kCopy},
      {"cannot be given, and no exchange",
       file([](TFound& f) { f.metadataNotKept = f.noExchange = true; }), TWay::kCopy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TReplacement::ChooseWay(c.found), c.way);
  }
}

// A hook that acts at the `nth` call of `step` (counted from 1): `act` runs there, and what it returns
// is the error number the step fails with (0: it goes on).
TReplacement::TStepHook At(TStep step, int nth, std::function<int()> act) {
  auto calls = std::make_shared<std::map<TStep, int>>();
  return [=](TStep now) { return ++(*calls)[now] == nth && now == step ? act() : 0; };
}

TReplacement::TStepHook Both(TReplacement::TStepHook a, TReplacement::TStepHook b) {
  return [=](TStep now) {
    const int first = a(now);
    const int second = b(now);
    return first != 0 ? first : second;
  };
}

struct FaultCase {
  const char* name;
  std::function<std::string(const std::string& dir)>
      make;  // prepares the folder, returns the output
  std::function<TReplacement::TStepHook(const std::string& dir)> hook;
  TStep step;
  int error;
  TOutput output;
  const char* check;  // a file in the folder that must then hold `holds`
  const char* holds;
  bool kept;              // keptAt names a file with the whole output
  const char* displaced;  // what the file `displaced` names holds, or null when none is named
};

std::string HardLinked(const std::string& dir) {
  WriteAt(dir + "/out", kOld);
  fs::create_hard_link(dir + "/out", dir + "/second");
  return dir + "/out";
}

std::string LinkToNothing(const std::string& dir) {
  fs::create_directory(dir + "/real");
  fs::create_symlink("real/missing", dir + "/out");
  return dir + "/out";
}

std::string OrdinaryFile(const std::string& dir) {
  WriteAt(dir + "/out", kOld);
  return dir + "/out";
}

// A fault at a late step, a race with another writer: the result says truly what each file holds and
// names every file that stays. From the first byte of a copy on it never says kUnchanged.
TEST_F(ReplaceTest, FaultsAndRacesAtEachStepAreReportedTruly) {
  const auto eio = [](TStep step, int nth) {
    return [=](const std::string&) { return At(step, nth, [] { return EIO; }); };
  };
  const auto otherOverOut = [](const std::string& dir) {
    WriteAt(dir + "/other", "other");
    fs::rename(dir + "/other", dir + "/out");
    return 0;
  };
  const FaultCase cases[] = {
      {"copy: the file moved aside during the copy", HardLinked,
       [](const std::string& dir) {
         return At(TStep::kCopy, 1, [=] {
           fs::rename(dir + "/out", dir + "/out.bak");
           return 0;
         });
       },
       TStep::kOutputChanged, 0, TOutput::kWrittenElsewhere, "out.bak", kNew, true, nullptr},
      {"copy: the check after the copy fails", HardLinked, eio(TStep::kCheckOutput, 2),
       TStep::kCheckOutput, EIO, TOutput::kWrittenElsewhere, "second", kNew, true, nullptr},
      {"copy: the check before the copy fails", HardLinked, eio(TStep::kCheckOutput, 1),
       TStep::kCheckOutput, EIO, TOutput::kUnchanged, "second", kOld, false, nullptr},
      {"copy: the copy fails before its first byte", HardLinked, eio(TStep::kCopy, 1), TStep::kCopy,
       EIO, TOutput::kUnchanged, "second", kOld, false, nullptr},
      {"link to nothing: the copy fails before its first byte", LinkToNothing, eio(TStep::kCopy, 1),
       TStep::kCopy, EIO, TOutput::kUnchanged, "real/missing", "<missing>", false, nullptr},
      {"link to nothing: the check after the copy fails", LinkToNothing,
       eio(TStep::kCheckOutput, 2), TStep::kCheckOutput, EIO, TOutput::kWrittenElsewhere,
       "real/missing", kNew, true, nullptr},
      {"link to nothing: an empty file appeared where it leads", LinkToNothing,
       [](const std::string& dir) {
         return At(TStep::kCreateTarget, 1, [=] {
           WriteAt(dir + "/real/missing", "");
           return 0;
         });
       },
       TStep::kOutputChanged, 0, TOutput::kUnchanged, "real/missing", "", true, nullptr},
      {"link to nothing: the file just created cannot be looked at", LinkToNothing,
       eio(TStep::kCreateTarget, 2), TStep::kCreateTarget, EIO, TOutput::kUnchanged, "real/missing",
       "<missing>", false, nullptr},
      {"new file: another file renamed over it, then the folder's sync fails",
       [](const std::string& dir) { return dir + "/out"; },
       [=](const std::string& dir) {
         return At(TStep::kSyncFolder, 1, [=] {
           otherOverOut(dir);
           return EIO;
         });
       },
       TStep::kSyncFolder, EIO, TOutput::kNotDurable, "out", "other", false, nullptr},
      {"new file: the folder's sync fails", [](const std::string& dir) { return dir + "/out"; },
       eio(TStep::kSyncFolder, 1), TStep::kSyncFolder, EIO, TOutput::kUnchanged, "out", "<missing>",
       false, nullptr},
      {"link to nothing: the link changed after the file was created", LinkToNothing,
       [](const std::string& dir) {
         return At(TStep::kLock, 1, [=] {
           fs::remove(dir + "/out");
           fs::create_symlink("elsewhere", dir + "/out");
           return 0;
         });
       },
       TStep::kOutputChanged, 0, TOutput::kUnchanged, "real/missing", "<missing>", true, nullptr},
      {"exchange: the check after the exchange fails", OrdinaryFile, eio(TStep::kCheckOutput, 2),
       TStep::kCheckOutput, EIO, TOutput::kUnchanged, "out", kOld, true, nullptr},
      {"exchange: another file renamed over the output just before", OrdinaryFile,
       [=](const std::string& dir) {
         return At(TStep::kRename, 1, [=] { return otherOverOut(dir); });
       },
       TStep::kOutputChanged, 0, TOutput::kUnchanged, "out", "other", true, nullptr},
      {"exchange: another file renamed over it, and the exchange cannot be undone", OrdinaryFile,
       [=](const std::string& dir) {
         return Both(At(TStep::kRename, 1, [=] { return otherOverOut(dir); }),
                     At(TStep::kRename, 2, [] { return EIO; }));
       },
       TStep::kOutputChanged, 0, TOutput::kNotDurable, "out", kNew, false, "other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const std::string dir = dir_.string();
    const std::string output = c.make(dir);
    auto r = Prepared(output, kNew, c.hook(dir));
    ASSERT_TRUE(r);
    const TReplacement::TResult result = r->Commit();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.step, c.step);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(Read(c.check), c.holds);
    EXPECT_EQ(result.keptAt.empty(), !c.kept) << result.keptAt;
    if (c.kept) {
      EXPECT_EQ(ReadAt(result.keptAt), kNew);
    }
    EXPECT_EQ(result.displaced.empty(), c.displaced == nullptr) << result.displaced;
    if (c.displaced != nullptr) {
      EXPECT_EQ(ReadAt(result.displaced), c.displaced);
    }
    EXPECT_TRUE(result.leftover.empty()) << result.leftover;
    // Nothing else stays: every hidden file left is one the result names.
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string path = e.path().string();
      if (e.path().filename().string().rfind(".tarnwick-", 0) != 0) continue;
      EXPECT_TRUE(path == result.keptAt || path == result.displaced) << path;
    }
  }
}

struct SwapCase {
  const char* name;
  std::function<TReplacement::TStepHook(const std::string& dir)> hook;  // swaps an entry
  bool begins;  // Begin succeeds (with the way kCopy: the file's place is not known)
  const char* check;
};

// Between the opening of the output and the look at its entry, another file takes the entry: Begin
// never takes that entry for the file it opened, and the other file stays as it is.
TEST_F(ReplaceTest, EntrySwappedWhileBeginLooksIsNeverTakenForTheFile) {
  const auto otherOver = [](const std::string& name) {
    return [=](const std::string& dir) {
      WriteAt(dir + "/other", "other");
      fs::rename(dir + "/other", dir + "/" + name);
      return 0;
    };
  };
  const SwapCase cases[] = {
      {"an ordinary file",
       [=](const std::string& dir) {
         return At(TStep::kLookAtOutput, 1, [=] { return otherOver("out")(dir); });
       },
       false, "out"},
      {"the file a link names, in its own folder",
       [=](const std::string& dir) {
         return At(TStep::kLookAtOutput, 2, [=] { return otherOver("real/file")(dir); });
       },
       true, "real/file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "real");
    const std::string dir = dir_.string();
    if (std::string(c.check) == "out") {
      WriteAt(dir + "/out", kOld);
    } else {
      WriteAt(dir + "/real/file", kOld);
      fs::create_symlink("real/file", dir + "/out");
    }
    tarnwick::TOpenFailure failure;
    auto r = TReplacement::Begin(dir + "/out", &failure, c.hook(dir));
    EXPECT_EQ(r != nullptr, c.begins);
    if (r) {
      EXPECT_EQ(r->Way(), TWay::kCopy);
      ASSERT_EQ(write(r->Descriptor(), kNew, sizeof kNew - 1),
                static_cast<ssize_t>(sizeof kNew - 1));
      const TReplacement::TResult result = r->Commit();
      EXPECT_EQ(result.step, TStep::kOutputChanged);
      EXPECT_EQ(result.output, TOutput::kUnchanged);
      fs::remove(result.keptAt);
    } else {
      EXPECT_EQ(failure.reason, tarnwick::TOpenFailure::TReason::kChanged);
    }
    EXPECT_EQ(Read(c.check), "other");
  }
}

// The copy into a file named through /proc: a failed check after the copy says so with its error.
TEST_F(ReplaceTest, FailedCheckAfterACopyThroughProcSaysTheFileHoldsTheWholeOutput) {
  Write("out", kOld);
  const int fd = open(Path("out").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  auto r = Prepared("/dev/fd/" + std::to_string(fd), kNew,
                    At(TStep::kCheckOutput, 2, [] { return EIO; }));
  ASSERT_TRUE(r);
  const TReplacement::TResult result = r->Commit();
  close(fd);
  EXPECT_EQ(result.step, TStep::kCheckOutput);
  EXPECT_EQ(result.error, EIO);
  EXPECT_EQ(result.output, TOutput::kWrittenElsewhere);
  EXPECT_EQ(Read("out"), kNew);
  EXPECT_EQ(ReadAt(result.keptAt), kNew);
  // A file named through /proc has no folder of its own: the whole output was kept in $TMPDIR.
  EXPECT_EQ(std::remove(result.keptAt.c_str()), 0) << result.keptAt;
}

// SIGTERM after the file for a link to nothing was created, before its first byte: the empty file
// and the temporary file go, and the link leads to nothing again. (In a child, which the signal ends.)
TEST_F(ReplaceTest, SignalBeforeTheFirstByteRemovesTheFileItCreated) {
  const std::string output = LinkToNothing(dir_.string());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    tarnwick::TOpenFailure failure;
    auto r =
        TReplacement::Begin(output, &failure, At(TStep::kLock, 1, [] { return raise(SIGTERM); }));
    if (r && write(r->Descriptor(), kNew, sizeof kNew - 1) > 0) r->Commit();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(fs::is_symlink(output));
  EXPECT_EQ(Entries("real"), "");
  EXPECT_EQ(Entries(), "out real");
}

struct SignalCase {
  const char* name;
  std::function<std::string(const std::string& dir)>
      make;  // prepares the folder, returns the output
  std::function<TReplacement::TStepHook(const std::string& dir)> hook;  // sends the signal
  int ignored;        // a signal the caller ignores (0: none)
  int endedBy;        // the signal that ends the child; 0 when it must exit 0
  const char* check;  // a file in the folder that must then hold `holds`
  const char* holds;
};

// A signal at a step removes only what the replacement made and may still drop: never a file that
// another put at the path, never the file once writing into it began; and a signal the caller
// ignores does nothing at all. (In a child, which the signal ends.)
TEST_F(ReplaceTest, SignalAtAStepRemovesOnlyWhatTheReplacementMayDrop) {
  const auto signalAt = [](TStep step, int nth, int signal,
                           std::function<void(const std::string&)> before = {}) {
    return [=](const std::string& dir) {
      return At(step, nth, [=] {
        if (before) before(dir);
        return raise(signal);
      });
    };
  };
  const auto otherOver = [](const std::string& path) {
    return [=](const std::string& dir) {
      WriteAt(dir + "/other", "other");
      fs::rename(dir + "/other", dir + "/" + path);
    };
  };
  const SignalCase cases[] = {
      {"exchange: another file renamed over the output, SIGINT before the check", OrdinaryFile,
       [=](const std::string& dir) {
         return Both(At(TStep::kRename, 1,
                        [=] {
                          otherOver("out")(dir);
                          return 0;
                        }),
                     signalAt(TStep::kCheckOutput, 2, SIGINT)(dir));
       },
       0, SIGINT, "out", "other"},
      {"link to nothing: SIGTERM during the copy", LinkToNothing,
       signalAt(TStep::kCopy, 1, SIGTERM), 0, SIGTERM, "real/missing", kNew},
      {"link to nothing: another file renamed over the created one, then SIGTERM", LinkToNothing,
       signalAt(TStep::kLock, 1, SIGTERM, otherOver("real/missing")), 0, SIGTERM, "real/missing",
       "other"},
      {"link to nothing: SIGHUP that the caller ignores, before the copy", LinkToNothing,
       signalAt(TStep::kLock, 1, SIGHUP), SIGHUP, 0, "real/missing", kNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const std::string dir = dir_.string();
    const std::string output = c.make(dir);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.ignored != 0) std::signal(c.ignored, SIG_IGN);
      tarnwick::TOpenFailure failure;
      auto r = TReplacement::Begin(output, &failure, c.hook(dir));
      const bool written = r && write(r->Descriptor(), kNew, sizeof kNew - 1) == sizeof kNew - 1;
      _exit(written && r->Commit().ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.endedBy != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(Read(c.check), c.holds);
  }
}

// A folder with a default ACL that names a user gives every new file an ACL of its own; a replaced
// file that had none must not keep the one its new file inherited.
TEST_F(ReplaceTest, NewFileLosesTheAclItInheritedWhereTheOldHadNone) {
  Write("out", kOld);
  ASSERT_EQ(chmod(Path("out").c_str(), 0640), 0);
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const std::uint32_t header = 2;
  const Entry acl[] = {
      {0x01, 6, ~0U}, {0x02, 6, 12345}, {0x04, 4, ~0U}, {0x10, 6, ~0U}, {0x20, 4, ~0U}};
  std::string value(reinterpret_cast<const char*>(&header), 4);
  value.append(reinterpret_cast<const char*>(acl), sizeof acl);
  if (setxattr(dir_.c_str(), "system.posix_acl_default", value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs on this file system";
  }
  auto r = Prepared(Path("out"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Way(), TWay::kExchange);
  ASSERT_TRUE(r->Commit().ok);
  EXPECT_EQ(Read("out"), kNew);
  EXPECT_EQ(Attribute(Path("out"), "system.posix_acl_access"), "<none>");
  EXPECT_EQ(Lstat(Path("out")).st_mode & 07777, 0640U);
}

// A file-size limit lowered after the whole output was made: the copy fails before its first byte
// and the file keeps its old content.
TEST_F(ReplaceTest, FileSizeLimitBelowTheOutputFailsTheCopyBeforeItsFirstByte) {
  const std::string output = HardLinked(dir_.string());
  auto r = Prepared(output);
  ASSERT_TRUE(r);
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit lower = before;
  lower.rlim_cur = 4;
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
  const TReplacement::TResult result = r->Commit();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, ignored);
  EXPECT_EQ(result.step, TStep::kReserve);
  EXPECT_EQ(result.error, EFBIG);
  EXPECT_EQ(result.output, TOutput::kUnchanged);
  EXPECT_EQ(Read("out"), kOld);
  EXPECT_EQ(Entries(), "out second");
}

// Whoever else holds a lock on the file, shared or not, is waited for before the copy begins.
TEST_F(ReplaceTest, CopyWaitsForAnotherHolderOfASharedLock) {
  const std::string output = HardLinked(dir_.string());
  const int other = open(output.c_str(), O_RDONLY);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  auto r = Prepared(output);
  ASSERT_TRUE(r);
  std::atomic<pid_t> thread{0};
  std::atomic<bool> done{false};
  TReplacement::TResult result;
  std::thread commit([&] {
    thread = static_cast<pid_t>(syscall(SYS_gettid));
    result = r->Commit();
    done = true;
  });
  // Waits until the commit blocks in flock, or ends (which it must not while the lock is held).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string call;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    std::ifstream("/proc/self/task/" + std::to_string(thread.load()) + "/syscall") >> call;
    if (thread != 0 && call == std::to_string(SYS_flock)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(done);
  EXPECT_EQ(Read("out"), kOld);
  flock(other, LOCK_UN);
  commit.join();
  close(other);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(Read("second"), kNew);
}

// A temporary file that cannot be removed after a success is named with the reason.
TEST_F(ReplaceTest, TemporaryFileThatCannotBeRemovedIsNamedWithItsReason) {
  const std::string output = HardLinked(dir_.string());
  auto r = Prepared(output, kNew, At(TStep::kRemoveTemporary, 1, [] { return EROFS; }));
  ASSERT_TRUE(r);
  const TReplacement::TResult result = r->Commit();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.leftoverError, EROFS);
  EXPECT_EQ(ReadAt(result.leftover), kNew);
  EXPECT_EQ(Read("out"), kNew);
}

}  // namespace
