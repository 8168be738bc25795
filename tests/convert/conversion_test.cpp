#include "conversion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "start.h"
#include "stream.h"
#include "support/convert_support.h"
#include "support/debug_recorder.h"
#include "codec.h"

namespace {

using tarnwick::codec::ByteArray;
using tarnwick::codec::TBase64;
using tarnwick::TConvertUi;
using tarnwick::TMessageKind;
using tarnwick::TStream;
using tarnwick::testing::DebugRecorder;
using tarnwick::testing::MemoryOutput;
using tarnwick::testing::RandomBytes;
using tarnwick::testing::RecordingUi;

std::string Base64(const std::string& bytes) {
  return TBase64::Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         static_cast<std::int64_t>(bytes.size()), 0, TBase64::DONT_BREAK_LINES);
}

class ConversionTest : public tarnwick::testing::TempFolderTest {
 protected:
  bool Encode(const std::string& bytes, std::int32_t n) {
    Write("in.bin", bytes);
    auto in = TStream::OpenRead(Path("in.bin"), nullptr);
    auto out = TStream::OpenWrite(Path("out.txt"), nullptr);
    return in && out && tarnwick::EncodeStream(*in, *out, n, ui);
  }

  bool Decode(const std::string& text) {
    Write("in.txt", text);
    auto in = TStream::OpenRead(Path("in.txt"), nullptr);
    auto out = TStream::OpenWrite(Path("out.bin"), nullptr);
    return in && out && tarnwick::DecodeStream(*in, *out, ui);
  }

  // The Start command on two paths as typed.
  bool StartOn(const std::string& in, const std::string& out, int mode,
               const std::string& length = "64") {
    return tarnwick::RunStart({in, out, mode, length}, ui) == tarnwick::TStartOutcome::kDone;
  }

  RecordingUi ui;
};

// Every line but the last holds n characters, the last 1 to n (none for an empty text), each is
// ended by CR LF, and the lines joined give the text.
void ExpectLines(const std::string& file, const std::string& text, std::size_t n) {
  std::string joined;
  std::size_t lines = 0;
  std::size_t pos = 0;
  while (pos < file.size()) {
    const std::size_t end = file.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "line " << lines << " not ended by CR LF";
    const std::size_t length = end - pos;
    const bool last = end + 2 == file.size();
    if (n > 0 && !last) {
      ASSERT_EQ(length, n) << "line " << lines;
    }
    if (n > 0 && last) {
      ASSERT_TRUE((length >= 1 && length <= n) || text.empty());
    }
    joined += file.substr(pos, length);
    pos = end + 2;
    ++lines;
  }
  EXPECT_GE(lines, 1U);
  if (n == 0) {
    EXPECT_EQ(lines, 1U);
  }
  EXPECT_EQ(joined, text);
}

TEST_F(ConversionTest, EncodesKnownFiles) {
  struct Case {
    std::string input;
    std::int32_t n;
    std::string file;
  };
  const std::string a96(96, 'a');
  const std::string t96 = Base64(a96);
  const Case cases[] = {
      {"", 64, "\r\n"},
      {"", 0, "\r\n"},
      {"Man", 64, "TWFu\r\n"},
      {"Man", 0, "TWFu\r\n"},
      {"Man", 4, "TWFu\r\n"},
      {"Man", 3, "TWF\r\nu\r\n"},
      {"Ma", 1, "T\r\nW\r\nE\r\n=\r\n"},
      {a96, 64, t96.substr(0, 64) + "\r\n" + t96.substr(64) + "\r\n"},  // no empty line after
      {a96, 128, t96 + "\r\n"},
      {a96, 1000, t96 + "\r\n"},
      {a96, 0, t96 + "\r\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Encode(c.input, c.n));
    EXPECT_EQ(Read("out.txt"), c.file) << c.input.size() << " bytes, n = " << c.n;
  }
}

TEST_F(ConversionTest, LinesAndRoundTripHoldForEveryLengthAndAcrossChunks) {
  // Sizes around whole read chunks (384 KiB of bytes), so that lines, groups and progress carry over
  // chunks; their texts cross the decoder's chunks at every sort of place in a line and a group.
  constexpr std::size_t chunk = 384 * 1024;
  for (std::size_t size : {std::size_t{1}, std::size_t{100}, chunk - 1, chunk, chunk + 1, 2 * chunk + 2}) {
    const std::string data = RandomBytes(size, static_cast<unsigned>(size));
    const std::string text = Base64(data);
    for (std::int32_t n : {0, 1, 4, 5, 64, 76, 1000}) {
      if (size > 100 && (n == 1 || n == 5)) continue;  // slow and adds nothing on big files
      ASSERT_TRUE(Encode(data, n));
      const std::string file = Read("out.txt");
      ExpectLines(file, text, static_cast<std::size_t>(n));
      ASSERT_TRUE(Decode(file));
      ASSERT_TRUE(Read("out.bin") == data) << size << " bytes, n = " << n;
    }
  }
}

TEST_F(ConversionTest, EncodeMovesTheBarAfterEachLineAndLogsIt) {
  DebugRecorder log;
  ASSERT_TRUE(Encode(RandomBytes(100, 1), 64));  // 136 characters: lines of 64, 64 and 8
  EXPECT_EQ(Read("out.txt").size(), 142U);
  EXPECT_EQ(ui.percents, (std::vector<int>{0, 47, 94, 100}));
  EXPECT_EQ(log.texts, (std::vector<std::string>{"0.470588237", "0.941176474"}));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"DONE!"});
}

// The bar against a plain model: after each line but the last, (1 / total) * written in single
// precision, with written a float sum of 2n a line, passed on whenever its percentage changes. The text
// is long enough for that sum to round (above 2^24 for n = 3, 2^27 for n = 4).
TEST_F(ConversionTest, BarFollowsThePerLineFloatSumWhereverItRounds) {
  constexpr std::int64_t size = 51 * 1024 * 1024;
  Write("big.bin", "");
  std::filesystem::resize_file(Path("big.bin"), size);  // zeros, sparse
  const std::int64_t chars = (size + 2) / 3 * 4;
  for (std::int32_t n : {3, 4, 64}) {
    std::vector<float> expected = {0.0f};
    const float inverse = 1.0f / static_cast<float>(2 * chars);
    float written = 0.0f;
    int shown = 0;
    for (std::int64_t end = n; end < chars; end += n) {
      written += static_cast<float>(2 * n);
      const float p = inverse * written;
      if (static_cast<int>(p * 100.0f) != shown) {
        shown = static_cast<int>(p * 100.0f);
        expected.push_back(p);
      }
    }
    if (shown != 100) expected.push_back(1.0f);

    RecordingUi fresh;
    auto in = TStream::OpenRead(Path("big.bin"), nullptr);
    auto out = TStream::OpenWrite(Path("big.txt"), nullptr);
    ASSERT_TRUE(tarnwick::EncodeStream(*in, *out, n, fresh));
    EXPECT_EQ(fresh.values, expected) << "n = " << n;
  }
}

TEST_F(ConversionTest, WriteWrappedWritesTheTextAsLines) {
  MemoryOutput out;
  ASSERT_TRUE(tarnwick::WriteWrapped("ABCDEFGH", out, 3, ui));
  EXPECT_EQ(out.bytes, "ABC\r\nDEF\r\nGH\r\n");
  EXPECT_FALSE(tarnwick::WriteWrapped("ABC", out, -1, ui));
}

TEST_F(ConversionTest, DecodesAnyLineEnds) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"TWFu\r\nTWE=\r\n", "ManMa"},
      {"TWFu\rTWE=\r", "ManMa"},
      {"TWFu\nTWE=\n", "ManMa"},
      {"TWFu\nTWE=", "ManMa"},
      {std::string("TW\0Fu\0", 6) + "TWE=", "ManMa"},
      {"\tT W F u \r\n", "Man"},
      {"TW\xA0" "Fu", "Man"},
      {"TWE=\r\nTWFu\r\n", "Ma"},
      {"TQ==\r\n!!!\r\n", "M"},  // after a closing "=" nothing more counts
      {"", ""},
      {"\r\n", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Decode(c.text));
    EXPECT_EQ(Read("out.bin"), c.bytes) << c.text;
  }
  EXPECT_EQ(ui.errors, 0);
  EXPECT_EQ(ui.percents.back(), 100);
}

TEST_F(ConversionTest, BadCharacterIsReportedWithItsPlaceAndChangesNothing) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string longLine(1536 * 1024, 'A');  // the bad character lies beyond the first chunk
  const Case cases[] = {
      {"TWF!", "Bad Base64 input character at 3: 33\nThat is line 1, column 4 of"},
      {"TWFu\r\nT!", "Bad Base64 input character at 5: 33\nThat is line 2, column 2 of"},
      {"TWFu\rTW\rT\x80", "Bad Base64 input character at 7: 128\nThat is line 3, column 2 of"},
      {std::string("TWFu\n\nA\0-", 9), "Bad Base64 input character at 5: 45\nThat is line 3, column 3 of"},
      {longLine + "\r\n" + "AA.", "Bad Base64 input character at 1572866: 46\nThat is line 2, column 3 of"},
  };
  for (const auto& c : cases) {
    Write("out.bin", "precious");
    RecordingUi fresh;
    std::swap(ui, fresh);
    EXPECT_FALSE(Decode(c.text));
    ASSERT_EQ(ui.messages.size(), 1U);
    EXPECT_EQ(ui.messages[0].rfind(c.message, 0), 0U) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("in.txt"), std::string::npos);
    EXPECT_EQ(ui.errors, 1);
    EXPECT_EQ(Read("out.bin"), "precious");
    EXPECT_EQ(Entries(), "in.txt out.bin");  // no temporary file left
  }
}

TEST_F(ConversionTest, FailedWriteIsReportedAndNotDone) {
  for (std::size_t limit : {0U, 10U, 1000U}) {
    Write("in.bin", RandomBytes(5000, 3));
    auto in = TStream::OpenRead(Path("in.bin"), nullptr);
    MemoryOutput out(limit);
    RecordingUi fresh;
    EXPECT_FALSE(tarnwick::EncodeStream(*in, out, 64, fresh));
    ASSERT_EQ(fresh.messages.size(), 1U);
    EXPECT_EQ(fresh.messages[0].rfind("Error writing to stream: No space left on device", 0), 0U);
    EXPECT_EQ(fresh.errors, 1);
  }
}

TEST_F(ConversionTest, OutputReplacesTheOldFileOnlyWhenDoneAndKeepsItsPermissions) {
  Write("out.txt", "old content");
  ASSERT_EQ(chmod(Path("out.txt").c_str(), 0640), 0);
  ASSERT_TRUE(StartOn(Path("in.bin"), Path("out.txt"), tarnwick::kEncode) == false);  // no input yet
  EXPECT_EQ(Read("out.txt"), "old content");
  Write("in.bin", "Man");
  ASSERT_TRUE(StartOn(Path("in.bin"), Path("out.txt"), tarnwick::kEncode));
  EXPECT_EQ(Read("out.txt"), "TWFu\r\n");
  struct stat st {};
  ASSERT_EQ(stat(Path("out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
}

TEST_F(ConversionTest, SameFileAsInputAndOutputConvertsAndLosesNothing) {
  const std::string data = RandomBytes(200000, 9);
  Write("same", data);
  ASSERT_TRUE(StartOn(Path("same"), Path("same"), tarnwick::kEncode, "76"));
  const std::string text = Read("same");
  ExpectLines(text, Base64(data), 76);
  ASSERT_TRUE(StartOn(Path("same"), Path("same"), tarnwick::kDecode));
  EXPECT_TRUE(Read("same") == data);
  EXPECT_EQ(Entries(), "same");
}

TEST_F(ConversionTest, StartChecksBothPathsBeforeOpeningAnything) {
  EXPECT_FALSE(StartOn("[Infile]", "[Outfile]", tarnwick::kEncode));
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Please choose a Input-File",
                                                   "Please choose a Output-File"}));
  EXPECT_TRUE(ui.percents.empty());

  Write("in.bin", "Man");
  ui = RecordingUi();
  EXPECT_FALSE(StartOn(Path("in.bin"), "out.txt", tarnwick::kEncode));  // a bare name has no folder
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Please choose a Output-File"});

  ui = RecordingUi();
  EXPECT_FALSE(StartOn(Path("in.bin"), Path("out.txt"), tarnwick::kEncode, "-1"));
  ASSERT_EQ(ui.messages.size(), 1U);
  EXPECT_NE(ui.messages[0].find("negative"), std::string::npos);
  EXPECT_TRUE(ui.percents.empty());
  EXPECT_EQ(Read("out.txt"), "<missing>");

  // In decode mode the length field does not count.
  Write("in.txt", "TWFu");
  EXPECT_TRUE(StartOn(Path("in.txt"), Path("out.txt"), tarnwick::kDecode, "-1"));
  EXPECT_EQ(Read("out.txt"), "Man");
}

TEST_F(ConversionTest, LengthFieldIsReadAsAnInteger) {
  const std::string data = RandomBytes(300, 5);  // 400 characters
  const std::string text = Base64(data);
  Write("in.bin", data);
  struct Case {
    std::string field;
    std::size_t n;
  };
  const Case cases[] = {{"abc", 0}, {" 64", 64}, {"64abc", 64}, {"$40", 64}, {"%101", 5}};
  for (const auto& c : cases) {
    ASSERT_TRUE(StartOn(Path("in.bin"), Path("out.txt"), tarnwick::kEncode, c.field));
    ExpectLines(Read("out.txt"), text, c.n);
  }
}

TEST_F(ConversionTest, PathsThatPassTheChecksButCannotBeOpenedAreReported) {
  ASSERT_TRUE(std::filesystem::create_directory(Path("folder")));
  Write("out.txt", "keep");
  EXPECT_FALSE(StartOn(Path("folder"), Path("out.txt"), tarnwick::kEncode));
  ASSERT_EQ(ui.messages.size(), 1U);
  EXPECT_EQ(ui.messages[0].rfind("Cannot open the input file \"" + Path("folder"), 0), 0U);
  EXPECT_EQ(Read("out.txt"), "keep");

  Write("in.bin", "Man");
  ui = RecordingUi();
  EXPECT_FALSE(StartOn(Path("in.bin"), Path("folder"), tarnwick::kEncode));
  ASSERT_EQ(ui.messages.size(), 1U);
  EXPECT_EQ(ui.messages[0].rfind("Cannot create the output file", 0), 0U);
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));

  // A pipe passes the check (something is there) but is not opened in a way that waits for a writer.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  ui = RecordingUi();
  EXPECT_FALSE(StartOn(Path("pipe"), Path("out.txt"), tarnwick::kEncode));
  ASSERT_EQ(ui.messages.size(), 1U);
  EXPECT_EQ(ui.messages[0], "Cannot open the input file \"" + Path("pipe") +
                                "\": it is a device, pipe or socket, not a regular file\nNothing was changed.");
  EXPECT_EQ(Read("out.txt"), "keep");
}

TEST_F(ConversionTest, StreamOperationsReadLinesAndTheRest) {
  Write("lines", std::string("ab\r\ncd\0e\rf\n\ng", 14));
  auto in = TStream::OpenRead(Path("lines"), nullptr);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->Size(), 14);
  const std::vector<std::string> expected = {"ab", "cd", "ef", "", "g"};
  std::vector<std::string> lines;
  while (!in->Eof()) lines.push_back(in->ReadLine());
  EXPECT_EQ(lines, expected);
  ASSERT_TRUE(in->Seek(4));
  const ByteArray rest = in->ReadRest();
  EXPECT_EQ(std::string(rest.begin(), rest.end()), std::string("cd\0e\rf\n\ng", 10));
  EXPECT_TRUE(in->Eof());
  EXPECT_TRUE(in->ReadRest().empty());
}

}  // namespace
