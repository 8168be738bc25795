// SPDX-License-Identifier: MIT
// What a file has besides its content, and how a replacement keeps it: for a new file that takes the
// old one's place, everything the old one has; for a file that is copied into, the set-id bits and
// capabilities that writing clears.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tarnwick {

// Gives the file open at `to` what the file open at `from` (described by `old`) has: owner, group,
// the inode flags a user may set (chattr +s +u +c +S +d +A +m +C +j), exactly its extended attributes
// (ACLs and capabilities among them; others that `to` got on creation, such as an ACL inherited from
// the folder's default, removed) and its exact mode bits. False when any of it cannot be given (then
// `to` holds part of it).
bool KeepMetadata(int from, const struct stat& old, int to);

// The set-id bits and capabilities of a file that is about to be written into, which writing (and
// reserving space) clears: read before the first change, put back after the last.
class TClearedByWriting {
 public:
  // Reads them from the file open at `fd`, described by `st`. 0, or the error number.
  int Read(int fd, const struct stat& st);
  // Checks that they can be put back, without changing the file: the set-id bits by the kernel's
  // rules for a chmod, the capabilities by putting the same ones back. 0, or the error number
  // (EPERM when the kernel would drop a bit the caller may not set).
  int CheckRestorable(int fd) const;
  // Puts them back after the writing. 0, or the error number.
  int Restore(int fd) const;

 private:
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  bool setId_ = false;  // bits that writing clears are set
  std::vector<char> capabilities_;
};

}  // namespace tarnwick
