// SPDX-License-Identifier: MIT
#include "replace_metadata.h"

#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tarnwick {
namespace {

// Inode flags that a user may set on a file of their own and that a replaced file keeps.
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_NOCOMP_FL | FS_NOCOW_FL | FS_JOURNAL_DATA_FL;

constexpr char kCapabilities[] = "security.capability";

// Whether the calling thread has the capability `cap` in its effective set.
bool HasCapability(int cap) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[cap / 32].effective & (1U << (cap % 32))) != 0;
}

// Whether the caller is in the group `group`, as its effective or a supplementary group.
bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

bool CopyFlags(int from, int to) {
  int old = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &old) != 0) {
    return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL;
  }
  old &= kKeptFlags;
  int now = 0;
  if (ioctl(to, FS_IOC_GETFLAGS, &now) != 0) return old == 0;
  if ((now & kKeptFlags) == old) return true;
  int want = (now & ~kKeptFlags) | old;
  return ioctl(to, FS_IOC_SETFLAGS, &want) == 0 && ioctl(to, FS_IOC_GETFLAGS, &now) == 0 &&
         (now & kKeptFlags) == old;
}

// The names of the extended attributes of `fd`; false when they cannot be listed. A file system
// without extended attributes has none.
bool AttributeNames(int fd, std::vector<std::string>* names) {
  names->clear();
  ssize_t size = flistxattr(fd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::vector<char> list(static_cast<std::size_t>(size));
  size = flistxattr(fd, list.data(), list.size());
  if (size < 0) return false;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size); at += names->back().size() + 1) {
    names->emplace_back(&list[at]);
  }
  return true;
}

// Gives `to` exactly the extended attributes of `from`: those of `from` copied, the others removed.
bool CopyAttributes(int from, int to) {
  std::vector<std::string> old;
  std::vector<std::string> now;
  if (!AttributeNames(from, &old) || !AttributeNames(to, &now)) return false;
  for (const auto& name : now) {
    const bool onlyNew = std::find(old.begin(), old.end(), name) == old.end();
    if (onlyNew && fremovexattr(to, name.c_str()) != 0) return false;
  }
  std::vector<char> value;
  for (const auto& name : old) {
    const ssize_t length = fgetxattr(from, name.c_str(), nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length));
    if (fgetxattr(from, name.c_str(), value.data(), value.size()) != length) return false;
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

}  // namespace

bool KeepMetadata(int from, const struct stat& old, int to) {
  // The flags first: setting them needs the caller to own the file, which a chown may end.
  if (!CopyFlags(from, to)) return false;
  struct stat now {};
  if (fstat(to, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(to, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // The attributes after the chown, which clears capabilities; the mode last, over the ACL's mask.
  if (!CopyAttributes(from, to)) return false;
  if (fstat(to, &now) != 0) return false;
  if ((now.st_mode & 07777) != (old.st_mode & 07777) && fchmod(to, old.st_mode & 07777) != 0) {
    return false;
  }
  // The kernel drops a set-group-id bit that the caller may not set: then it is not kept.
  return fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

int TClearedByWriting::Read(int fd, const struct stat& st) {
  mode_ = st.st_mode & 07777;
  owner_ = st.st_uid;
  group_ = st.st_gid;
  // A write by a caller without CAP_FSETID clears set-user-id, and set-group-id with group execute.
  setId_ = (st.st_mode & S_ISUID) != 0 || (st.st_mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP);
  capabilities_.clear();
  const ssize_t length = fgetxattr(fd, kCapabilities, nullptr, 0);
  if (length < 0) return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
  capabilities_.resize(static_cast<std::size_t>(length));
  if (fgetxattr(fd, kCapabilities, capabilities_.data(), capabilities_.size()) != length) {
    return errno ? errno : EIO;
  }
  return 0;
}

int TClearedByWriting::CheckRestorable(int fd) const {
  // Decided by the kernel's rules, never by trying: a chmod by a caller outside the file's group,
  // without CAP_FSETID, drops the set-group-id bit without an error, and would take it from the
  // file before anything else changed. A chmod at all needs the owner, or CAP_FOWNER.
  if (setId_) {
    if (owner_ != geteuid() && !HasCapability(CAP_FOWNER)) return EPERM;
    if ((mode_ & S_ISGID) != 0 && !InGroup(group_) && !HasCapability(CAP_FSETID)) return EPERM;
  }
  if (!capabilities_.empty() && fsetxattr(fd, kCapabilities, capabilities_.data(),
                                          capabilities_.size(), XATTR_REPLACE) != 0) {
    return errno;
  }
  return 0;
}

int TClearedByWriting::Restore(int fd) const {
  struct stat now {};
  if (fstat(fd, &now) != 0) return errno;
  if ((now.st_mode & 07777) != mode_ && fchmod(fd, mode_) != 0) return errno;
  if (!capabilities_.empty() &&
      fsetxattr(fd, kCapabilities, capabilities_.data(), capabilities_.size(), 0) != 0) {
    return errno;
  }
  return 0;
}

}  // namespace tarnwick
