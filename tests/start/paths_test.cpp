// SPDX-License-Identifier: MIT
#include "paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/convert_support.h"

namespace {

using tarnwick::DirectoryPart;
using tarnwick::FileType;
using tarnwick::NormalizedPath;

using FileTypeTest = tarnwick::testing::TempFolderTest;

// Each path passes through NormalizedPath before FileType sees it, so the backslash rows expect
// the same kinds as their slash twins. Empty, missing and bracketed names, and names with < or >,
// all expect kNothing; the /dev/null row needs a POSIX system.
TEST_F(FileTypeTest, TellsNothingFileAndFolder) {
  const std::string root = dir_.string();
  Write("f.txt", "");
  // An ASSERT, since without the folder the sub rows would fail for the wrong reason.
  ASSERT_TRUE(std::filesystem::create_directory(Path("sub")));

  using tarnwick::TFileKind;
  struct Case {
    std::string path;
    TFileKind type;
  };
  const Case cases[] = {
      {"", TFileKind::kNothing},
      {root + "/f.txt", TFileKind::kRegular},
      {root + "/sub", TFileKind::kFolder},
      {root + "\\f.txt", TFileKind::kRegular},  // a backslash counts as "/"
      {root + "\\sub\\", TFileKind::kFolder},
      {root + "/missing", TFileKind::kNothing},
      {root + "/<f.txt", TFileKind::kNothing},
      {root + "/f.txt>", TFileKind::kNothing},
      {"[Infile]", TFileKind::kNothing},
      {"/", TFileKind::kFolder},
      {"/dev/null", TFileKind::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(FileType(NormalizedPath(c.path)), c.type) << c.path;
}

// The cut drops the last slash, so C:/dir/f.txt gives C:/dir, unless that slash ends a root:
// C:/f.txt keeps C:/ and //server/f keeps //server/. A name without a slash gives an empty string,
// but . and .. come back whole.
TEST(DirectoryPart, KeepsRootsAndCutsAtTheLastSlash) {
  struct Case {
    std::string path;
    std::string dir;
  };
  const Case cases[] = {
      {".", "."},
      {"..", ".."},
      {"/", "/"},
      {"C:/", "C:/"},
      {"//server/", "//server/"},
      {"C:/f.txt", "C:/"},
      {"C:\\f.txt", "C:/"},
      {"/x", "/"},
      {"C:/dir/f.txt", "C:/dir"},
      {"C:\\dir\\f.txt", "C:/dir"},
      {"//server/share/f", "//server/share"},
      {"//server/f", "//server/"},
      {"/tmp/a/", "/tmp/a"},
      {"out.txt", ""},
      {"[Outfile]", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryPart(NormalizedPath(c.path)), c.dir) << c.path;
}

}  // namespace
