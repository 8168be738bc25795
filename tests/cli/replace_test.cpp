// SPDX-License-Identifier: MIT
// How tarnwick-convert replaces its output and reads its input at the edges of the file system:
// system calls that fail late (injected with strace), what a replaced file keeps (owner, group, mode,
// attributes, ACLs, hard links; as root, with a user the test creates), an input that changes while
// it is read, a file of /proc, names that are not UTF-8 or are very long, link loops and protected
// links, and signals where the file system has no unnamed temporary files.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_support.h"

namespace {

using namespace tarnwick::testing;

constexpr char kOld[] = "old content";
constexpr char kManText[] = "TWFu\r\n";  // "Man" as the program writes it

bool Have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct stat Stat(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// A user and a group of the test's own, made when the tests run as root; null otherwise.
struct TestUser {
  uid_t uid;
  gid_t gid;     // its own group
  gid_t shared;  // a second group it belongs to
};

const TestUser* User() {
  static const TestUser* user = [] () -> const TestUser* {
    if (geteuid() != 0) return nullptr;
    // Whether they could be made shows below, in whether they exist.
    (void)!std::system("getent group tarnwick-test >/dev/null || groupadd tarnwick-test >/dev/null 2>&1");
    (void)!std::system("getent group tarnwick-shared >/dev/null || groupadd tarnwick-shared >/dev/null 2>&1");
    (void)!std::system("id tarnwick-test >/dev/null 2>&1 || useradd -M -N -g tarnwick-test -G "
                       "tarnwick-shared -s /usr/sbin/nologin tarnwick-test >/dev/null 2>&1");
    const passwd* pw = getpwnam("tarnwick-test");
    const group* shared = getgrnam("tarnwick-shared");
    if (pw == nullptr || shared == nullptr) return nullptr;
    return new TestUser{pw->pw_uid, pw->pw_gid, shared->gr_gid};
  }();
  return user;
}

class ReplaceTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Other users may enter (mkdtemp makes the folder private).
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    WriteFile(work_ / "in.bin", "Man");
  }

  SpawnOptions AsUser() const {
    const TestUser* u = User();
    SpawnOptions o;
    o.asUser = true;
    o.uid = u->uid;
    o.gid = u->gid;
    o.groups = {u->gid, u->shared};
    return o;
  }

  // Under strace; `what` is its -e argument. (The leak checker of a sanitizer build cannot work
  // under a tracer, and would fail the run.)
  static SpawnOptions Strace(const std::vector<std::string>& what, const std::string& log = "/dev/null") {
    SpawnOptions o;
    o.prefix = {"strace", "-f", "-o", log};
    for (const auto& w : what) {
      o.prefix.push_back("-e");
      o.prefix.push_back(w);
    }
    o.env = {"ASAN_OPTIONS=detect_leaks=0"};
    return o;
  }
};

// Which call of `syscall` comes first after the first call that holds `marker` (and holds `holding`
// too), counted among the calls of `syscall` of the thread that made the marked one, in a trace of
// the same run (strace counts the calls of each thread apart, and a sanitizer's runtime closes files
// on other threads).
int CallAfter(const fs::path& log, const std::string& syscall, const std::string& marker,
              const std::string& holding = "") {
  std::ifstream trace(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(trace, line);) lines.push_back(line);
  const auto thread = [](const std::string& line) { return line.substr(0, line.find(' ')); };
  std::string marking;
  for (const auto& line : lines) {
    if (marking.empty() && line.find(marker) != std::string::npos) marking = thread(line);
  }
  int calls = 0;
  bool marked = false;
  for (const auto& line : lines) {
    if (thread(line) != marking) continue;
    if (line.find(" " + syscall + "(") != std::string::npos) {
      ++calls;
      if (marked && line.find(holding) != std::string::npos) return calls;
    }
    if (line.find(marker) != std::string::npos) marked = true;
  }
  return -1;
}

enum class Output { kNone, kFile, kHardLinked, kDanglingLink };

struct InjectCase {
  const char* name;
  Output output;
  std::vector<std::string> inject;  // strace -e inject=... arguments
  const char* says;                 // what the message's first sentence says, without its "."
  const char* then;                  // and what it says of the output after the path
  bool replaced;                     // the output shows the new content
  bool large = false;                // an input whose output the copy writes in more than one piece
};

// A late failure at each step of each way ends in exit status 1 and a message that names the step
// and says truly what the output holds: unchanged (or still absent, or a link still to nothing) and
// no temporary file; replaced but not durable; or incomplete, with the whole output kept in a file
// that the message names. A copy never cuts the file before the new content is in.
TEST_F(ReplaceTest, FailureOfAnyLateStepIsReportedTruly) {
  if (!Have("strace")) GTEST_SKIP() << "strace is not installed";
  const fs::path log = root_ / "trace";
  WriteFile(work_ / "out.txt", kOld);
  ASSERT_EQ(Run({"encode", "./in.bin", "./out.txt"}, Strace({"trace=close,fcntl"}, log.string())).status, 0);
  const int closeTemporary = CallAfter(log, "close", "F_DUPFD_CLOEXEC");
  fs::create_hard_link(work_ / "out.txt", work_ / "second");
  WriteFile(work_ / "out.txt", kOld);  // longer than the output, so that the copy cuts it
  ASSERT_EQ(Run({"encode", "./in.bin", "./out.txt"}, Strace({"trace=close,ftruncate"}, log.string())).status, 0);
  const int closeOutput = CallAfter(log, "close", "ftruncate(");
  WriteFile(work_ / "out.txt", kOld);
  ASSERT_EQ(Run({"encode", "./in.bin", "./out.txt"}, Strace({"trace=newfstatat,ftruncate"}, log.string())).status, 0);
  const int checkAfterCopy = CallAfter(log, "newfstatat", "ftruncate(", "\"./out.txt\"");
  ASSERT_GT(closeTemporary, 0);
  ASSERT_GT(closeOutput, 0);
  ASSERT_GT(checkAfterCopy, 0);
  fs::remove(log);

  const char* unchanged = "The output file \"./out.txt\" was not changed.\n";
  const char* incomplete = "The output file \"./out.txt\" is incomplete; the whole output is in \"./.tarnwick-";
  const InjectCase cases[] = {
      {"exchange: sync of the data",
       Output::kFile,
       {"fsync:error=EIO:when=1"},
       "Cannot sync the temporary file: Input/output error",
       unchanged,
       false},
      {"exchange: close",
       Output::kFile,
       {"close:error=EIO:when=" + std::to_string(closeTemporary)},
       "Cannot close the temporary file: Input/output error",
       unchanged,
       false},
      {"exchange: naming",
       Output::kFile,
       {"linkat:error=EIO"},
       "Cannot name the temporary file: Input/output error",
       unchanged,
       false},
      {"exchange: the exchange",
       Output::kFile,
       {"renameat2:error=EIO"},
       "Cannot put the output in place: Input/output error",
       unchanged,
       false},
      {"exchange: sync of the folder",
       Output::kFile,
       {"fsync:error=EIO:when=2"},
       "Cannot sync the output's folder: Input/output error",
       unchanged,
       false},
      {"new file: sync of the data",
       Output::kNone,
       {"fsync:error=EIO:when=1"},
       "Cannot sync the temporary file: Input/output error",
       unchanged,
       false},
      {"new file: the link into place",
       Output::kNone,
       {"linkat:error=EIO"},
       "Cannot put the output in place: Input/output error",
       unchanged,
       false},
      {"new file: sync of the folder",
       Output::kNone,
       {"fsync:error=EIO:when=2"},
       "Cannot sync the output's folder: Input/output error",
       unchanged,
       false},
      {"no exchange here: sync of the folder after the rename",
       Output::kFile,
       {"renameat2:error=EINVAL", "fsync:error=EIO:when=2"},
       "Cannot sync the output's folder: Input/output error",
       "The output file \"./out.txt\" was replaced, but the change may not survive a crash.\n",
       true},
      {"copy: sync of the folder of the whole output",
       Output::kHardLinked,
       {"fsync:error=EIO:when=2"},
       "Cannot sync the temporary file's folder: Input/output error",
       unchanged,
       false},
      {"copy: no space to reserve",
       Output::kHardLinked,
       {"fallocate:error=ENOSPC"},
       "Cannot reserve space for the output: No space left on device",
       unchanged,
       false},
      {"copy: the first write",
       Output::kHardLinked,
       {"pwrite64:error=ENOSPC"},
       "Cannot copy into the output file: No space left on device",
       unchanged,
       false},
      {"copy: sync of the file",
       Output::kHardLinked,
       {"fsync:error=EIO:when=3"},
       "Cannot sync the output file: Input/output error",
       incomplete,
       true},
      {"copy: the check after the copy",
       Output::kHardLinked,
       {"newfstatat:error=EIO:when=" + std::to_string(checkAfterCopy)},
       "Cannot check where the output path leads: Input/output error",
       "The file that \"./out.txt\" named holds the whole output, but the path may no longer lead "
       "to it; the whole output is also in \"./.tarnwick-",
       true},
      {"copy: close of the file",
       Output::kHardLinked,
       {"close:error=EIO:when=" + std::to_string(closeOutput)},
       "Cannot close the output file: Input/output error",
       incomplete,
       true},
      {"link to nothing: the write into the file it names",
       Output::kDanglingLink,
       {"pwrite64:error=ENOSPC"},
       "Cannot copy into the output file: No space left on device",
       unchanged,
       false},
      {"copy: the second write",
       Output::kHardLinked,
       {"pwrite64:error=ENOSPC:when=2"},
       "Cannot copy into the output file: No space left on device",
       incomplete,
       false,
       true},
      {"link to nothing: the second write",
       Output::kDanglingLink,
       {"pwrite64:error=ENOSPC:when=2"},
       "Cannot copy into the output file: No space left on device",
       incomplete,
       false,
       true},
      {"link to nothing: the sync of the whole output's folder",
       Output::kDanglingLink,
       {"fsync:error=EIO:when=2"},
       "Cannot sync the temporary file's folder: Input/output error",
       unchanged,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work_);
    fs::create_directory(work_);
    WriteFile(work_ / "in.bin", "Man");
    std::string whole = kManText;  // what the whole output is
    if (c.large) {
      fs::resize_file(work_ / "in.bin", 1 << 20);
      ASSERT_EQ(Run({"encode", "./in.bin", "./whole.txt"}).status, 0);
      whole = ReadFile(work_ / "whole.txt");
      fs::remove(work_ / "whole.txt");
    }
    std::string entries = "in.bin";
    switch (c.output) {
      case Output::kNone: break;
      case Output::kFile:
        WriteFile(work_ / "out.txt", kOld);
        entries += " out.txt";
        break;
      case Output::kHardLinked:
        WriteFile(work_ / "out.txt", kOld);
        fs::create_hard_link(work_ / "out.txt", work_ / "second");
        entries += " out.txt second";
        break;
      case Output::kDanglingLink:
        fs::create_symlink("target", work_ / "out.txt");
        entries += " out.txt";
        break;
    }
    std::vector<std::string> inject;
    for (const auto& i : c.inject) inject.push_back("inject=" + i);
    const Result r = Run({"encode", "./in.bin", "./out.txt"}, Strace(inject));
    EXPECT_EQ(r.status, 1);
    const std::string start = std::string("tarnwick-convert: ") + c.says + ". " + c.then;
    EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (c.output == Output::kDanglingLink) {
      // From the first byte on, the file the link names stays: it is named as incomplete.
      EXPECT_TRUE(fs::is_symlink(work_ / "out.txt"));
      EXPECT_EQ(fs::exists(work_ / "target"), c.then == incomplete);
      if (c.then == incomplete) entries += " target";
    } else {
      const std::string before = c.output == Output::kNone ? "<missing>" : kOld;
      if (c.large && !c.replaced) {
        // Cut short after its first piece: the file shows that much of the new content.
        EXPECT_TRUE(ReadFile(work_ / "out.txt").substr(0, 1 << 20) == whole.substr(0, 1 << 20));
      } else {
        EXPECT_EQ(ReadFile(work_ / "out.txt"), c.replaced ? whole : before);
      }
      if (c.output == Output::kHardLinked) {
        EXPECT_EQ(ReadFile(work_ / "second"), ReadFile(work_ / "out.txt"));
      }
    }
    if (std::string(c.then).find("\"./.tarnwick-") != std::string::npos) {
      const std::size_t from = r.err.find("\"./.tarnwick-") + 3;
      const std::string kept = r.err.substr(from, r.err.find('"', from) - from);
      EXPECT_TRUE(ReadFile(work_ / kept) == whole) << kept;  // not shown: it may be 1 MiB
      fs::remove(work_ / kept);
    }
    EXPECT_EQ(Entries(), entries);
  }
}

// A name the temporary file could not get is forgotten by the signal handler at once: a signal that
// comes after the failure (here as its message is written) removes nothing, not even an attempt.
TEST_F(ReplaceTest, SignalAfterTheTemporaryFileCouldNotBeNamedRemovesNothing) {
  if (!Have("strace")) GTEST_SKIP() << "strace is not installed";
  WriteFile(work_ / "out.txt", kOld);
  fs::create_hard_link(work_ / "out.txt", work_ / "second");  // the copy way names its whole output
  const fs::path log = root_ / "trace";
  const std::vector<std::string> args = {"encode", "./in.bin", "./out.txt"};
  // Which write is the message's, once the link failed (a sanitizer's runtime writes too).
  ASSERT_EQ(
      Run(args, Strace({"trace=linkat,write", "inject=linkat:error=EIO"}, log.string())).status, 1);
  const int message = CallAfter(log, "write", "linkat(", "write(2, ");
  ASSERT_GT(message, 0);
  const Result r = Run(args, Strace({"trace=linkat,unlinkat,write", "inject=linkat:error=EIO",
                                     "inject=write:signal=SIGTERM:when=" + std::to_string(message)},
                                    log.string()));
  EXPECT_EQ(r.signal, SIGTERM) << r.err;
  const std::string trace = ReadFile(log);
  EXPECT_NE(trace.find("linkat("), std::string::npos) << trace;
  EXPECT_EQ(trace.find("unlinkat("), std::string::npos) << trace;
  EXPECT_EQ(ReadFile(work_ / "out.txt"), kOld);
  EXPECT_EQ(Entries(), "in.bin out.txt second");
}

// A signal during the copy into the file waits until the file holds the whole output and is synced,
// then takes its course: every name shows the whole new content and no temporary file stays. Only
// SIGKILL cuts the copy short, and then the whole output stays in the named temporary file.
TEST_F(ReplaceTest, SignalDuringTheCopyWaitsUntilTheFileIsWhole) {
  if (!Have("strace")) GTEST_SKIP() << "strace is not installed";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(signal);
    fs::remove_all(work_);
    fs::create_directory(work_);
    WriteFile(work_ / "in.bin", "Man");
    WriteFile(work_ / "out.txt", kOld);
    fs::create_hard_link(work_ / "out.txt", work_ / "second");
    // The signal comes at the entry of the first write into the file, from strace: inside the copy
    // whatever the load, with no waiting.
    const pid_t tracer =
        Spawn({"encode", "./in.bin", "./out.txt"},
              Strace({"inject=pwrite64:signal=" + std::to_string(signal) + ":when=1"}));
    const Result r = Wait(tracer);
    EXPECT_EQ(r.signal, signal) << r.err;
    if (signal == SIGKILL) {
      EXPECT_EQ(ReadFile(work_ / "out.txt"), kOld);
      const std::string entries = Entries();
      const std::size_t at = entries.find(".tarnwick-");
      ASSERT_NE(at, std::string::npos) << entries;
      EXPECT_EQ(ReadFile(work_ / entries.substr(at, entries.find(' ', at) - at)), kManText);
    } else {
      EXPECT_EQ(ReadFile(work_ / "out.txt"), kManText);
      EXPECT_EQ(ReadFile(work_ / "second"), kManText);
      EXPECT_EQ(Entries(), "in.bin out.txt second");
    }
  }
}

struct KeepCase {
  const char* name;
  mode_t mode;
  bool userOwns;      // else root owns it
  bool sharedGroup;   // the group is tarnwick-shared
  bool runAsUser;     // else root runs the conversion
  bool folderOpen;    // the folder can be written by the user
};

// The owner, group and exact mode bits of a replaced file stay, whoever replaces it, and whether it
// is renamed over or rewritten in place.
TEST_F(ReplaceTest, ReplacedFileKeepsOwnerGroupAndModeBits) {
  const TestUser* u = User();
  if (u == nullptr) GTEST_SKIP() << "needs root, to make a user of its own";
  const KeepCase cases[] = {
      {"root replaces a user's private file", 0600, true, false, false, true},
      {"read-only for everyone", 0444, false, false, false, true},
      {"no bits at all", 0000, false, false, false, true},
      {"sticky, world-writable", 01777, false, false, false, true},
      {"set-user-id and set-group-id", 06750, true, true, false, true},
      {"a member of the group replaces a shared file", 0660, false, true, true, true},
      {"the user's file in a folder the user cannot write", 0644, true, false, true, false},
      {"the user's set-user-id file, copied into (writing clears the bit)", 04755, true, false, true, false},
      {"the user's set-group-id file, copied into", 02755, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = work_ / "f";
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_EQ(chmod(folder.c_str(), c.folderOpen ? 01777 : 0755), 0);
    ASSERT_EQ(chmod(work_.c_str(), 0755), 0);
    WriteFile(work_ / "in.bin", "Man");
    const fs::path out = folder / "out.txt";
    WriteFile(out, kOld);
    const uid_t owner = c.userOwns ? u->uid : 0;
    const gid_t group = c.sharedGroup ? u->shared : (c.userOwns ? u->gid : 0);
    ASSERT_EQ(chown(out.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
    const fs::path tmp = root_ / "tmp";
    fs::create_directory(tmp);
    ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
    SpawnOptions o = c.runAsUser ? AsUser() : SpawnOptions{};
    o.env = {"TMPDIR=" + tmp.string()};
    const Result r = Run({"encode", "./in.bin", "./f/out.txt"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out), kManText);
    const struct stat st = Stat(out);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(Entries("f"), "out.txt");
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}

// Extended attributes and ACLs stay, and every hard link shows the new content.
TEST_F(ReplaceTest, ReplacedFileKeepsAttributesAclsAndHardLinks) {
  const TestUser* u = User();
  if (u == nullptr) GTEST_SKIP() << "needs root, to make a user of its own";
  const fs::path out = work_ / "out.txt";
  WriteFile(out, kOld);
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  if (setxattr(out.c_str(), "user.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no extended attributes here";
  // An access ACL that also lets the test user read and write: user::rw- user:test:rw- group::r--
  // mask::rw- other::---, in the kernel's format (version 2, then tag, permissions, id).
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const std::uint32_t header = 2;
  const Entry acl[] = {{0x01, 6, ~0U}, {0x02, 6, u->uid}, {0x04, 4, ~0U}, {0x10, 6, ~0U}, {0x20, 0, ~0U}};
  std::string value(reinterpret_cast<const char*>(&header), 4);
  value.append(reinterpret_cast<const char*>(acl), sizeof acl);
  ASSERT_EQ(setxattr(out.c_str(), "system.posix_acl_access", value.data(), value.size(), 0), 0);
  const mode_t mode = Stat(out).st_mode & 07777;  // the group bits show the ACL's mask now

  // Capabilities: cap_net_raw in the permitted and effective sets (revision 2). Any write clears them.
  const std::uint32_t caps[] = {0x02000001, 1U << 13, 0, 0, 0};
  const std::string capability(reinterpret_cast<const char*>(caps), sizeof caps);

  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "with another hard link" : "one name");
    if (linked) fs::create_hard_link(out, work_ / "second.txt");
    ASSERT_EQ(setxattr(out.c_str(), "security.capability", capability.data(), capability.size(), 0), 0);
    const Result r = Run({"encode", "./in.bin", "./out.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out), kManText);
    char note[16] = {};
    EXPECT_EQ(getxattr(out.c_str(), "user.note", note, sizeof note), 4);
    EXPECT_EQ(std::string(note), "kept");
    std::string now(value.size() + 16, '\0');
    const ssize_t got = getxattr(out.c_str(), "system.posix_acl_access", now.data(), now.size());
    EXPECT_EQ(now.substr(0, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), value);
    std::string kept(64, '\0');
    const ssize_t length = getxattr(out.c_str(), "security.capability", kept.data(), kept.size());
    EXPECT_EQ(kept.substr(0, static_cast<std::size_t>(std::max<ssize_t>(length, 0))), capability);
    EXPECT_EQ(Stat(out).st_mode & 07777, mode);
    if (linked) {
      EXPECT_EQ(ReadFile(work_ / "second.txt"), kManText);
      EXPECT_EQ(Stat(out).st_nlink, 2U);
    }
    WriteFile(out, kOld);
  }
}

// A set-group-id file of root's, shared with a group that the writer is in: the writer cannot give a
// new file root as owner, and copying in would clear the bit that only root can put back. It is
// refused before anything changes, with the step that says why.
TEST_F(ReplaceTest, SetIdBitsThatCannotBeKeptRefuseTheConversion) {
  const TestUser* u = User();
  if (u == nullptr) GTEST_SKIP() << "needs root, to make a user of its own";
  ASSERT_EQ(chmod(work_.c_str(), 01777), 0);
  const fs::path out = work_ / "shared";
  WriteFile(out, kOld);
  ASSERT_EQ(chown(out.c_str(), 0, u->shared), 0);
  ASSERT_EQ(chmod(out.c_str(), 02770), 0);
  const Result r = Run({"encode", "./in.bin", "./shared"}, AsUser());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "tarnwick-convert: Cannot keep the file's set-id bits and capabilities: Operation not "
            "permitted. The output file \"./shared\" was not changed.\n");
  EXPECT_EQ(ReadFile(out), kOld);
  EXPECT_EQ(Stat(out).st_mode & 07777, 02770U);
  EXPECT_EQ(Entries(), "in.bin shared");
}

// A set-group-id folder gives a new file its group, and the kernel silently drops the
// set-group-id bit that a writer outside that group sets on it: the new file is checked after its
// mode is set, and one that lost the bit never takes the old file's place (the copy way cannot put
// it back either, so the conversion is refused before anything changed).
TEST_F(ReplaceTest, SetGroupIdBitThatANewFileLosesIsNeverLost) {
  const TestUser* u = User();
  if (u == nullptr) GTEST_SKIP() << "needs root, to make a user of its own";
  const fs::path folder = work_ / "setgid";
  fs::create_directory(folder);
  ASSERT_EQ(chmod(folder.c_str(), 02777), 0);  // root's group, which the user is not in
  const fs::path out = folder / "out";
  WriteFile(out, kOld);
  ASSERT_EQ(chown(out.c_str(), u->uid, 0), 0);
  ASSERT_EQ(chmod(out.c_str(), 02755), 0);
  const Result r = Run({"encode", "./in.bin", "./setgid/out"}, AsUser());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarnwick-convert: Cannot keep the file's set-id bits and capabilities: "
                   "Operation not permitted. The output file \"./setgid/out\" was not changed.\n");
  EXPECT_EQ(Stat(out).st_mode & 07777, 02755U);
  EXPECT_EQ(ReadFile(out), kOld);
  EXPECT_EQ(Entries("setgid"), "out");
}

// Folders that are odd in other ways: one that can be searched and written but not read (its entries
// are made durable with syncfs); a temporary folder that is full is named as such; a name with a line
// feed or an escape byte is shown escaped, on one line.
TEST_F(ReplaceTest, OddFoldersAndNamesAreHandledAndShownTruly) {
  if (!Have("strace")) GTEST_SKIP() << "strace is not installed";
  const TestUser* u = User();
  if (u == nullptr) GTEST_SKIP() << "needs root, to make a user of its own";
  ASSERT_EQ(chmod(work_.c_str(), 0755), 0);
  fs::create_directory(work_ / "blind");
  ASSERT_EQ(chown((work_ / "blind").c_str(), u->uid, u->gid), 0);
  ASSERT_EQ(chmod((work_ / "blind").c_str(), 0333), 0);
  fs::create_directory(root_ / "logs");
  ASSERT_EQ(chmod((root_ / "logs").c_str(), 01777), 0);
  const fs::path log = root_ / "logs" / "trace";
  SpawnOptions o = AsUser();
  o.prefix = {"strace", "-f", "-o", log.string(), "-e", "trace=fsync,syncfs"};
  o.env = {"ASAN_OPTIONS=detect_leaks=0"};
  const Result blind = Run({"encode", "./in.bin", "./blind/out.txt"}, o);
  EXPECT_EQ(blind.status, 0) << blind.err;
  EXPECT_NE(ReadFile(log).find("syncfs("), std::string::npos) << ReadFile(log);
  ASSERT_EQ(chmod((work_ / "blind").c_str(), 0755), 0);
  EXPECT_EQ(ReadFile(work_ / "blind" / "out.txt"), kManText);

  // The user's file in root's folder: the whole output is made in $TMPDIR, which is full.
  fs::create_directory(work_ / "closed");
  WriteFile(work_ / "closed" / "out.txt", kOld);
  ASSERT_EQ(chown((work_ / "closed" / "out.txt").c_str(), u->uid, u->gid), 0);
  const fs::path tmp = root_ / "tmp";
  fs::create_directory(tmp);
  ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
  // The first write of each thread fails: a sanitizer's runtime writes on a thread of its own and
  // stops at that, so this part needs a build without one.
#if !defined(__SANITIZE_ADDRESS__)
  SpawnOptions full = AsUser();
  full.prefix = {"strace", "-f", "-o", "/dev/null", "-e", "inject=write:error=ENOSPC:when=1"};
  full.env = {"TMPDIR=" + tmp.string()};
  const Result r = Run({"encode", "./in.bin", "./closed/out.txt"}, full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarnwick-convert: Error writing to stream: No space left on device (in the temporary folder \"" +
                       tmp.string() + "\"). The output file \"./closed/out.txt\" was not changed.\n");
  EXPECT_EQ(ReadFile(work_ / "closed" / "out.txt"), kOld);
  EXPECT_TRUE(fs::is_empty(tmp));
#endif

  const Result odd = Run({"encode", "./in.bin", "./no\nsuch\033[31m/out.txt"});
  EXPECT_EQ(odd.status, 1);
  EXPECT_EQ(
      odd.err,
      "tarnwick-convert: Cannot create the output file \"./no\\nsuch\\033[31m/out.txt\": No such "
      "file or directory. The output file \"./no\\nsuch\\033[31m/out.txt\" was not changed.\n");
}

// As the output grows, the write-back of the temporary file is started every 8 MiB, range after
// range from its start, on the descriptor that the commit then syncs; standard output is never
// asked. The request is only a request: when it fails, the conversion still succeeds, as the commit's
// sync checks that the bytes are on the disk.
TEST_F(ReplaceTest, WriteBackStartsAsTheOutputGrowsAndIsOnlyARequest) {
  if (!Have("strace")) GTEST_SKIP() << "strace is not installed";
  const std::string data = RandomBytes(12 << 20, 12);  // a text of about 17.3 MiB
  WriteFile(work_ / "big.bin", data);
  const fs::path log = root_ / "trace";
  ASSERT_EQ(Run({"encode", "./big.bin", "./big.txt"}, Strace({"trace=sync_file_range,fsync"}, log.string())).status, 0);
  const std::string trace = ReadFile(log);
  std::int64_t next = 0;
  std::string fd;
  int starts = 0;
  for (std::size_t at = trace.find("sync_file_range("); at != std::string::npos;
       at = trace.find("sync_file_range(", at + 1)) {
    const std::string call = trace.substr(at, trace.find('\n', at) - at);
    const std::string thisFd = call.substr(16, call.find(',') - 16);
    long long offset = -1;
    long long length = -1;
    ASSERT_EQ(std::sscanf(call.c_str() + call.find(',') + 1, " %lld, %lld, SYNC_FILE_RANGE_WRITE)", &offset, &length), 2)
        << call;
    EXPECT_EQ(offset, next) << call;
    EXPECT_GE(length, 8 << 20) << call;
    EXPECT_TRUE(fd.empty() || fd == thisFd) << call;
    fd = thisFd;
    next = offset + length;
    ++starts;
  }
  EXPECT_EQ(starts, 2) << trace;
  EXPECT_NE(trace.find("fsync(" + fd + ")"), std::string::npos) << trace;
  const std::string text = ReadFile(work_ / "big.txt");
  EXPECT_LE(next, static_cast<std::int64_t>(text.size()));

  fs::remove(work_ / "big.txt");
  const Result failing = Run({"encode", "./big.bin", "./big.txt"}, Strace({"inject=sync_file_range:error=EIO"}));
  EXPECT_EQ(failing.status, 0) << failing.err;
  EXPECT_TRUE(ReadFile(work_ / "big.txt") == text);

  const Result direct = Run({"encode", "./big.bin", "-"}, Strace({"trace=sync_file_range"}, log.string()));
  EXPECT_EQ(direct.status, 0);
  EXPECT_TRUE(direct.out == text);
  EXPECT_EQ(ReadFile(log).find("sync_file_range("), std::string::npos);
}

struct ChangeCase {
  const char* name;
  void (*change)(const fs::path& input);
};

// An input that shrinks, grows or is rewritten while it is read fails the conversion with a message
// that says so, and the output stays as it was.
TEST_F(ReplaceTest, InputThatChangesWhileItIsReadFails) {
  const fs::path big = work_ / "big.bin";
  const ChangeCase cases[] = {
      {"shrinks", [](const fs::path& p) { fs::resize_file(p, 1 << 20); }},
      {"grows", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) + 1); }},
      {"is rewritten", [](const fs::path& p) {
         const int fd = open(p.c_str(), O_WRONLY);
         (void)!pwrite(fd, "x", 1, 0);
         close(fd);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream f(big, std::ios::binary | std::ios::trunc);
    }
    fs::resize_file(big, 1LL << 30);  // sparse: quick to read, long to encode
    WriteFile(work_ / "out.txt", kOld);
    const pid_t pid = Spawn({"encode", "./big.bin", "./out.txt"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    long long read = 0;
    while ((read = IoCount(pid, "rchar")) >= 0 && read < (64LL << 20) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    kill(pid, SIGSTOP);
    c.change(big);
    kill(pid, SIGCONT);
    const Result r = Wait(pid);
    if (r.status == 0) GTEST_SKIP() << "the conversion ended before the input could be changed";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("tarnwick-convert: Error reading from stream: the file changed while it was read. ", 0), 0U)
        << r.err;
    EXPECT_EQ(ReadFile(work_ / "out.txt"), kOld);
    EXPECT_EQ(Entries(), "big.bin in.bin out.txt");
  }
}

// Files of /proc report size 0 and are read to their end all the same.
TEST_F(ReplaceTest, FileThatReportsSizeZeroIsReadToItsEnd) {
  ASSERT_EQ(Run({"encode", "/proc/self/status", "./status.txt"}).status, 0);
  const Result r = Run({"decode", "./status.txt", "./status"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(work_ / "status").rfind("Name:\t", 0), 0U);
}

struct ThreadCase {
  const char* name;
  const char* feed;  // what the shell puts before the traced program (a pipe into it)
  const char* input;
  bool thread;  // a second thread reads ahead
};

// A file whose size says nothing, an empty one or one of /proc, is read by the converting thread
// itself; an input whose end is not known (a pipe) is read ahead on a second thread, where there is
// a second CPU.
TEST_F(ReplaceTest, OnlyAnInputOfUnknownEndStartsTheReadAheadThread) {
  if (!Have("strace")) GTEST_SKIP() << "strace is not installed";
  WriteFile(work_ / "empty", "");
  const bool cpus = std::thread::hardware_concurrency() > 1;
  const ThreadCase cases[] = {
      {"an empty file", "", "./empty", false},
      {"a file of /proc", "", "/proc/self/stat", false},
      {"a pipe", "printf Man |", "-", cpus},
  };
  const fs::path log = root_ / "trace";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpawnOptions o;
    o.prefix = {"bash", "-c",
                std::string(c.feed) + " strace -f -o " + log.string() +
                    " -e trace=clone,clone3 -- \"$0\" \"$@\""};
    o.env = {"ASAN_OPTIONS=detect_leaks=0"};
    ASSERT_EQ(Run({"encode", c.input, "./out.txt"}, o).status, 0);
    EXPECT_EQ(ReadFile(log).find("clone") != std::string::npos, c.thread) << ReadFile(log);
  }
}

// A name is its bytes: a byte 0xFF (no UTF-8) is read and written as it is, never taken for the name
// beside it that holds U+FFFD, in a UTF-8 locale and in the C locale; and a name of 255 bytes, the
// longest there is, is replaced like any other.
TEST_F(ReplaceTest, NamesAreBytesOfAnyLength) {
  const std::string ff = "\xff";
  const std::string fffd = "\xef\xbf\xbd";
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    WriteFile(work_ / ("a" + ff), "ff");
    WriteFile(work_ / ("a" + fffd), "fffd");
    WriteFile(work_ / ("t" + fffd), kOld);
    SpawnOptions o = SpawnOptions::Locale(locale);
    ASSERT_EQ(Run({"encode", "./a" + ff, "./t" + ff}, o).status, 0);
    ASSERT_EQ(Run({"decode", "./t" + ff, "./a" + ff}, o).status, 0);
    EXPECT_EQ(ReadFile(work_ / ("a" + ff)), "ff");
    EXPECT_EQ(ReadFile(work_ / ("a" + fffd)), "fffd");
    EXPECT_EQ(ReadFile(work_ / ("t" + fffd)), kOld);
    EXPECT_EQ(Entries(), "a" + fffd + " a" + ff + " in.bin t" + fffd + " t" + ff);
    fs::remove(work_ / ("t" + ff));
  }
  const std::string longest(255, 'n');
  WriteFile(work_ / longest, kOld);
  const Result r = Run({"encode", "./in.bin", "./" + longest});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(work_ / longest), kManText);
}

// Links are followed by the kernel: a loop is refused with the system's reason and stays a link; so
// is a link in a sticky world-writable folder that fs.protected_symlinks forbids to follow.
TEST_F(ReplaceTest, LinkLoopIsRefused) {
  fs::create_symlink("loop", work_ / "loop");
  const Result loop = Run({"encode", "./in.bin", "./loop"});
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(loop.err, "tarnwick-convert: Cannot create the output file \"./loop\": Too many levels "
                      "of symbolic links. The "
                      "output file \"./loop\" was not changed.\n");
  EXPECT_EQ(fs::read_symlink(work_ / "loop"), "loop");
}

// A name with a C1 control (U+009B, which terminals read as CSI) and a stray byte 0x9B is shown with
// both escaped, so that it cannot drive the terminal that shows the message.
TEST_F(ReplaceTest, NamesInMessagesShowC1ControlsAndStrayBytesEscaped) {
  const Result r = Run({"encode", "./in.bin", "./no\xc2\x9b" "31m\x9b" "2J/out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "tarnwick-convert: Cannot create the output file \"./no\\u009b31m\\x9b2J/out.txt\": No such "
      "file or directory. The output file \"./no\\u009b31m\\x9b2J/out.txt\" was not changed.\n");
}

struct FuseCase {
  const char* name;
  const char* make;   // makes the file system in the image "$1"
  const char* mount;  // mounts the image "$1" at "$2" through FUSE
};

// File systems through FUSE that lack what the usual ways need: FAT (fusefat) has no exchange, no
// rename that refuses to replace, no hard links and no unnamed temporary files; exFAT and NTFS lack
// some of these. A new output is still made, an existing one replaced, and nothing else stays.
TEST_F(ReplaceTest, FileSystemsWithoutExchangeOrLinksThroughFuse) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "no /dev/fuse here that this user may open";
  }
  const FuseCase cases[] = {
      {"FAT (fusefat)", "mkfs.fat \"$1\"", "fusefat -o rw+ \"$1\" \"$2\""},
      // exfat-fuse run as root wants a block device: a loop device over the image, detached at the end.
      {"exFAT (exfat-fuse)", "mkfs.exfat \"$1\"",
       "dev=$(losetup -f --show \"$1\") && echo $dev >\"$1.loop\" && mount.exfat-fuse $dev \"$2\""},
      {"NTFS (ntfs-3g)", "mkntfs -F -Q \"$1\"", "ntfs-3g \"$1\" \"$2\""},
  };
  const fs::path image = root_ / "image";
  const fs::path mnt = work_ / "mnt";
  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(mnt);
    WriteFile(image, "");
    fs::resize_file(image, 16 << 20);
    const std::string shell = "sh -c '" + std::string(c.make) + " >/dev/null 2>&1 && " + c.mount +
                              " >/dev/null 2>&1' sh " + image.string() + " " + mnt.string();
    fs::remove(image.string() + ".loop");
    // Its tools are not installed, or FUSE is not allowed here.
    if (std::system(shell.c_str()) != 0) continue;
    ++ran;
    const Result created = Run({"encode", "./in.bin", "./mnt/out.txt"});
    const std::string createdText = ReadFile(mnt / "out.txt");
    WriteFile(mnt / "old.txt", kOld);
    const Result replaced = Run({"encode", "./in.bin", "./mnt/old.txt"});
    const std::string replacedText = ReadFile(mnt / "old.txt");
    const Result decoded = Run({"decode", "./mnt/out.txt", "./mnt/out.bin"});
    const std::string decodedBytes = ReadFile(mnt / "out.bin");
    const std::string entries = Entries("mnt");
    (void)!std::system(("fusermount -u " + mnt.string() + " 2>/dev/null || umount " + mnt.string() +
                        "; [ ! -f " + image.string() + ".loop ] || losetup -d $(cat " +
                        image.string() + ".loop)")
                           .c_str());
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(createdText, kManText);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replacedText, kManText);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decodedBytes, "Man");
    EXPECT_EQ(entries, "old.txt out.bin out.txt");
    fs::remove_all(mnt);
  }
  if (ran == 0) {
    GTEST_SKIP() << "none of fusefat, exfat-fuse, ntfs-3g could mount here (scripts/install-deps)";
  }
}

struct DescriptorCase {
  const char* name;
  const char* redirect;  // the shell's redirection before it starts the program
  std::vector<std::string> args;
  int status;
  std::string err;
};

// What a path names is found before the program opens a file of its own, and compared by identity:
// a descriptor the caller did not have open is refused as a shell refuses it, in every spelling and
// through a link, never taken for the program's own input (which takes descriptor 3 here); one it
// has open gets the output, or gives the input. A closed standard descriptor given as "-" is
// refused too (else the output's folder, opened first, would be read as standard input).
TEST_F(ReplaceTest, DescriptorPathsNameTheCallersDescriptors) {
  WriteFile(work_ / "t.txt", kManText);
  fs::create_symlink("/dev/fd/3", work_ / "fd3");
  const auto closedOutput = [](const std::string& path) {
    return "tarnwick-convert: Cannot create the output file \"" + path +
           "\": Bad file descriptor. The output file \"" + path + "\" was not changed.\n";
  };
  std::vector<DescriptorCase> cases;
  for (const char* out : {"/dev/fd/3", "/proc/self/fd/3", "/dev//fd/3", "/dev/./fd/3", "//dev/fd/3",
                          "/proc/thread-self/fd/3", "/proc/self/./fd/3", "./fd3"}) {
    cases.push_back({out, "3>&-", {"encode", "./in.bin", out}, 1, closedOutput(out)});
  }
  cases.push_back({"decode into /dev//fd/3, closed",
                   "3>&-",
                   {"decode", "./t.txt", "/dev//fd/3"},
                   1,
                   closedOutput("/dev//fd/3")});
  cases.push_back({"encode from /dev/./fd/3, closed",
                   "3>&-",
                   {"encode", "/dev/./fd/3", "./out.txt"},
                   1,
                   "tarnwick-convert: Cannot open the input file \"/dev/./fd/3\": Bad file "
                   "descriptor. The output file \"./out.txt\" was not changed.\n"});
  cases.push_back({"encode from a closed standard input",
                   "0<&-",
                   {"encode", "-", "./out.txt"},
                   1,
                   "tarnwick-convert: Cannot open the input file \"standard input\": Bad file "
                   "descriptor. The output file \"./out.txt\" was not changed.\n"});
  cases.push_back({"encode into a closed standard output",
                   "1>&-",
                   {"encode", "./in.bin", "-"},
                   1,
                   "tarnwick-convert: Cannot open the output \"standard output\": Bad file "
                   "descriptor. Nothing was written to \"standard output\".\n"});
  cases.push_back({"encode into /dev//fd/3, open on held.txt",
                   "3<>held.txt",
                   {"encode", "./in.bin", "/dev//fd/3"},
                   0,
                   ""});
  cases.push_back({"encode into a link to /dev/fd/3, open on held.txt",
                   "3<>held.txt",
                   {"encode", "./in.bin", "./fd3"},
                   0,
                   ""});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(work_ / "held.txt", kOld);
    SpawnOptions o;
    // Every descriptor above 2 closed, as a shell leaves them, then the case's redirection.
    o.prefix = {"bash", "-c",
                std::string("for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ \"$fd\" -gt 2 ] && "
                            "eval \"exec $fd>&-\"; done; exec ") +
                    c.redirect + " \"$0\" \"$@\""};
    const Result r = Run(c.args, o);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile(work_ / "in.bin"), "Man");
    EXPECT_EQ(ReadFile(work_ / "t.txt"), kManText);
    EXPECT_EQ(ReadFile(work_ / "held.txt"), c.status == 0 ? kManText : kOld);
    EXPECT_EQ(Entries(), "fd3 held.txt in.bin t.txt");
  }
}

TEST_F(ReplaceTest, LinkThatTheKernelProtectsIsRefused) {
  if (ReadFile("/proc/sys/fs/protected_symlinks") != "1\n") {
    GTEST_SKIP() << "fs.protected_symlinks is not 1 here";
  }
  const TestUser* u = User();
  if (u == nullptr) GTEST_SKIP() << "needs root, to plant a link as another user";
  fs::create_directory(work_ / "sticky");
  ASSERT_EQ(chmod((work_ / "sticky").c_str(), 01777), 0);
  WriteFile(work_ / "victim", kOld);
  fs::create_symlink("../victim", work_ / "sticky" / "planted");
  ASSERT_EQ(lchown((work_ / "sticky" / "planted").c_str(), u->uid, u->gid), 0);
  const Result planted = Run({"encode", "./in.bin", "./sticky/planted"});
  EXPECT_EQ(planted.status, 1);
  EXPECT_NE(planted.err.find("Permission denied"), std::string::npos) << planted.err;
  EXPECT_EQ(ReadFile(work_ / "victim"), kOld);
  EXPECT_TRUE(fs::is_symlink(work_ / "sticky" / "planted"));
}

struct SharedFolderCase {
  const char* name;
  mode_t folderMode;
  bool linkOfTheUser;    // else root's, the follower's own
  bool folderOfTheUser;  // else root's
  bool followed;
};

// A link to nothing is followed to create the output only as fs.protected_symlinks lets the kernel
// follow it, whatever the setting: in a sticky folder that everyone may write, another user's link
// is refused, so that root never creates a file where that user points (here in a folder only root
// may write); the follower's own link, or one of the folder's owner, is followed.
TEST_F(ReplaceTest, LinkToNothingInASharedFolderIsFollowedOnlyAsTheKernelWould) {
  const TestUser* u = User();
  if (u == nullptr) GTEST_SKIP() << "needs root, to plant a link as another user";
  const SharedFolderCase cases[] = {
      {"another user's link in a sticky folder", 01777, true, false, false},
      {"the follower's own link in a sticky folder", 01777, false, false, true},
      {"the folder owner's link in its sticky folder", 01777, true, true, true},
      {"another user's link in a folder that is not sticky", 0777, true, false, true},
  };
  fs::create_directory(work_ / "private");
  ASSERT_EQ(chmod((work_ / "private").c_str(), 0700), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(work_ / "shared");
    ASSERT_EQ(chmod((work_ / "shared").c_str(), c.folderMode), 0);
    if (c.folderOfTheUser) {
      ASSERT_EQ(chown((work_ / "shared").c_str(), u->uid, u->gid), 0);
    }
    fs::create_symlink("../private/new", work_ / "shared" / "planted");
    if (c.linkOfTheUser) {
      ASSERT_EQ(lchown((work_ / "shared" / "planted").c_str(), u->uid, u->gid), 0);
    }
    const Result r = Run({"encode", "./in.bin", "./shared/planted"});
    EXPECT_EQ(r.status, c.followed ? 0 : 1) << r.err;
    if (!c.followed) {
      EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(work_ / "private" / "new"), c.followed ? kManText : "<missing>");
    EXPECT_TRUE(fs::is_symlink(work_ / "shared" / "planted"));
    EXPECT_EQ(Entries("private"), c.followed ? "new" : "");
    EXPECT_EQ(Entries("shared"), "planted");
    fs::remove_all(work_ / "shared");
    fs::remove(work_ / "private" / "new");
  }
}

// Where the file system has no unnamed temporary files, SIGTERM, SIGINT and SIGHUP remove the named
// one before the signal ends the program; the output stays as it was.
TEST_F(ReplaceTest, SignalsRemoveTheNamedTemporaryFile) {
  fs::resize_file(work_ / "in.bin", 1LL << 30);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    WriteFile(work_ / "out.txt", kOld);
    SpawnOptions o;
    // The sanitizers' runtime must come first among the libraries, unless told not to check.
    o.env = {std::string("LD_PRELOAD=") + TARNWICK_NO_TMPFILE_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0"};
    const pid_t pid = Spawn({"encode", "./in.bin", "./out.txt"}, o);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool named = false;
    while (!named && std::chrono::steady_clock::now() < deadline) {
      for (const auto& e : fs::directory_iterator(work_)) {
        named = named || e.path().filename().string().rfind(".tarnwick-", 0) == 0;
      }
      if (!named) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(named) << "no named temporary file appeared";
    kill(pid, signal);
    const Result r = Wait(pid);
    if (r.status == 0) GTEST_SKIP() << "the conversion ended before the signal";
    EXPECT_EQ(r.signal, signal) << r.err;
    EXPECT_EQ(ReadFile(work_ / "out.txt"), kOld);
    EXPECT_EQ(Entries(), "in.bin out.txt");
  }
}

}  // namespace
