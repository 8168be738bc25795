// SPDX-License-Identifier: MIT
// The main window as built: start texts, where every gadget lies, the frame, the menus and the icon.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QApplication>
#include <cstring>

#include "window_fixture.h"

namespace tarnwick::test {
namespace {

// Checks a built main window by reading its Qt widgets through qt_, the program's own object
// through main_ and the gadget handle progbar. The tests go from start state and geometry to
// painted pixels, window flags, menus and icon. Positions are compared in the client area's
// coordinates, whatever widget a gadget is nested in. The icon is checked twice: as the window
// reports it, and byte by byte in the embedded resource. ASSERT guards the checks that later
// indexing or dereferencing relies on, while EXPECT lets a test report several differences in one
// run.
TEST_F(WindowTest, StartsWithThePlaceholderTexts) {
  EXPECT_EQ(qt_.txtfields[0]->text(), "[Infile]");
  EXPECT_EQ(qt_.txtfields[1]->text(), "[Outfile]");
  EXPECT_EQ(qt_.txtfields[2]->text(), "64");
  ASSERT_EQ(qt_.dropdown->count(), 2);
  EXPECT_EQ(qt_.dropdown->itemText(0), "Decode");
  EXPECT_EQ(qt_.dropdown->itemText(1), "Encode");
  EXPECT_EQ(qt_.dropdown->currentIndex(), 0);
  EXPECT_FALSE(qt_.dropdown->isEditable());
  // Ties the handle to the widget: progbar must be the progress bar found under the first text
  // field's parent, or the range checks below would look at another one.
  ASSERT_EQ(TQtToolkit::As<QProgressBar>(progbar),
            qt_.txtfields[0]->parentWidget()->findChild<QProgressBar*>());
  EXPECT_EQ(qt_.progbar->value(), 0);
  EXPECT_EQ(qt_.progbar->minimum(), 0);
  EXPECT_EQ(qt_.progbar->maximum(), 100);
  EXPECT_TRUE(main_->files[0].empty());
  EXPECT_TRUE(main_->files[1].empty());
  EXPECT_EQ(main_->fstream[0], nullptr);
  EXPECT_EQ(main_->fstream[1], nullptr);
  for (const QPushButton* button : qt_.buttons) EXPECT_FALSE(button->isDefault());
  EXPECT_EQ(qt_.buttons[0]->text(), "...");
  EXPECT_EQ(qt_.buttons[1]->text(), "...");
  EXPECT_EQ(qt_.buttons[2]->text(), "Start");
  EXPECT_EQ(qt_.panels[1]->title(), "Convert options:");
  EXPECT_TRUE(qt_.panels[0]->title().isEmpty());
}

TEST_F(WindowTest, GadgetsLieWhereTheLayoutPutsThem) {
  struct TPlace {
    const char* name;
    QWidget* gadget;
    QRect rect;  // relative to the window's client area
  };
  const TPlace places[] = {
      {"outer frame", qt_.panels[0], {0, 0, 416, 263}},
      {"options frame", qt_.panels[1], {4, 16, 390, 150}},
      {"input field", qt_.txtfields[0], {18, 32, 300, 20}},
      {"input button", qt_.buttons[0], {338, 32, 40, 20}},
      {"output field", qt_.txtfields[1], {18, 57, 300, 20}},
      {"output button", qt_.buttons[1], {338, 57, 40, 20}},
      {"mode list", qt_.dropdown, {68, 92, 80, 20}},
      {"length field", qt_.txtfields[2], {68, 117, 40, 20}},
      {"progress bar", qt_.progbar, {18, 142, 360, 20}},
      {"Start", qt_.buttons[2], {174, 176, 60, 20}},
  };
  QWidget* client = qt_.window->centralWidget();
  // The client area starts directly under the menu bar, so a rectangle at y 0 below means the
  // first row after the menus, not the top of the window.
  EXPECT_EQ(client->mapTo(qt_.window, QPoint(0, 0)).y(), qt_.window->menuBar()->height());
  for (const TPlace& place : places) {
    // mapTo carries the gadget's own origin through all its parents up to the client area, so
    // gadgets inside a frame and the frames themselves can share one table.
    const QRect actual(place.gadget->mapTo(client, QPoint(0, 0)), place.gadget->size());
    EXPECT_EQ(actual, place.rect) << place.name;
  }

  // The labels and the separator: at their place, the labels at least their width.
  const auto labels = qt_.panels[1]->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 3);
  struct TLabelPlace {
    QString text;
    QPoint at;
    int width;
  };
  const TLabelPlace labelPlaces[] = {
      {"Mode: ", {18, 92}, 40}, {"Length: ", {18, 117}, 40}, {"characters per line", {118, 117}, 120}};
  for (const TLabelPlace& expected : labelPlaces) {
    // Stays null when no label has the expected text; the ASSERT below then ends the test before
    // the pointer is used.
    const QLabel* label = nullptr;
    for (const QLabel* candidate : labels) {
      if (candidate->text() == expected.text) label = candidate;
    }
    ASSERT_NE(label, nullptr) << expected.text.toStdString();
    EXPECT_EQ(label->mapTo(client, QPoint(0, 0)), expected.at) << expected.text.toStdString();
    EXPECT_GE(label->width(), expected.width);
    EXPECT_EQ(label->height(), 20);
    EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
  }
  // QLabel derives from QFrame, so this list holds labels too; the HLine shape is what picks out
  // the separator.
  const auto separators = qt_.panels[1]->findChildren<QFrame*>(Qt::FindDirectChildrenOnly);
  bool found = false;
  for (const QFrame* frame : separators) {
    if (frame->frameShape() != QFrame::HLine) continue;
    found = true;
    EXPECT_EQ(QRect(frame->mapTo(client, QPoint(0, 0)), frame->size()), QRect(18, 82, 370, 2));
    EXPECT_EQ(frame->frameShadow(), QFrame::Sunken);
  }
  EXPECT_TRUE(found);
}

TEST_F(WindowTest, OptionsFrameHasItsCaptionInTheTopEdge) {
  const QImage picture = qt_.panels[1]->grab().toImage();
  // On a scaled screen the grabbed picture has more pixels than the widget has units. With a ratio
  // of 2, the point (10, 5) is read at pixel (20, 10).
  const qreal scale = picture.devicePixelRatio();
  const QColor background = qt_.panels[1]->palette().color(QPalette::Window);
  const auto drawn = [&](int x, int y) {
    return picture.pixelColor(qRound(x * scale), qRound(y * scale)) != background;
  };
  // The top line, right of the caption where no gadget lies: the first row drawn, above the gadgets
  // of the frame's client area, which starts 16 pixels down.
  const int right = qt_.panels[1]->width() - 4;
  // Ends at 16 if nothing is drawn in the column, which fails the second check. A value of 0 would
  // mean the edge is in the very first row, with no room for letters above it.
  int line = 0;
  while (line < 16 && !drawn(right, line)) ++line;
  EXPECT_GT(line, 0);
  EXPECT_LT(line, 16);
  // The caption's letters reach both above and below that line.
  const int captionEnd = qt_.panels[1]->fontMetrics().horizontalAdvance("Convert options:");
  bool above = false;
  bool below = false;
  for (int x = 0; x < captionEnd; ++x) {
    for (int y = 0; y < 16; ++y) {
      if (!drawn(x, y)) continue;
      above = above || y < line;
      // Row line + 1 counts neither as above nor as below, so an edge two rows thick is not taken
      // for something below the line.
      below = below || y > line + 1;
    }
  }
  EXPECT_TRUE(above);
  EXPECT_TRUE(below);
}

TEST_F(WindowTest, OuterFrameCutOffByTheWindow) {
  const QWidget* client = qt_.window->centralWidget();
  // The outer frame is 416 by 263 while the whole window is 400 by 250, so its right and bottom
  // edges fall outside the visible area.
  EXPECT_GT(qt_.panels[0]->width(), client->width());
  EXPECT_GT(qt_.panels[0]->height(), client->height());
}

TEST_F(WindowTest, WindowIsCentredFixedAndHasOnlyACloseBox) {
  // Half of what the window leaves free: (1920 - 400) / 2 = 760, and for the height (1040 - 250) /
  // 2 = 395. For 1023 the half is 311.5, which becomes 311.
  EXPECT_EQ(TMain::FrameX(1920), 760);
  EXPECT_EQ(TMain::FrameY(1040), 395);
  EXPECT_EQ(TMain::FrameX(1023), 311);  // halves are truncated

  QMainWindow* window = qt_.window;
  EXPECT_EQ(window->windowTitle(), "Tarnwick");
  EXPECT_TRUE(window->isVisible());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // frameGeometry includes the title bar and borders, so 400 by 250 is the outer size, not that of
  // the client area.
  EXPECT_EQ(window->frameGeometry(),
            QRect(TMain::FrameX(area.width()), TMain::FrameY(area.height()), 400, 250));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window->findChild<QStatusBar*>(), nullptr);
}

TEST_F(WindowTest, MenusCarryTheirTagsAndNoShortcuts) {
  const QList<QAction*> bar = qt_.window->menuBar()->actions();
  ASSERT_EQ(bar.size(), 2);
  EXPECT_EQ(qt_.menus[0]->title(), "&File");
  EXPECT_EQ(qt_.menus[1]->title(), "&Help");
  EXPECT_EQ(bar[0], qt_.menus[0]->menuAction());
  EXPECT_EQ(bar[1], qt_.menus[1]->menuAction());
  const QList<QAction*> file = qt_.menus[0]->actions();
  const QList<QAction*> help = qt_.menus[1]->actions();
  ASSERT_EQ(file.size(), 1);
  ASSERT_EQ(help.size(), 1);
  EXPECT_EQ(file[0]->text(), "E&xit");
  // The action carries its menu number as data, so the entry can be identified without comparing
  // its text.
  EXPECT_EQ(file[0]->data().toInt(), TMain::MENU_EXIT);
  EXPECT_EQ(help[0]->text(), "&About");
  EXPECT_EQ(help[0]->data().toInt(), TMain::MENU_ABOUT);
  // The ampersands in the texts only mark mnemonics; a shortcut would be a separate key sequence,
  // and none may be set.
  for (const QAction* item : {file[0], help[0]}) EXPECT_TRUE(item->shortcut().isEmpty());
}

TEST_F(WindowTest, CreateCurrentPanelBuildsOnlyForZero) {
  // Counts all descendants, so a widget added at any depth shows. Comparing progbar as well
  // catches a bar that was replaced while the count stayed the same.
  const auto before = qt_.window->findChildren<QWidget*>().size();
  const TGadget bar = progbar;
  for (int flag : {1, -1, 2, 9999}) main_->CreateCurrentPanel(flag);
  EXPECT_EQ(qt_.window->findChildren<QWidget*>().size(), before);
  EXPECT_EQ(progbar, bar);
}

TEST_F(WindowTest, WindowCarriesTheEmbeddedIcon) {
  const QIcon icon = qt_.window->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(99, 99)));
}

// Needs no window: it reads the resource and follows the icon format from the directory at offset
// 0 to the bitmap header at 22.
TEST(EmbeddedIconTest, IsOneIconFileOf99By99At24Bits) {
  QFile file(QString::fromLatin1(kIconResource));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // Has to stop the test on a mismatch, because the fixed offsets below are read without further
  // range checks.
  ASSERT_EQ(bytes.size(), 31346);
  // Little-endian, low byte first. The casts to unsigned char keep bytes of 128 and above from
  // being sign-extended and spoiling the result.
  const auto u16 = [&](int at) {
    return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                            static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(u16(0), 0);        // reserved
  EXPECT_EQ(u16(2), 1);        // an icon
  EXPECT_EQ(u16(4), 1);        // one image
  EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 99);
  EXPECT_EQ(static_cast<unsigned char>(bytes[7]), 99);
  EXPECT_EQ(u16(12), 24);      // bits per pixel
  EXPECT_EQ(u32(14), 31324);   // image bytes
  EXPECT_EQ(u32(18), 22);      // image offset
  EXPECT_EQ(u32(22), 40);      // bitmap header
  EXPECT_EQ(u32(26), 99);      // width
  // An icon's bitmap header counts the colour rows and the mask rows together: 2 * 99 = 198.
  EXPECT_EQ(u32(30), 198);     // colour and mask rows
  EXPECT_EQ(u16(36), 24);
  // Rows are padded to multiples of 4 bytes: 99 * 3 = 297 becomes 300 for colour, and 99 mask bits
  // take 13 bytes, padded to 16. With 22 bytes of directory and 40 of header that makes 62 + 29700
  // + 1584 = 31346.
  EXPECT_EQ(22 + 40 + 99 * 300 + 99 * 16, 31346);
}

TEST_F(WindowTest, MissingIconFileLeavesTheIcon) {
  QWidget widget;
  SetWindowIconFromFile(&widget, PathOf("nothing.ico"), 0);
  // A widget without an icon of its own reports the application's, so either that one or a null
  // icon shows that nothing was set.
  EXPECT_TRUE(widget.windowIcon().cacheKey() == QApplication::windowIcon().cacheKey() ||
              widget.windowIcon().isNull());
  SetWindowIconFromFile(&widget, QString::fromLatin1(kIconResource), 1);  // no second image
  // A null widget must be tolerated; the test passes this point only if the call returns.
  SetWindowIconFromFile(nullptr, QString::fromLatin1(kIconResource), 0);
  // Had the call with index 1 fallen back to the first image, its 99 by 99 size would be listed
  // here.
  EXPECT_TRUE(widget.windowIcon().availableSizes().isEmpty());
}

}  // namespace
}  // namespace tarnwick::test
