/*
 * Checks three helpers against tables of input and expected result: what a path names on disk,
 * which folder part it has, and which 32-bit integer a text gives. Only the first test needs real
 * files, made in its fixture's folder; the other two work on strings alone.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/convert_support.h"

namespace {

using tarnwick::DirectoryPart;
using tarnwick::FileType;
using tarnwick::IntegerValue;

using FileTypeTest = tarnwick::testing::TempFolderTest;

// The expected codes are 0 for nothing usable, 1 for a file and 2 for a folder.
TEST_F(FileTypeTest, TellsNothingFileAndFolder) {
  const std::string root = dir_.string();
  Write("f.txt", "");
  ASSERT_TRUE(std::filesystem::create_directory(Path("sub")));

  struct Case {
    std::string path;
    int type;
  };
  const Case cases[] = {
      {"", 0},
      {root + "/f.txt", 1},
      {root + "/sub", 2},
      {root + "\\f.txt", 1},  // a backslash counts as "/"
      {root + "\\sub\\", 2},
      {root + "/missing", 0},
      {root + "/<f.txt", 0},
      {root + "/f.txt>", 0},
      {"[Infile]", 0},
      {"/", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(FileType(c.path), c.type) << c.path;
}

// Backslashes come back as "/", and a root keeps its slash: "C:\f.txt" gives "C:/", but
// "C:\dir\f.txt" gives "C:/dir". Without a slash the result is empty, except for "." and "..".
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
  for (const auto& c : cases) EXPECT_EQ(DirectoryPart(c.path), c.dir) << c.path;
}

// Blanks, one sign and a base mark ("$" hexadecimal, "%" binary) may lead, in that order; reading
// stops at the first character that is no digit of the base, so "%102" gives binary 10, which is
// 2.
TEST(IntegerValue, ReadsLikeTheLengthField) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"64", 64},
      {"abc", 0},
      {"", 0},
      {" 64", 64},
      {"\t\n\v\f\r 12", 12},
      {"64abc", 64},
      {"$40", 64},
      {"$fF", 255},
      {"$", 0},
      {"$g", 0},
      {"%101", 5},
      {"%102", 2},
      {"%2", 0},
      {"+7", 7},
      {"-5", -5},
      {"-$10", -16},
      {"--5", 0},
      {"- 5", 0},
      {"0x10", 0},
      {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},  // 32-bit arithmetic wraps without notice
      {"4294967296", 0},
      {"4294967297", 1},
      {"-2147483648", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(IntegerValue(c.text), c.value) << c.text;
}

}  // namespace
