// SPDX-License-Identifier: MIT
// The loop's commands, driven through the window's own gadgets: Start with its checks, the
// conversions, the requesters, About, Exit and the close box, and the events the loop ignores.
#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <ostream>

#include "start.h"
#include "window_conversion.h"
#include "startup.h"
#include "window_fixture.h"

namespace tarnwick::test {
namespace {

// Drives a window whose desktop records message boxes and answers requesters from lists, then
// checks messages, gadgets and files on disk. Clicks and keys only queue events, and nothing is
// carried out until the loop runs, so a test sets up its fields and answers first, runs the loop,
// and compares afterwards. Tests about the events themselves take them with Drain instead. The
// last two tests cover start-up and the loop inside the constructor of TMain.
const QString kNoInput = QString::fromLatin1(kNoInputMessage);
const QString kNoOutput = QString::fromLatin1(kNoOutputMessage);
const QString kDone = QString::fromLatin1(kDoneMessage);

// The Base64 text file of `bytes` in lines of `length` (0: one line), each ended by CR LF.
QByteArray Wrapped(const QByteArray& bytes, int length) {
  // 1000 bytes make 1336 characters; at length 76 that is 17 full lines and one of 44, since mid()
  // returns only what is left. A text that is an exact multiple of the length gets no empty line
  // at its end.
  const QByteArray text = bytes.toBase64();
  if (length <= 0) return text + "\r\n";
  QByteArray out;
  for (qsizetype at = 0; at < text.size(); at += length) out += text.mid(at, length) + "\r\n";
  // An empty text never enters the loop, but the file still holds one line end.
  if (text.isEmpty()) out = "\r\n";
  return out;
}

// Repeatable bytes: 11, 48, 85 and so on. As 37 is odd, any 256 in a row hold each byte value
// once, line ends and zero included.
QByteArray SampleBytes(int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes.append(static_cast<char>((i * 37 + 11) % 256));
  return bytes;
}

void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Both checks run before Start gives up: the placeholder texts count as no name, and a missing
// input does not hide the message about the output.
TEST_F(WindowTest, StartWithUntouchedFieldsShowsBothMessagesAndOpensNothing) {
  Click(qt_.buttons[2]);
  RunUntilClosed();
  EXPECT_EQ(desktop_.messages, (std::vector<QString>{kNoInput, kNoOutput}));
  EXPECT_TRUE(Entries().isEmpty());
  EXPECT_EQ(main_->fstream[0], nullptr);
  EXPECT_EQ(main_->fstream[1], nullptr);
  EXPECT_EQ(main_->files[0], "[Infile]");
  EXPECT_EQ(main_->files[1], "[Outfile]");
}

// An output name without a folder part counts as no output, even with a good input. The refusal
// leaves the bar alone, so the 42 must survive, whereas a refused length sets it to 0.
TEST_F(WindowTest, BareOutputNameIsRefused) {
  WriteFile("in.bin", "abc");
  qt_.progbar->setValue(42);
  StartConversion(PathOf("in.bin"), "out.txt", 0);
  EXPECT_EQ(desktop_.messages, (std::vector<QString>{kNoOutput}));
  EXPECT_EQ(Entries(), QStringList{"in.bin"});
  EXPECT_EQ(qt_.progbar->value(), 42);  // the bar is not touched
}

TEST_F(WindowTest, EncodesThroughTheWindow) {
  const QByteArray input = SampleBytes(1000);
  WriteFile("in.bin", input);
  // Typed over the placeholder texts, as a user would.
  for (QLineEdit* field : qt_.txtfields) field->selectAll();
  QTest::keyClicks(qt_.txtfields[0], PathOf("in.bin"));
  QTest::keyClicks(qt_.txtfields[1], PathOf("out.b64"));
  QTest::keyClicks(qt_.txtfields[2], "76");
  ASSERT_EQ(qt_.txtfields[0]->text(), PathOf("in.bin"));
  qt_.dropdown->setCurrentIndex(1);
  Click(qt_.buttons[2]);
  RunUntilClosed();
  EXPECT_EQ(desktop_.messages, (std::vector<QString>{kDone}));
  EXPECT_EQ(ReadFile("out.b64"), Wrapped(input, 76));
  EXPECT_EQ(qt_.progbar->value(), 100);
  EXPECT_NE(main_->fstream[0], nullptr);
  EXPECT_NE(main_->fstream[1], nullptr);
}

// The three clicks come before the loop runs and merge into one waiting Start; carried out one by
// one they would give three messages.
TEST_F(WindowTest, ClicksWhileBusyArriveAsOneStart) {
  WriteFile("in.bin", "abc");
  Fill(PathOf("in.bin"), PathOf("out.b64"), 1);
  for (int i = 0; i < 3; ++i) Click(qt_.buttons[2]);  // as if clicked during a conversion
  RunUntilClosed();
  EXPECT_EQ(desktop_.messages, (std::vector<QString>{kDone}));
  EXPECT_EQ(ReadFile("out.b64"), "YWJj\r\n");
}

// Input that waits during a conversion must be taken in before the message box goes up, because a
// modal box keeps input from the window beneath it. The first click gives one kDone, the three
// posted clicks merge into a second, and the close then ends the loop.
TEST_F(WindowTest, InputDuringAConversionIsCarriedOutAfterIt) {
  WriteFile("in.bin", "abc");
  Fill(PathOf("in.bin"), PathOf("out.b64"), 1);
  desktop_.modal = true;
  Click(qt_.buttons[2]);
  // What waits for the window when the conversion ends: three clicks on Start, then the close box.
  // Posted to the window as the window system delivers them, so that a modal box blocks them.
  QWindow* window = qt_.window->windowHandle();
  const QPoint start = qt_.buttons[2]->mapTo(qt_.window, QPoint(30, 10));
  const QPoint global = qt_.window->mapToGlobal(start);
  for (int i = 0; i < 3; ++i) {
    // Positions are in window coordinates because the event goes to the QWindow. postEvent takes
    // ownership, so the events must come from new.
    QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, start, global,
                                                        Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonRelease, start, global,
                                                        Qt::LeftButton, Qt::NoButton, {}));
  }
  QCoreApplication::postEvent(window, new QCloseEvent);
  // Should the close be lost, the loop would wait for ever: close it later from here.
  QTimer::singleShot(5000, qt_.window, [this] { qt_.window->close(); });
  main_->CheckEvents();
  EXPECT_EQ(desktop_.messages, (std::vector<QString>{kDone, kDone}));
  EXPECT_EQ(desktop_.endStatus, 0);
  EXPECT_EQ(ReadFile("out.b64"), "YWJj\r\n");
}

// The bar shows trunc(value * 100) percent: 99.96 % is 99, not 100.
TEST_F(WindowTest, BarShowsTheValueTruncatedToWholePercent) {
  const std::pair<float, int> cases[] = {{0.004f, 0}, {0.4299f, 42}, {0.9996f, 99}, {1.0f, 100}};
  for (const auto& [value, percent] : cases) {
    main_->SetProgress(value);
    EXPECT_EQ(qt_.progbar->value(), percent) << value;
  }
}

TEST_F(WindowTest, DecodesThroughTheWindow) {
  const QByteArray bytes = SampleBytes(777);
  WriteFile("in.b64", Wrapped(bytes, 64));
  StartConversion(PathOf("in.b64"), PathOf("out.bin"), 0);
  EXPECT_EQ(desktop_.messages, (std::vector<QString>{kDone}));
  EXPECT_EQ(ReadFile("out.bin"), bytes);
}

TEST_F(WindowTest, RelativePathsResolveAgainstTheWorkingDirectory) {
  WriteFile("in.bin", "hello");
  // The input may be a bare name, but the output needs its "./".
  StartConversion("in.bin", "./out.b64", 1);
  EXPECT_EQ(desktop_.messages, (std::vector<QString>{kDone}));
  EXPECT_EQ(ReadFile("out.b64"), "aGVsbG8=\r\n");
}

TEST_F(WindowTest, SecondStartReplacesTheStreamsAndReadsTheFirstOutputWhole) {
  const QByteArray bytes = SampleBytes(5000);
  WriteFile("in.bin", bytes);
  StartConversion(PathOf("in.bin"), PathOf("mid.b64"), 1);
  // Kept only as an address to compare: the second Start replaces the stream, so the pointer must
  // not be followed after it.
  const TStream* first = main_->fstream[1].get();
  // The first output is read at once, so all of it must have reached the file when its conversion
  // ends; text left in a buffer would shorten back.bin.
  StartConversion(PathOf("mid.b64"), PathOf("back.bin"), 0);
  EXPECT_EQ(desktop_.messages, (std::vector<QString>{kDone, kDone}));
  EXPECT_EQ(ReadFile("back.bin"), bytes);
  EXPECT_NE(main_->fstream[1].get(), first);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct TLengthCase {
  const char* name;
  const char* text;
  int lineLength;  // 0: one line
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TLengthCase; without it failures print raw bytes.
void PrintTo(const TLengthCase& c, std::ostream* out) { *out << c.name; }

class LengthFieldTest : public WindowTest, public ::testing::WithParamInterface<TLengthCase> {};

// A leading number is read and what follows it ignored; no number at all counts as 0, one line,
// and is no error. "$40" is hexadecimal, 4 * 16 = 64, and "%101" binary, 4 + 1 = 5. The 300 bytes
// make 400 characters: at 64, six full lines and one of 16.
TEST_P(LengthFieldTest, ReadsTheLengthFieldAsAnInteger) {
  const QByteArray input = SampleBytes(300);
  WriteFile("in.bin", input);
  StartConversion(PathOf("in.bin"), PathOf("out.b64"), 1, QString::fromLatin1(GetParam().text));
  EXPECT_EQ(desktop_.messages, (std::vector<QString>{kDone}));
  EXPECT_EQ(ReadFile("out.b64"), Wrapped(input, GetParam().lineLength));
}

INSTANTIATE_TEST_SUITE_P(Texts, LengthFieldTest,
                         ::testing::Values(TLengthCase{"NoDigits", "abc", 0},
                                           TLengthCase{"LeadingSpace", " 64", 64},
                                           TLengthCase{"TrailingLetters", "64abc", 64},
                                           TLengthCase{"Hexadecimal", "$40", 64},
                                           TLengthCase{"Binary", "%101", 5},
                                           TLengthCase{"Empty", "", 0},
                                           TLengthCase{"PlusSign", "+76", 76}),
                         [](const ::testing::TestParamInfo<TLengthCase>& param) {
                           return std::string(param.param.name);
                         });

// The sign is read as part of the number, so -5 is refused and not taken as one line the way 0 is.
// The bar goes back to 0, so an old 100 cannot look like success.
TEST_F(WindowTest, NegativeLengthIsRefusedAndWritesNothing) {
  WriteFile("in.bin", "abc");
  qt_.progbar->setValue(100);  // as a conversion before left it
  StartConversion(PathOf("in.bin"), PathOf("out.b64"), 1, "-5");
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_NE(desktop_.messages[0], kDone);
  EXPECT_EQ(Entries(), QStringList{"in.bin"});
  EXPECT_EQ(qt_.progbar->value(), 0);
}

// A bad character keeps the old output; the message names it first and, when the file does not look
// like Base64 text at all, says how to make Base64 text of it.
TEST_F(WindowTest, InvalidBase64KeepsTheOldOutputAndHintsAtEncode) {
  const QString hint =
      "The input file does not look like Base64 text. To turn a file into Base64 text, "
      "choose \"Encode\".";
  struct Case {
    const char* name;
    QByteArray text;
    const char* first;  // the message's first line
    bool hinted;
  };
  // 3000 bytes make 4000 characters in lines of 76 plus CR LF, 78 bytes each. Offset 100 in the
  // file therefore lies in the second line, and without the two bytes of the first line end its
  // index in the joined text is 98.
  QByteArray mistake = Wrapped(SampleBytes(3000), 76);
  mistake[100] = '*';
  // The binary sample starts at byte 121 because (121 * 37 + 11) % 256 = 4488 % 256 = 136, which
  // is no Base64 character, so decoding fails at index 0. Being short does not bring the hint: one
  // mistake in five characters gets none.
  const Case cases[] = {
      {"a mistake in a Base64 text", mistake, "Bad Base64 input character at 98: 42 (\"*\").",
       false},
      {"a binary file", SampleBytes(3000).mid(121), "Bad Base64 input character at 0: 136.", true},
      {"one mistake in a short text", "QUJD*\r\n", "Bad Base64 input character at 4: 42 (\"*\").",
       false},
      {"a few bytes", "\x88\x01\xff", "Bad Base64 input character at 0: 136.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop_.messages.clear();
    WriteFile("in.b64", c.text);
    WriteFile("out.bin", "old");
    StartConversion(PathOf("in.b64"), PathOf("out.bin"), 0);
    ASSERT_EQ(desktop_.messages.size(), 1u);
    const QStringList lines = desktop_.messages[0].split(u'\n');
    EXPECT_EQ(lines[0].toStdString(), c.first);
    EXPECT_EQ(lines.contains(hint), c.hinted) << desktop_.messages[0].toStdString();
    EXPECT_EQ(ReadFile("out.bin"), "old");
  }
}

// A name that held bytes no text can show reaches the window with U+FFFD in their place; as bytes
// that would name another file (the one whose name holds U+FFFD itself), so it is refused.
TEST_F(WindowTest, NameThatHasNoExactBytesIsRefused) {
  const QString replaced = QStringLiteral("a") + QChar(QChar::ReplacementCharacter);
  // The file really exists under that name, so the refusal comes from the name and not from a
  // missing input.
  WriteFile(replaced, "another file");
  StartConversion(PathOf(replaced), PathOf("out.b64"), 1);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0], "The file name \"" + PathOf(replaced) +
                                      "\" cannot be used: it holds a character that no file name "
                                      "here can hold exactly.");
  EXPECT_EQ(Entries(), QStringList{replaced});
}

TEST_F(WindowTest, RequestersFillTheFieldsFromTheWorkingDirectory) {
  desktop_.openAnswers = {PathOf("chosen.bin")};
  desktop_.saveAnswers = {PathOf("target.b64")};
  Click(qt_.buttons[0]);
  Click(qt_.buttons[1]);
  RunUntilClosed();
  ASSERT_EQ(desktop_.openRequests.size(), 1u);
  ASSERT_EQ(desktop_.saveRequests.size(), 1u);
  EXPECT_EQ(desktop_.openRequests[0].title, "Select Infile");
  EXPECT_EQ(desktop_.saveRequests[0].title, "Create Outfile");
  EXPECT_EQ(desktop_.openRequests[0].directory, QDir::currentPath());
  EXPECT_EQ(desktop_.saveRequests[0].directory, QDir::currentPath());
  EXPECT_EQ(qt_.txtfields[0]->text(), PathOf("chosen.bin"));
  EXPECT_EQ(qt_.txtfields[1]->text(), PathOf("target.b64"));
  EXPECT_EQ(main_->files[0], PathOf("chosen.bin").toStdString());
  EXPECT_TRUE(desktop_.messages.empty());
}

TEST_F(WindowTest, CancelledRequesterLeavesTheField) {
  qt_.txtfields[0]->setText("typed in");
  desktop_.openAnswers = {QString()};
  desktop_.saveAnswers = {QString()};
  Click(qt_.buttons[0]);
  Click(qt_.buttons[1]);
  RunUntilClosed();
  EXPECT_EQ(qt_.txtfields[0]->text(), "typed in");
  EXPECT_EQ(qt_.txtfields[1]->text(), "[Outfile]");
  // After a cancelled requester files is empty while the field keeps its text, so the two need not
  // agree.
  EXPECT_TRUE(main_->files[0].empty());
  EXPECT_TRUE(main_->files[1].empty());
}

// This desktop's EndProgram returns, so the loop itself has to stop after it; if it went on, the
// waiting Start would show messages.
TEST_F(WindowTest, ExitEndsTheProgramWithStatusZero) {
  qt_.menus[0]->actions().constFirst()->trigger();
  Click(qt_.buttons[2]);  // never reached: the program has ended
  main_->CheckEvents();
  EXPECT_EQ(desktop_.endStatus, 0);
  EXPECT_TRUE(desktop_.messages.empty());
}

// close() only raises an event, and the window refuses to close by itself; it stays visible until
// the program ends, which this desktop only records.
TEST_F(WindowTest, CloseBoxEndsTheProgramButLeavesTheWindow) {
  qt_.window->close();
  Click(qt_.buttons[2]);
  main_->CheckEvents();
  EXPECT_EQ(desktop_.endStatus, 0);
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_TRUE(qt_.window->isVisible());
}

TEST_F(WindowTest, AboutShowsSixLines) {
  qt_.menus[1]->actions().constFirst()->trigger();
  RunUntilClosed();
  ASSERT_EQ(desktop_.messages.size(), 1u);
  const QStringList lines = desktop_.messages[0].split(u'\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_TRUE(lines[0].startsWith("Tarnwick - "));
  EXPECT_GT(lines[0].size(), QString("Tarnwick - ").size());
  EXPECT_TRUE(lines[1].isEmpty());
  EXPECT_EQ(lines[2], "Version: 0.03 | 105 (15.08.2013)");
  EXPECT_TRUE(lines[3].isEmpty());
  EXPECT_FALSE(lines[4].isEmpty());
  EXPECT_TRUE(lines[5].contains(".example"));
  EXPECT_FALSE(desktop_.messages[0].contains(u'\r'));
}

// The About box's version line comes from the build's version and date: AboutShowsSixLines checks
// it for this version (0.3.105 of 2013-08-15); another version or date gives another line.
TEST(AboutVersionTest, VersionLineIsDerivedFromTheVersionAndItsDate) {
  struct Case {
    const char* version;
    QDate date;
    const char* line;
  };
  const Case cases[] = {
      {"0.3.105", QDate(2013, 8, 15), "Version: 0.03 | 105 (15.08.2013)"},
      {"1.12.7", QDate(2027, 1, 2), "Version: 1.12 | 7 (02.01.2027)"},  // two-digit minor as is
      {"0.08.009", QDate(2027, 1, 2), "Version: 0.08 | 9 (02.01.2027)"},  // read as numbers
      {"1.0", QDate(2027, 1, 2), "Version: 1.0 (02.01.2027)"},  // not three numbers: as it stands
  };
  // The date goes in as ISO text, 2013-08-15, and comes out day first. Numbers are read and
  // written anew: the minor is padded to two digits, so 3 becomes 03 and 08 stays 08, while 009
  // loses its zeros.
  for (const Case& c : cases) {
    EXPECT_EQ(TMain::VersionLine(c.version, c.date.toString(Qt::ISODate).toStdString()), c.line);
  }
}

TEST_F(WindowTest, LoopIgnoresEditsModeChangesAndOtherEvents) {
  QTest::keyClicks(qt_.txtfields[2], "0");
  QTest::keyClick(qt_.dropdown, Qt::Key_Down);
  ASSERT_EQ(qt_.dropdown->currentIndex(), 1);
  RunUntilClosed();
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_TRUE(Entries().isEmpty());
  EXPECT_TRUE(desktop_.openRequests.empty());
}

// Events come out in the order of the actions, not of the gadgets: button 1 is pressed before
// button 0. The dropdown's data is its new index.
TEST_F(WindowTest, GadgetsRaiseTheirEvents) {
  QTest::keyClicks(qt_.txtfields[0], "ab");  // two edits, merged into one waiting event
  QTest::keyClick(qt_.dropdown, Qt::Key_Down);
  QTest::keyClick(qt_.buttons[1], Qt::Key_Return);
  QTest::keyClick(qt_.buttons[0], Qt::Key_Space);
  qt_.menus[1]->actions().constFirst()->trigger();
  const std::vector<TEvent> events = Drain();
  std::vector<std::tuple<std::int32_t, TGadget, std::int32_t>> seen;
  for (const TEvent& event : events) {
    // Moves, activation and focus depend on the window system and may come at any moment, so they
    // are left out of the comparison.
    if (event.id == kWindowActivate || event.id == kWindowMove || event.id == kWindowSize ||
        event.id == kAppResume || event.id == kAppSuspend || event.id == kGadgetLostFocus) {
      continue;
    }
    seen.emplace_back(event.id, event.source, event.data);
  }
  const decltype(seen) expected = {
      {kGadgetAction, main_->txtfields[0], 0},
      {kGadgetAction, main_->dropdown, 1},
      {kGadgetAction, main_->buttons[1], 0},
      {kGadgetAction, main_->buttons[0], 0},
      {kMenuAction, TQtToolkit::Handle(qt_.menus[1]->actions().constFirst()), TMain::MENU_ABOUT},
  };
  EXPECT_EQ(seen, expected);
}

// Only the user's changes raise events, so code can fill the gadgets without the loop hearing of
// it.
TEST_F(WindowTest, SettingFromCodeRaisesNoEvent) {
  qt_.txtfields[0]->setText("x");
  qt_.dropdown->setCurrentIndex(1);
  qt_.dropdown->setCurrentIndex(0);
  EXPECT_TRUE(Drain().empty());
  // Choosing the item already shown is no change either.
  QTest::keyClick(qt_.dropdown, Qt::Key_Up);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowTest, FieldLosingFocusRaisesLostFocus) {
  qt_.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(qt_.window));
  qt_.txtfields[1]->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return qt_.txtfields[1]->hasFocus(); }));
  // Throws away what activation and the first focus change raised, so a lost-focus event found
  // below comes from leaving field 1.
  Drain();
  qt_.txtfields[2]->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return qt_.txtfields[2]->hasFocus(); }));
  bool lost = false;
  for (const TEvent& event : Drain()) {
    if (event.id == kGadgetLostFocus) {
      EXPECT_EQ(event.source, main_->txtfields[1]);
      lost = true;
    }
  }
  EXPECT_TRUE(lost);
}

TEST_F(WindowTest, PlaceholderIsSelectedOnFocusAndClick) {
  qt_.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(qt_.window));
  QLineEdit* input = qt_.txtfields[0];
  QLineEdit* output = qt_.txtfields[1];
  QTest::mouseClick(output, Qt::LeftButton, {}, QPoint(5, 10));
  // The selection may come after the click has been handled, so the test waits for it; typing then
  // replaces the whole placeholder.
  EXPECT_TRUE(QTest::qWaitFor([&] { return output->selectedText() == "[Outfile]"; }));
  QTest::keyClicks(output, "out.b64");
  EXPECT_EQ(output->text(), "out.b64");
  QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(5, 10));
  EXPECT_TRUE(QTest::qWaitFor([&] { return input->selectedText() == "[Infile]"; }));
  // Clicked again while it has the focus, as the first field has from the start.
  QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 10));
  QTest::qWait(50);
  EXPECT_EQ(input->selectedText(), "[Infile]");
  // A path that was typed in is no placeholder: the click only places the cursor.
  QTest::mouseClick(output, Qt::LeftButton, {}, QPoint(5, 10));
  QTest::qWait(50);
  EXPECT_TRUE(output->hasFocus());
  EXPECT_FALSE(output->hasSelectedText());
}

// Sent directly, the event comes back with the window's answer in it: ignored, so Qt keeps the
// window open, and one kWindowClose waits for the loop.
TEST_F(WindowTest, CloseEventIsRefused) {
  QCloseEvent close;
  QCoreApplication::sendEvent(qt_.window, &close);
  EXPECT_FALSE(close.isAccepted());
  const std::vector<TEvent> events = Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, kWindowClose);
  EXPECT_EQ(events[0].source, main_->window);
}

TEST(StartUpTest, WorkingDirectoryBecomesTheExecutableFolder) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(EnterExecutableFolder());
  EXPECT_EQ(QDir::current().canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
  // The working directory belongs to the whole process, so it is put back for other tests.
  QDir::setCurrent(before);
}

// The loop runs inside the constructor, so nothing after it could close the window. The timer is
// set beforehand, fires once events are handled, and finds the window by its title.
TEST(ProgramLoopTest, ConstructorRunsTheLoopUntilTheProgramEnds) {
  TAnsweringDesktop desktop;
  QTimer::singleShot(0, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowTitle() == "Tarnwick" && widget->isVisible()) widget->close();
    }
  });
  TQtToolkit toolkit(desktop);
  TMain main(toolkit);  // returns only because this desktop's EndProgram returns
  EXPECT_EQ(desktop.endStatus, 0);
  EXPECT_TRUE(TQtToolkit::As<QMainWindow>(main.window)->isVisible());
}

}  // namespace
}  // namespace tarnwick::test
