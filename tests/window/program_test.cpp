// SPDX-License-Identifier: MIT
// The window program over a toolkit that records: the gadgets it makes and where, the window's
// place, the loop's dispatch with the queue's merging, file drops, the bar and the About text.
// What holds here holds for every toolkit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recording_toolkit.h"
#include "start.h"
#include "tmain.h"
#include "window_conversion.h"

namespace tarnwick::test {
namespace {

// The recording toolkit is expected to number gadgets in the order they are made, so a handle
// doubles as a place in that order: Nth(14) is the drop-down list, which toolkit.gadgets holds at
// index 13.
TGadget Nth(std::size_t k) { return TGadget{k}; }  // the k-th gadget made, from 1

// Each test gets a fresh window over a fresh recorder. The toolkit is declared before the program
// so that it is built first and destroyed last, since TMain works on it by reference.
class ProgramTest : public ::testing::Test {
 protected:
  // With kBuildOnly the constructor makes the gadgets and returns without running the loop. Tests
  // that need dispatch post events and call CheckEvents themselves.
  void SetUp() override { main_ = std::make_unique<TMain>(toolkit_, TMain::TLoop::kBuildOnly); }

  TRecordingToolkit toolkit_;
  std::unique_ptr<TMain> main_;
};

// One expected row per gadget. The row number is also the handle, so a gadget inserted in the
// middle shifts the parent numbers here and the Nth(...) and TGadget{...} numbers in the other
// tests.
struct TMadeGadget {
  TMade kind;
  std::size_t parent;  // the parent's place in this table, from 1; 0 for none
  std::string text;
  // Relative to the parent's client area, except for the window, whose place is on the screen.
  TRect rect;
  int room;  // labels
  int tag;   // menus and items
};

// The order of making matters beyond this table: window_probe counts gadgets by class in that
// order, with group frames counted as buttons. The two frames are Button#0 and #1 and the two
// "..." buttons #2 and #3, which makes Start its Button#4.
TEST_F(ProgramTest, MakesEveryGadgetInOrderWhereTheLayoutPutsIt) {
  using enum TMade;
  // A label's room runs to what stands next on its line or to the end of the bar: "Mode: " at 10
  // with room 50 reaches the list at 60, and "characters per line" at 110 with room 260 reaches
  // 370, where the progress bar (10 + 360) ends.
  const std::vector<TMadeGadget> expected = {
      {kWindow, 0, "Tarnwick", {760, 395, 400, 250}, 0, 0},
      {kMenu, 1, "&File", {}, 0, 0},
      {kMenuItem, 2, "E&xit", {}, 0, TMain::MENU_EXIT},
      {kMenu, 1, "&Help", {}, 0, 1},
      {kMenuItem, 4, "&About", {}, 0, TMain::MENU_ABOUT},
      {kGroupFrame, 1, "", {0, 0, 416, 263}, 0, 0},
      {kGroupFrame, 6, "Convert options:", {0, 0, 390, 150}, 0, 0},
      {kTextField, 7, "[Infile]", {10, 0, 300, 20}, 0, 0},
      {kButton, 7, "...", {330, 0, 40, 20}, 0, 0},
      {kTextField, 7, "[Outfile]", {10, 25, 300, 20}, 0, 0},
      {kButton, 7, "...", {330, 25, 40, 20}, 0, 0},
      {kSeparator, 7, "", {10, 50, 370, 5}, 0, 0},
      {kLabel, 7, "Mode: ", {10, 60, 40, 20}, 50, 0},
      {kDropDownList, 7, "", {60, 60, 80, 20}, 0, 0},
      {kLabel, 7, "Length: ", {10, 85, 40, 20}, 50, 0},
      {kTextField, 7, "64", {60, 85, 40, 20}, 0, 0},
      {kLabel, 7, "characters per line", {110, 85, 120, 20}, 260, 0},
      {kProgressBar, 7, "", {10, 110, 360, 20}, 0, 0},
      {kButton, 6, "Start", {170, 160, 60, 20}, 0, 0},
  };
  // Must stop the test here, because the loop indexes both lists by the same k and would read past
  // the end of a shorter recording.
  ASSERT_EQ(toolkit_.gadgets.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const TRecord& made = toolkit_.gadgets[k];
    const TMadeGadget& want = expected[k];
    SCOPED_TRACE("gadget " + std::to_string(k + 1) + " " + want.text);
    EXPECT_EQ(made.kind, want.kind);
    EXPECT_EQ(made.parent, want.parent == 0 ? TGadget::kNull : Nth(want.parent));
    EXPECT_EQ(made.text, want.text);
    EXPECT_EQ(made.rect, want.rect);
    // Compared for every kind, so a gadget that is not a label has to record a room of 0.
    EXPECT_EQ(made.room, want.room);
    EXPECT_EQ(made.tag, want.tag);
  }
  // The conversion test picks items by passing kDecode or kEncode as the index, so the order of
  // the items has to match those values.
  EXPECT_EQ(toolkit_.Of(Nth(14)).items, (std::vector<std::string>{"Decode", "Encode"}));
  EXPECT_EQ(toolkit_.Of(Nth(14)).selected, 0);
  const TRecord& window = toolkit_.Of(Nth(1));
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(window.icon);
  EXPECT_TRUE(window.menuBar);
  // The toolkit must hold the program's own queue, not a copy, or events it posts would never
  // reach CheckEvents.
  EXPECT_EQ(toolkit_.queue, &main_->Queue());
  EXPECT_NE(toolkit_.drops, nullptr);
}

// Where each gadget lies in the window's client area: its place plus the client origins of the
// group frames it lies in.
TRect InClientArea(TRecordingToolkit& toolkit, TGadget gadget) {
  // Starts from the place within the direct parent and adds one frame per step outwards.
  TRect rect = toolkit.Of(gadget).rect;
  // Stops at the first parent that is not a group frame. The window's own rectangle is a screen
  // place and must not be added.
  for (TGadget parent = toolkit.Of(gadget).parent; toolkit.Of(parent).kind == TMade::kGroupFrame;
       parent = toolkit.Of(parent).parent) {
    // The input field lies at 10, 0 in the options frame. Both frames sit at 0, 0 and add a client
    // origin of 4, 16 each, which gives 18, 32. Start lies in the outer frame only: 170 + 4, 160 +
    // 16.
    rect.x += toolkit.Of(parent).rect.x + kGroupClientX;
    rect.y += toolkit.Of(parent).rect.y + kGroupClientY;
  }
  return rect;
}

TEST_F(ProgramTest, FieldsHoldTheirGadgetsAtTheirPlacesInTheClientArea) {
  struct TPlace {
    const char* name;
    TGadget gadget;
    std::size_t made;  // its place in the order of making, from 1
    TRect client;
  };
  // Ties the handles the program keeps to the gadgets of the making order. Two swapped handles,
  // such as those of the "..." buttons, would pass the table test above but fail here.
  const TPlace places[] = {
      {"outer frame", main_->panels[0], 6, {0, 0, 416, 263}},
      {"options frame", main_->panels[1], 7, {4, 16, 390, 150}},
      {"input field", main_->txtfields[0], 8, {18, 32, 300, 20}},
      {"input button", main_->buttons[0], 9, {338, 32, 40, 20}},
      {"output field", main_->txtfields[1], 10, {18, 57, 300, 20}},
      {"output button", main_->buttons[1], 11, {338, 57, 40, 20}},
      {"mode list", main_->dropdown, 14, {68, 92, 80, 20}},
      {"length field", main_->txtfields[2], 16, {68, 117, 40, 20}},
      {"progress bar", progbar, 18, {18, 142, 360, 20}},
      {"Start", main_->buttons[2], 19, {174, 176, 60, 20}},
  };
  for (const TPlace& place : places) {
    EXPECT_EQ(place.gadget, Nth(place.made)) << place.name;
    EXPECT_EQ(InClientArea(toolkit_, place.gadget), place.client) << place.name;
  }
  EXPECT_EQ(main_->window, Nth(1));
  // The menus' items come right after them, as gadgets 3 and 5, the numbers the dispatch cases use
  // for Exit and About.
  EXPECT_EQ(main_->menus, (std::array<TGadget, 2>{Nth(2), Nth(4)}));
  // No path is taken over from the placeholders while building. The paths stay empty until a
  // requester, a drop or Start sets them, and the streams stay null until a conversion.
  EXPECT_EQ(main_->files, (std::array<std::string, 2>{}));
  EXPECT_EQ(main_->fstream[0], nullptr);
  EXPECT_EQ(main_->fstream[1], nullptr);
}

// Both file buttons read "...", so only the spoken name tells them apart.
TEST_F(ProgramTest, ScreenReadersNameTheGadgetsAndPlaceholdersAreSelected) {
  struct TSpoken {
    TGadget gadget;
    const char* name;
  };
  // clang-format off
  const TSpoken spoken[] = {
      {main_->txtfields[0], "Input file"},    {main_->buttons[0], "Choose input file"},
      {main_->txtfields[1], "Output file"},   {main_->buttons[1], "Choose output file"},
      {main_->dropdown, "Mode"},              {main_->txtfields[2], "Characters per line"},
      {progbar, "Progress"},
  };
  // clang-format on
  for (const TSpoken& s : spoken) EXPECT_EQ(toolkit_.Of(s.gadget).spoken, s.name);
  EXPECT_EQ(toolkit_.Of(Nth(13)).labels, main_->dropdown);      // "Mode: "
  EXPECT_EQ(toolkit_.Of(Nth(15)).labels, main_->txtfields[2]);  // "Length: "
  // The length field already has "Length: " as its label, so the words after it must not claim it
  // a second time.
  EXPECT_EQ(toolkit_.Of(Nth(17)).labels, TGadget::kNull);
  EXPECT_EQ(toolkit_.Of(main_->txtfields[0]).selectWhile, "[Infile]");
  EXPECT_EQ(toolkit_.Of(main_->txtfields[1]).selectWhile, "[Outfile]");
  // "64" is a starting value meant to be used, not a placeholder, so nothing is selected for it.
  EXPECT_EQ(toolkit_.Of(main_->txtfields[2]).selectWhile, "");
}

TEST(ProgramPlaceTest, WindowIsCentredOnTheWorkAreaWithHalvesTruncated) {
  struct TCase {
    TSize area;
    TRect frame;
  };
  // Each place is (area - frame) / 2 in whole numbers: (1023 - 400) / 2 = 311 and (767 - 250) / 2
  // = 258, both cut from a half. An empty area gives -200, -125 and is not clamped to 0.
  const TCase cases[] = {
      {{1920, 1040}, {760, 395, 400, 250}},
      {{1023, 767}, {311, 258, 400, 250}},
      {{400, 250}, {0, 0, 400, 250}},
      {{0, 0}, {-200, -125, 400, 250}},  // no work area known: the place the formula gives
  };
  for (const TCase& c : cases) {
    TRecordingToolkit toolkit;
    // Has to be set before TMain is constructed, because the window is placed while it is being
    // built.
    toolkit.workArea = c.area;
    const TMain main(toolkit, TMain::TLoop::kBuildOnly);
    EXPECT_EQ(toolkit.Of(main.window).rect, c.frame) << c.area.width << " x " << c.area.height;
  }
}

TEST_F(ProgramTest, CreateCurrentPanelBuildsNothingButForZero) {
  const std::size_t before = toolkit_.gadgets.size();
  // Kept to show that a refused call also leaves progbar alone. It is reached without main_, so a
  // rebuilt panel could redirect it unnoticed.
  const TGadget bar = progbar;
  for (int flag : {1, -1, 2, 9999}) main_->CreateCurrentPanel(flag);
  EXPECT_EQ(toolkit_.gadgets.size(), before);
  EXPECT_EQ(progbar, bar);
}

TEST(ProgramStartTest, SetsTheTitleAndRunsTheLoopUntilTheProgramEnds) {
  TRecordingToolkit toolkit;
  RunWindowProgram(toolkit);  // returns only because this toolkit's EndProgram returns
  EXPECT_EQ(toolkit.title, "Tarnwick");
  EXPECT_EQ(toolkit.endStatus, 0);
  // The title is recorded apart from the calls. With no event waiting, the loop goes straight to
  // ending the program with status 0.
  EXPECT_EQ(toolkit.calls, (std::vector<std::string>{"end 0"}));
}

// One run of the loop: what the toolkit answers, the events posted, and what the program then
// showed or asked, with the path fields and files[] afterwards.
struct TDispatchCase {
  const char* name;
  // Handed out one per requester, in order.
  std::vector<std::string> openAnswers;
  std::vector<std::string> saveAnswers;
  // A function rather than a list, because the handles in the events exist only once the case's
  // own TMain is built.
  std::function<std::vector<TEvent>(const TMain&)> events;
  std::vector<std::string> calls;
  // The defaults describe a run that changed nothing, so a case spells out only what it expects to
  // differ.
  std::array<std::string, 2> fields{"[Infile]", "[Outfile]"};
  std::array<std::string, 2> files{};
  // Paths the toolkit reports as not exactly nameable. This check comes before the input and
  // output checks: the case that uses it expects its one message and neither kNoInput nor
  // kNoOutput, although both fields still hold placeholders.
  std::vector<std::string> unnamable{};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TDispatchCase. Without it, a failure would print the case as raw bytes.
void PrintTo(const TDispatchCase& c, std::ostream* out) { *out << c.name; }

TEvent Action(TGadget source, std::int32_t data = 0) { return {kGadgetAction, source, data}; }

// A requester is recorded as one string with its title, filter and starting folder, so a change to
// any of them fails the case.
const std::string kOpen = "open Select Infile|All Files|*.*|/work/folder";
const std::string kSave = "save Create Outfile|All Files|*.*|/work/folder";
// Start reports both problems in one go: a bad input path does not keep the output path from being
// checked.
const std::string kNoInput = std::string("message ") + kNoInputMessage;
const std::string kNoOutput = std::string("message ") + kNoOutputMessage;
const std::string kEnd = "end 0";

class DispatchTest : public ::testing::TestWithParam<TDispatchCase> {};

TEST_P(DispatchTest, LoopCarriesOutEachEventsCommand) {
  const TDispatchCase& c = GetParam();
  TRecordingToolkit toolkit;
  toolkit.openAnswers.assign(c.openAnswers.begin(), c.openAnswers.end());
  toolkit.saveAnswers.assign(c.saveAnswers.begin(), c.saveAnswers.end());
  toolkit.unnamable = c.unnamable;
  TMain main(toolkit, TMain::TLoop::kBuildOnly);
  // Everything is posted before the loop runs, so the events wait together, which is the condition
  // for merging them.
  for (const TEvent& event : c.events(main)) main.Queue().Post(event);
  // Returns once the queue is empty or a command ends the program, since this toolkit's EndProgram
  // returns. That is why each expected list finishes with kEnd.
  main.CheckEvents();
  EXPECT_EQ(toolkit.calls, c.calls);
  EXPECT_EQ(toolkit.Of(main.txtfields[0]).text, c.fields[0]);
  EXPECT_EQ(toolkit.Of(main.txtfields[1]).text, c.fields[1]);
  EXPECT_EQ(main.files, c.files);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Events, DispatchTest,
    ::testing::Values(
        TDispatchCase{"CloseBoxEndsAtOnce", {"/a/in.bin"}, {},
                      [](const TMain& m) {
                        // The click queued behind the close must be dropped. An answer is ready
                        // for it, so if it were carried out, a requester call and a filled field
                        // would show.
                        return std::vector<TEvent>{{kWindowClose, m.window, 0},
                                                   Action(m.buttons[0])};
                      },
                      {kEnd}},
        TDispatchCase{"ExitEndsAtOnce", {"/a/in.bin"}, {},
                      [](const TMain& m) {
                        return std::vector<TEvent>{{kMenuAction, TGadget{3}, TMain::MENU_EXIT},
                                                   Action(m.buttons[0])};
                      },
                      {kEnd}},
        TDispatchCase{"AboutShowsItsText", {}, {},
                      [](const TMain&) {
                        return std::vector<TEvent>{{kMenuAction, TGadget{5}, TMain::MENU_ABOUT}};
                      },
                      {"message " + TMain::AboutText(), kEnd}},
        TDispatchCase{"InputButtonFillsTheInputField", {"/a/in.bin"}, {},
                      [](const TMain& m) { return std::vector<TEvent>{Action(m.buttons[0])}; },
                      {kOpen, kEnd}, {"/a/in.bin", "[Outfile]"}, {"/a/in.bin", ""}},
        TDispatchCase{"OutputButtonFillsTheOutputField", {}, {"/a/out.b64"},
                      [](const TMain& m) { return std::vector<TEvent>{Action(m.buttons[1])}; },
                      {kSave, kEnd}, {"[Infile]", "/a/out.b64"}, {"", "/a/out.b64"}},
        TDispatchCase{"CancelledRequestersLeaveTheFields", {""}, {""},
                      [](const TMain& m) {
                        return std::vector<TEvent>{Action(m.buttons[0]), Action(m.buttons[1])};
                      },
                      {kOpen, kSave, kEnd}},
        TDispatchCase{"StartChecksBothPaths", {}, {},
                      [](const TMain& m) { return std::vector<TEvent>{Action(m.buttons[2])}; },
                      {kNoInput, kNoOutput, kEnd}, {"[Infile]", "[Outfile]"},
                      {"[Infile]", "[Outfile]"}},
        TDispatchCase{"ClicksWaitingTogetherAreOneStart", {}, {},
                      [](const TMain& m) {
                        // The three Start clicks become one at the place of the first, so both
                        // messages come before the requester. Start copies the placeholders into
                        // files, then the unanswered requester clears files[0] while the field
                        // keeps its text.
                        return std::vector<TEvent>{Action(m.buttons[2]), Action(m.buttons[0]),
                                                   Action(m.buttons[2]), Action(m.buttons[2])};
                      },
                      {kNoInput, kNoOutput, kOpen, kEnd}, {"[Infile]", "[Outfile]"},
                      {"", "[Outfile]"}},
        TDispatchCase{"UnnamablePathIsRefusedBeforeAnyCheck", {}, {},
                      [](const TMain& m) { return std::vector<TEvent>{Action(m.buttons[2])}; },
                      {"message The file name \"[Outfile]\" cannot be used: it holds a character "
                       "that no file name here can hold exactly.",
                       kEnd},
                      {"[Infile]", "[Outfile]"}, {"[Infile]", "[Outfile]"}, {"[Outfile]"}},
        TDispatchCase{"EditsFocusListAndWindowEventsAreIgnored", {}, {},
                      [](const TMain& m) {
                        // These reach the loop but must cause no call, including a choice in the
                        // list, whose value is read only at Start, and an action from the File
                        // menu itself rather than one of its items.
                        return std::vector<TEvent>{
                            Action(m.txtfields[0]),         Action(m.txtfields[2]),
                            {kGadgetLostFocus, m.txtfields[1], 0},
                            Action(m.dropdown, 1),          {kWindowMove, m.window, 0},
                            {kWindowSize, m.window, 0},     {kWindowActivate, m.window, 0},
                            {kAppSuspend, TGadget::kNull, 0}, {kAppResume, TGadget::kNull, 0},
                            {kMenuAction, m.menus[0], 0}};
                      },
                      {kEnd}}),
    [](const ::testing::TestParamInfo<TDispatchCase>& param) {
      // GoogleTest allows only letters, digits and underscores here and needs each name to be
      // unique, so the case names are written without spaces.
      return std::string(param.param.name);
    });
// clang-format on

TEST_F(ProgramTest, DroppedFileGoesIntoItsFieldWithoutAnEvent) {
  struct TDrop {
    TGadget onto;
    std::size_t field;
  };
  // Only the output field takes a drop for itself. Anything else, even the length field or the
  // bare window, sends the file to the input field.
  const TDrop drops[] = {{main_->txtfields[1], 1},
                         {main_->txtfields[0], 0},
                         {main_->txtfields[2], 0},
                         {main_->window, 0}};
  for (const TDrop& drop : drops) {
    // A new program for each drop, so the field not dropped on can be checked against its
    // untouched placeholder.
    TRecordingToolkit toolkit;
    TMain main(toolkit, TMain::TLoop::kBuildOnly);
    const TGadget onto = TGadget{static_cast<std::uintptr_t>(drop.onto)};  // the same place
    toolkit.drops->FileDropped(onto, "/dropped/file.bin");
    EXPECT_EQ(toolkit.Of(main.txtfields[drop.field]).text, "/dropped/file.bin");
    EXPECT_EQ(main.files[drop.field], "/dropped/file.bin");
    EXPECT_EQ(toolkit.Of(main.txtfields[1 - drop.field]).text,
              drop.field == 0 ? "[Outfile]" : "[Infile]");
    EXPECT_EQ(toolkit.Of(main.txtfields[2]).text, "64");
    // The drop acts at once: the checks above pass without CheckEvents, and nothing is left for
    // the loop to do a second time.
    EXPECT_TRUE(main.Queue().Empty());
  }
}

TEST_F(ProgramTest, BarShowsTheValueTruncatedToWholePercent) {
  struct TStep {
    float value;
    int percent;
  };
  // 0.999f must give 99, not round up to 100. 0.01f is slightly less than 0.01: times 100 in float
  // it rounds to exactly 1, whereas in double it would be about 0.99999998 and be cut to 0.
  for (const TStep step :
       {TStep{0.5f, 50}, TStep{0.999f, 99}, TStep{0.01f, 1}, TStep{1.0f, 100}, TStep{0.0f, 0}}) {
    main_->SetProgress(step.value);
    EXPECT_EQ(toolkit_.calls.back(), "progress " + std::to_string(step.percent)) << step.value;
    EXPECT_EQ(toolkit_.Of(progbar).percent, step.percent);
  }
}

// A conversion started from the gadgets: the mode from the list, the length from its field.
TEST(ProgramConversionTest, StartConvertsWhatTheGadgetsSay) {
  // The random suffix keeps test runs that share the temporary directory from using each other's
  // files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("tarnwick-program-test-" + std::to_string(std::random_device()()));
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  struct TCase {
    int mode;
    const char* length;
    std::string input;
    std::string output;
  };
  // "Man" encodes to TWFu and " is" to IGlz. A length of 4 breaks after each group and 8 puts both
  // on one line, and the last line gets its CR LF too. The second case also shows that " $8" is
  // read as 8.
  const TCase cases[] = {
      {kEncode, "4", "Man is", "TWFu\r\nIGlz\r\n"},
      {kEncode, " $8", "Man is", "TWFuIGlz\r\n"},
      {kDecode, "-1", "TWFu\r\nIGlz\r\n", "Man is"},  // the length counts only when encoding
  };
  for (const TCase& c : cases) {
    TRecordingToolkit toolkit;
    TMain main(toolkit, TMain::TLoop::kBuildOnly);
    const std::string in = (folder / "in").string();
    const std::string out = (folder / "out").string();
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // conversion opens it.
    std::ofstream(in, std::ios::binary) << c.input;
    toolkit.SetText(main.txtfields[0], in);
    toolkit.SetText(main.txtfields[1], out);
    toolkit.SetText(main.txtfields[2], c.length);
    toolkit.SelectItem(main.dropdown, c.mode);
    main.Queue().Post(Action(main.buttons[2]));
    // The conversion runs inside this call, so the output can be read as soon as it returns.
    main.CheckEvents();
    std::ifstream written(out, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(written), {}};
    EXPECT_EQ(bytes, c.output) << c.length;
    // Guards the index below, which is unsigned and would wrap around for a shorter list.
    ASSERT_GE(toolkit.calls.size(), 3u);
    EXPECT_EQ(toolkit.calls.front(), "progress 0");
    // Second to last, because the loop adds its "end 0" after the conversion's message.
    EXPECT_EQ(toolkit.calls[toolkit.calls.size() - 2], std::string("message ") + kDoneMessage);
    EXPECT_NE(main.fstream[0], nullptr);
    EXPECT_NE(main.fstream[1], nullptr);
    EXPECT_EQ(main.files, (std::array<std::string, 2>{in, out}));
  }
  std::filesystem::remove_all(folder);
}

TEST(AboutTest, SixLinesWithTheVersionLine) {
  std::vector<std::string> lines;
  std::istringstream about(TMain::AboutText());
  for (std::string line; std::getline(about, line, '\n');) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines[0].rfind("Tarnwick - ", 0), 0u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Version: 0.03 | 105 (15.08.2013)");
  EXPECT_EQ(lines[3], "");
  // Lines are parted by LF alone. A CR would otherwise stay at the end of a line split above.
  EXPECT_EQ(TMain::AboutText().find('\r'), std::string::npos);
}

TEST(AboutTest, VersionLineReadsNumbersAndADayOfTheCalendar) {
  struct TCase {
    const char* version;
    const char* date;
    const char* line;
  };
  // Three plain numbers that fit are rewritten with the second padded to two digits, so 0.3.105
  // becomes 0.03 | 105; any other version is shown as given. The date is judged separately: a
  // malformed or impossible one leaves the brackets empty and does not affect the version. 2012 is
  // a leap year and 2013 is not, hence the two results for 29 February.
  const TCase cases[] = {
      {"0.3.105", "2013-08-15", "Version: 0.03 | 105 (15.08.2013)"},
      {"4294967296.1.2", "2013-08-15", "Version: 4294967296.1.2 (15.08.2013)"},  // past 32 bits
      {"1.-2.3", "2013-08-15", "Version: 1.-2.3 (15.08.2013)"},
      {"1.2.3.4", "2013-08-15", "Version: 1.2.3.4 (15.08.2013)"},
      {"1..3", "2013-08-15", "Version: 1..3 (15.08.2013)"},
      {"0.3.105", "2013-02-29", "Version: 0.03 | 105 ()"},  // no such day
      {"0.3.105", "2012-02-29", "Version: 0.03 | 105 (29.02.2012)"},
      {"0.3.105", "2013-13-01", "Version: 0.03 | 105 ()"},
      {"0.3.105", "2013/08/15", "Version: 0.03 | 105 ()"},
      {"0.3.105", "", "Version: 0.03 | 105 ()"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TMain::VersionLine(c.version, c.date), c.line) << c.version << " " << c.date;
  }
}

}  // namespace
}  // namespace tarnwick::test
