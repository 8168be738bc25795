// SPDX-License-Identifier: MIT
#include "window_conversion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "start.h"
#include "stream.h"
#include "support/start_support.h"
#include "support/debug_recorder.h"
#include "codec.h"

namespace {

using tarnwick::codec::ByteArray;
using tarnwick::codec::TBase64;
using tarnwick::TChunkSizes;
using tarnwick::TConvertUi;
using tarnwick::TMessageKind;
using tarnwick::TInputStream;
using tarnwick::TOutputStream;
using tarnwick::TStream;
using tarnwick::testing::DebugRecorder;
using tarnwick::testing::MemoryOutput;
using tarnwick::testing::RandomBytes;
using tarnwick::testing::RecordingUi;
using tarnwick::testing::TextFile;

std::string Base64(const std::string& bytes) {
  return TBase64::Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         static_cast<std::int64_t>(bytes.size()), 0, TBase64::DONT_BREAK_LINES);
}

// Sizes small enough that a short text spans many chunks and buffers: every boundary shows.
constexpr TChunkSizes kSmall{.encode = 48 * 4, .decode = 100, .write = 100};

class ConversionTest : public tarnwick::testing::StartFolderTest {
 protected:
  bool Encode(const std::string& bytes, std::uint32_t n, const TChunkSizes& sizes = {}) {
    Write("in.bin", bytes);
    auto in = TInputStream::Open(Path("in.bin")).stream;
    auto out = TOutputStream::Replacing(Path("out.txt")).stream;
    return in && out &&
           tarnwick::EncodeStream(*in, *out, *tarnwick::codec::TLineLength::Of(n), ui, sizes);
  }

  bool Decode(const std::string& text, const TChunkSizes& sizes = {}) {
    Write("in.txt", text);
    auto in = TInputStream::Open(Path("in.txt")).stream;
    auto out = TOutputStream::Replacing(Path("out.bin")).stream;
    return in && out && tarnwick::DecodeStream(*in, *out, ui, sizes);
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
    std::uint32_t n;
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

// Sizes around whole read chunks, so that lines, groups and progress carry over chunks and the write
// buffer; their texts cross the decoder's chunks at every sort of place in a line and a group. Once
// with small chunks and buffers, once with those the program uses.
TEST_F(ConversionTest, LinesAndRoundTripHoldForEveryLengthAndAcrossChunks) {
  for (const TChunkSizes& sizes : {kSmall, TChunkSizes{}}) {
    const auto chunk = static_cast<std::size_t>(sizes.encode);
    for (std::size_t size : {std::size_t{1}, std::size_t{100}, chunk - 1, chunk, chunk + 1, 2 * chunk + 2}) {
      const std::string data = RandomBytes(size, static_cast<unsigned>(size));
      const std::string text = Base64(data);
      for (std::uint32_t n : {0U, 1U, 4U, 5U, 64U, 76U, 1000U}) {
        if (size > 1000 && (n == 1 || n == 5)) continue;  // slow and adds nothing on big files
        SCOPED_TRACE(std::to_string(size) + " bytes, n = " + std::to_string(n) + ", chunk " +
                     std::to_string(chunk));
        ASSERT_TRUE(Encode(data, n, sizes));
        const std::string file = Read("out.txt");
        ExpectLines(file, text, static_cast<std::size_t>(n));
        ASSERT_TRUE(Decode(file, sizes));
        ASSERT_TRUE(Read("out.bin") == data);
      }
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
    auto in = TInputStream::Open(Path("big.bin")).stream;
    auto out = TOutputStream::Replacing(Path("big.txt")).stream;
    ASSERT_TRUE(tarnwick::EncodeStream(*in, *out, *tarnwick::codec::TLineLength::Of(n), fresh));
    EXPECT_EQ(fresh.values, expected) << "n = " << n;
  }
}

struct DecodeCase {
  const char* name;
  std::string text;
  std::string bytes;  // what the output holds after "DONE!"
};

// Line ends of every kind, NUL bytes, tabs and spaces, codes of 128 and above read as their low seven
// bits, and "=" in every place of a group; each from a fresh bar, which ends full, also when a "=" ends
// the text in the middle of a file that spans several read chunks.
TEST_F(ConversionTest, DecodesAnyTextFile) {
  using namespace std::string_literals;
  const std::string man(200, 'A');  // 150 zero bytes: more than one small read chunk
  const DecodeCase cases[] = {
      {"CR LF", "TWFu\r\nTWE=\r\n", "ManMa"},
      {"CR only", "TWFu\rTWE=\r", "ManMa"},
      {"LF only", "TWFu\nTWE=\n", "ManMa"},
      {"no final line end", "TWFu\nTWE=", "ManMa"},
      {"mixed, no final line end", "TW\r\nFu\nTW\rE=", "ManMa"},
      {"NUL bytes", "TW\0Fu\0TWE=\0"s, "ManMa"},
      {"tabs and spaces", "\tTW Fu\t \r\n  TWE= ", "ManMa"},
      {"all folded (+128)", "\xd4\xd7\xc6\xf5", "Man"},
      {"160 is a space, 137 a tab", "TW\xa0" "Fu\x89", "Man"},
      {"141 and 138 are white space", "TW\x8d" "F\x8au", "Man"},
      {"189 is =", "TWE\xbd", "Ma"},
      {"= first", "=WFuTWFu", "\xfd" "anMan"},
      {"= second", "T=FuTWFu", "\x4f\xf1nMan"},
      {"= third: one byte, then on", "TW=uTWFu", "MMan"},
      {"= fourth: two bytes, then the end", "TWF=TWFu", "Ma"},
      {"after a closing = nothing counts", "TQ==\r\n!!!\r\n", "M"},
      {"==== ", "====TWFu", "\xff"},
      {"= ends a text of several chunks", man + "TWE=" + man + "!", std::string(150, '\0') + "Ma"},
      {"only line ends", "\r\n\r\n\n", ""},
      {"three left over", "TWFuTWE", "Man"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui = RecordingUi();
    EXPECT_TRUE(Decode(c.text, kSmall));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"DONE!"});
    EXPECT_EQ(Read("out.bin"), c.bytes);
    ASSERT_FALSE(ui.percents.empty());
    EXPECT_EQ(ui.percents.back(), 100);
  }
}

struct BadCase {
  const char* name;
  std::string text;
  std::string message;  // the start of the message
};

// Codes that stay invalid after the fold, and a bad character at the first byte, the last byte and
// the first byte of a later read chunk, with line ends of every kind before it, one of them a CR LF
// split between two read chunks: the message names the place, the old output stays, and no temporary
// file is left.
TEST_F(ConversionTest, BadCharacterIsReportedWithItsPlaceAndChangesNothing) {
  const std::size_t chunk = static_cast<std::size_t>(kSmall.decode);
  const std::string large = TextFile(RandomBytes(3000, 3), 76);  // 78 bytes a line
  const auto lines = static_cast<std::size_t>(std::count(large.begin(), large.end(), '\n'));
  std::string first = large;
  first[0] = '!';
  std::string boundary = large;
  boundary[chunk * 2] = '*';  // the first byte of the third read
  std::string split(chunk - 1, 'A');
  split += "\r\nA!";  // the CR ends the first read, the LF starts the second
  const BadCase cases[] = {
      {"end of a line", "TWF!",
       "Bad Base64 input character at 3: 33 (\"!\").\nThat is line 1, column 4 of"},
      {"after CR LF", "TWFu\r\nT!",
       "Bad Base64 input character at 5: 33 (\"!\").\nThat is line 2, column 2 of"},
      {"after lone CRs", "TWFu\rTW\rT\x80",
       "Bad Base64 input character at 7: 128.\nThat is line 3, column 2 of"},
      {"after NUL and LF", std::string("TWFu\n\nA\0-", 9),
       "Bad Base64 input character at 5: 45 (\"-\").\nThat is line 3, column 3 of"},
      {"128 is NUL folded", "\x80TWFu",
       "Bad Base64 input character at 0: 128.\nThat is line 1, column 1 of"},
      {"255 folds to 127", "TWF\xff",
       "Bad Base64 input character at 3: 255.\nThat is line 1, column 4 of"},
      {"127", "TWFu\r\nT\x7f",
       "Bad Base64 input character at 5: 127.\nThat is line 2, column 2 of"},
      {"first byte", first,
       "Bad Base64 input character at 0: 33 (\"!\").\nThat is line 1, column 1 of"},
      {"last byte", large + "#",
       "Bad Base64 input character at 4000: 35 (\"#\").\nThat is line " +
           std::to_string(lines + 1) + ", column 1 of"},
      {"first byte of a later read", boundary,
       "Bad Base64 input character at " + std::to_string(chunk * 2 / 78 * 76 + chunk * 2 % 78) +
           ": 42 (\"*\").\nThat is line " + std::to_string(chunk * 2 / 78 + 1) + ", column " +
           std::to_string(chunk * 2 % 78 + 1) + " of"},
      {"CR LF split between reads", split,
       "Bad Base64 input character at " + std::to_string(chunk) +
           ": 33 (\"!\").\nThat is line 2, column 2 of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("out.bin", "precious");
    ui = RecordingUi();
    EXPECT_FALSE(Decode(c.text, kSmall));
    ASSERT_EQ(ui.messages.size(), 1U);
    EXPECT_EQ(ui.messages[0].rfind(c.message, 0), 0U) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("in.txt"), std::string::npos);
    EXPECT_EQ(ui.errors, 1);
    EXPECT_EQ(Read("out.bin"), "precious");
    EXPECT_EQ(Entries(), "in.txt out.bin");  // no temporary file left
  }
}

// Whether the input looks like Base64 text at all is judged on its first 4096 bytes: up to one byte
// in a hundred (40 of them) that is neither Base64 nor white space is a text with mistakes; more is
// not Base64 text, and the message adds the interface's hint.
TEST_F(ConversionTest, HintComesWhenMoreThanOneByteInAHundredIsForeign) {
  for (const std::size_t foreign : {1U, 40U, 41U, 400U}) {
    SCOPED_TRACE(foreign);
    std::string text(4096, 'A');
    for (std::size_t k = 0; k < foreign; ++k) text[k * 4096 / foreign] = '!';
    Write("in.txt", text);
    auto in = TInputStream::Open(Path("in.txt")).stream;
    auto out = TOutputStream::Replacing(Path("out.bin")).stream;
    ui = RecordingUi();
    ASSERT_TRUE(in && out);
    EXPECT_FALSE(tarnwick::DecodeStream(*in, *out, ui));
    ASSERT_EQ(ui.messages.size(), 1U);
    EXPECT_EQ(ui.messages[0].find(
                  "\nThe input file does not look like Base64 text. To turn a file into Base64 "
                  "text, choose \"Encode\".\n") != std::string::npos,
              foreign > 40)
        << ui.messages[0];
  }
}

TEST_F(ConversionTest, FailedWriteIsReportedAndNotDone) {
  for (std::size_t limit : {0U, 10U, 1000U}) {
    Write("in.bin", RandomBytes(5000, 3));
    auto in = TInputStream::Open(Path("in.bin")).stream;
    MemoryOutput out(limit);
    RecordingUi fresh;
    EXPECT_FALSE(tarnwick::EncodeStream(*in, out, *tarnwick::codec::TLineLength::Of(64), fresh));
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
  EXPECT_EQ(ui.messages[0],
            "Cannot open the input file \"" + Path("pipe") +
                "\": it is a device, pipe or socket, not a regular file.\nThe output file \"" +
                Path("out.txt") + "\" was not changed.");
  EXPECT_EQ(Read("out.txt"), "keep");
}

// The files of `folder` that this process holds open, by the names /proc gives them (an unnamed
// temporary file shows as "#NUMBER (deleted)").
std::vector<std::string> OpenFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (!error && target.rfind(folder + "/", 0) == 0) names.push_back(target.substr(folder.size() + 1));
  }
  return names;
}

// The window keeps the streams of the last Start until the next one: after a conversion, done or
// failed, they hold nothing open but the input (no temporary file with its disk space).
TEST_F(ConversionTest, StreamsKeptAfterAConversionHoldOnlyTheInputOpen) {
  Write("good.txt", "TWFu\r\n");
  Write("bad.txt", "TWF!\r\n");
  Write("out.bin", "old");
  for (const char* input : {"good.txt", "bad.txt"}) {
    SCOPED_TRACE(input);
    std::array<std::unique_ptr<TStream>, 2> streams;
    tarnwick::RunStart({Path(input), Path("out.bin"), tarnwick::kDecode, "64"}, ui, &streams);
    ASSERT_NE(streams[1], nullptr);
    EXPECT_EQ(OpenFilesIn(dir_.string()), std::vector<std::string>{input});
  }
}

// A failed commit names every file that stays, whatever the output holds (the whole output, what
// stood at the path before, a file that could not be removed), and says "was not changed" only when
// nothing changed.
TEST(CommitMessageTest, EveryFileThatStaysIsNamed) {
  using TOutput = tarnwick::TReplacement::TOutput;
  for (const TOutput output : {TOutput::kUnchanged, TOutput::kNotDurable, TOutput::kAttributesLost,
                               TOutput::kIncomplete, TOutput::kWrittenElsewhere}) {
    SCOPED_TRACE(static_cast<int>(output));
    tarnwick::TReplacement::TResult commit;
    commit.step = tarnwick::TReplacement::TStep::kCheckOutput;
    commit.error = EIO;
    commit.output = output;
    commit.keptAt = "/k/kept";
    commit.displaced = "/k/displaced";
    commit.leftover = "/k/left";
    commit.leftoverError = EROFS;
    const tarnwick::TOutcome outcome{tarnwick::TCommitFailed{commit}};
    const std::string text = tarnwick::OutcomeMessage(outcome, "in", "out").text;
    EXPECT_NE(text.find("Cannot check where the output path leads: Input/output error"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"/k/kept\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"/k/displaced\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"/k/left\" could not be removed: Read-only file system"), std::string::npos) << text;
    EXPECT_EQ(text.find("was not changed") != std::string::npos, output == TOutput::kUnchanged) << text;
  }
}

}  // namespace
