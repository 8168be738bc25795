// SPDX-License-Identifier: MIT
// What the program does on a console of its own (started by Explorer): only there, and only where
// it would wait for typed input or write into a console that closes, it explains instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "own_console.h"

namespace tarnwick::cli {
namespace {

struct TAloneCase {
  const char* name;
  std::vector<std::string> arguments;
  TConsoleFacts facts;  // own console, input console, output console, first argument a file
  TAlone want;
};

void PrintTo(const TAloneCase& c, std::ostream* out) { *out << c.name; }

class AloneTest : public ::testing::TestWithParam<TAloneCase> {};

TEST_P(AloneTest, DecidesFromTheFacts) {
  EXPECT_EQ(AloneOf(GetParam().arguments, GetParam().facts), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AloneTest,
    ::testing::Values(
        TAloneCase{"DoubleClicked", {}, {true, true, true, false}, TAlone::kUsage},
        TAloneCase{"NoArgumentsFromAPrompt", {}, {false, true, true, false}, TAlone::kCommandLine},
        TAloneCase{"NoArgumentsInputRedirected", {}, {true, false, true, false},
                   TAlone::kCommandLine},
        TAloneCase{"FileDropped", {"C:\\a\\photo.jpg"}, {true, true, true, true},
                   TAlone::kDroppedFile},
        TAloneCase{"FileDroppedOutputRedirected", {"photo.jpg"}, {true, true, false, true},
                   TAlone::kCommandLine},
        TAloneCase{"OneFileFromAPrompt", {"photo.jpg"}, {false, true, true, true},
                   TAlone::kCommandLine},
        TAloneCase{"FolderDropped", {"C:\\a"}, {true, true, true, false}, TAlone::kCommandLine},
        TAloneCase{"TwoFilesDropped", {"a.jpg", "b.jpg"}, {true, true, true, true},
                   TAlone::kCommandLine},
        TAloneCase{"HelpOnItsOwnConsole", {"--help"}, {true, true, true, false},
                   TAlone::kCommandLine}),
    [](const ::testing::TestParamInfo<TAloneCase>& param) {
      return std::string(param.param.name);
    });

// The dropped file's text names the file, says it was not converted, and gives both commands
// whole, each with a name beside the file; and both texts end by asking for a key.
TEST(AloneTextTest, SaysWhatToTypeForTheDroppedFile) {
  const std::string dropped = AloneText(TAlone::kDroppedFile, {"C:\\a b\\notes.txt"});
  for (const char* part :
       {"\"C:\\a b\\notes.txt\" was not converted",
        "tarnwick-convert encode \"C:\\a b\\notes.txt\" \"C:\\a b\\notes.txt.txt\"\n",
        "tarnwick-convert decode \"C:\\a b\\notes.txt\" \"C:\\a b\\notes\"\n"}) {
    EXPECT_NE(dropped.find(part), std::string::npos) << part << " in\n" << dropped;
  }
  EXPECT_NE(AloneText(TAlone::kDroppedFile, {"x.jpg"}).find("decode \"x.jpg\" \"x.jpg.bin\""),
            std::string::npos);
  for (const TAlone alone : {TAlone::kUsage, TAlone::kDroppedFile}) {
    const std::string text = AloneText(alone, {"x.jpg"});
    EXPECT_TRUE(text.ends_with("Press any key to close this window.\n")) << text;
  }
  EXPECT_EQ(AloneStatus(TAlone::kUsage), 0);
  EXPECT_EQ(AloneStatus(TAlone::kDroppedFile), 2);
}

}  // namespace
}  // namespace tarnwick::cli
