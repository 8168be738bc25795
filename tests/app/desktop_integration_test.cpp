// SPDX-License-Identifier: MIT
// What the window adds for desktop users: dropping files, accessible names and the tab order.
#include <QAccessible>
#include <QCoreApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <ostream>

#include "window_fixture.h"

namespace tarnwick::test {
namespace {

// Drags `data` onto `target` at its centre and drops it; returns whether the drop was taken.
bool DropOn(QWidget* target, const QMimeData& data) {
  // The events go straight to the target, so no child at that point takes them instead. The data
  // is only lent to both and must outlive them.
  const QPointF at = QRectF(target->rect()).center();
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  // Qt offers no drop to a widget that refused the drag, so a refusal here ends it the same way.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// The caller owns the result; the tests hold it in a unique_ptr.
QMimeData* Files(const QList<QUrl>& urls) {
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

// One place to drop a file and the field that should receive it. Only a drop on the output field
// sets the output: one on the length field or on the window itself goes to the input.
struct TDropCase {
  const char* name;
  int target;          // 0, 1 or 2: that field; -1: the window
  std::size_t field;   // the field that takes the path
};

void PrintTo(const TDropCase& c, std::ostream* out) { *out << c.name; }

class DropTest : public WindowTest, public ::testing::WithParamInterface<TDropCase> {};

TEST_P(DropTest, LocalFileGoesIntoItsField) {
  WriteFile("dropped.bin", "x");
  // The sign is tested before the cast to std::size_t, which would turn -1 into a huge index.
  QWidget* target = GetParam().target < 0
                        ? static_cast<QWidget*>(qt_.window)
                        : qt_.txtfields[static_cast<std::size_t>(GetParam().target)];
  std::unique_ptr<QMimeData> data(Files({QUrl::fromLocalFile(PathOf("dropped.bin"))}));
  EXPECT_TRUE(DropOn(target, *data));
  const std::size_t field = GetParam().field;
  EXPECT_EQ(qt_.txtfields[field]->text(), QDir::toNativeSeparators(PathOf("dropped.bin")));
  // field is 0 or 1, so 1 - field is the other path field, which must keep its placeholder.
  EXPECT_EQ(qt_.txtfields[1 - field]->text(), field == 0 ? "[Outfile]" : "[Infile]");
  EXPECT_EQ(qt_.txtfields[2]->text(), "64");
  for (const TEvent& event : Drain()) EXPECT_NE(event.id, kGadgetAction);  // no event raised
}

INSTANTIATE_TEST_SUITE_P(Targets, DropTest,
                         ::testing::Values(TDropCase{"InputField", 0, 0},
                                           TDropCase{"OutputField", 1, 1},
                                           TDropCase{"LengthField", 2, 0},
                                           TDropCase{"Window", -1, 0}),
                         [](const ::testing::TestParamInfo<TDropCase>& param) { return std::string(param.param.name); });

TEST_F(WindowTest, DropOfAnythingButALocalFileIsRefused) {
  std::unique_ptr<QMimeData> remote(Files({QUrl("https://tarnwick.example/file.b64")}));
  // The text looks like a file URL but is offered as plain text only. A QLineEdit takes dropped
  // text by default, so the fields have to turn it down themselves.
  auto text = std::make_unique<QMimeData>();
  text->setText("file:///etc/passwd");
  for (QWidget* target :
       {static_cast<QWidget*>(qt_.txtfields[0]), static_cast<QWidget*>(qt_.txtfields[1]),
        static_cast<QWidget*>(qt_.txtfields[2]), static_cast<QWidget*>(qt_.window)}) {
    EXPECT_FALSE(DropOn(target, *remote));
    EXPECT_FALSE(DropOn(target, *text));
  }
  EXPECT_EQ(qt_.txtfields[0]->text(), "[Infile]");
  EXPECT_EQ(qt_.txtfields[1]->text(), "[Outfile]");
  EXPECT_EQ(qt_.txtfields[2]->text(), "64");
}

TEST_F(WindowTest, GadgetsHaveAccessibleNames) {
  EXPECT_EQ(qt_.buttons[0]->accessibleName(), "Choose input file");
  EXPECT_EQ(qt_.buttons[1]->accessibleName(), "Choose output file");
  EXPECT_EQ(qt_.txtfields[0]->accessibleName(), "Input file");
  EXPECT_EQ(qt_.txtfields[1]->accessibleName(), "Output file");
  EXPECT_EQ(qt_.txtfields[2]->accessibleName(), "Characters per line");
  EXPECT_FALSE(qt_.progbar->accessibleName().isEmpty());
  EXPECT_FALSE(qt_.dropdown->accessibleName().isEmpty());
  // "Mode:" and "Length:" label their gadgets for screen readers (as does the options frame).
  for (QWidget* gadget : std::initializer_list<QWidget*>{qt_.dropdown, qt_.txtfields[2]}) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(gadget);
    ASSERT_NE(accessible, nullptr);
    QStringList labels;
    for (const auto& [label, relation] : accessible->relations(QAccessible::Label)) {
      labels << label->text(QAccessible::Name).trimmed();
    }
    // Other labels may be related too, such as the frame, so the expected one need only be among
    // them.
    EXPECT_TRUE(labels.contains(gadget == qt_.dropdown ? "Mode:" : "Length:"))
        << labels.join(", ").toStdString();
  }
}

TEST_F(WindowTest, TabOrderFollowsTheWindowFromTopToBottom) {
  const std::vector<QWidget*> expected = {qt_.txtfields[0], qt_.buttons[0], qt_.txtfields[1],
                                          qt_.buttons[1],   qt_.dropdown,   qt_.txtfields[2],
                                          qt_.buttons[2]};
  std::vector<QWidget*> order;
  QWidget* widget = expected.front();
  // The focus chain is a ring through the window's widgets, so the walk ends where it began.
  do {
    // The ring also holds widgets that the Tab key skips, which are left out here by their focus
    // policy and visibility.
    if (widget->focusPolicy() & Qt::TabFocus && widget->isVisibleTo(qt_.window)) {
      order.push_back(widget);
    }
    widget = widget->nextInFocusChain();
  } while (widget != expected.front());
  EXPECT_EQ(order, expected);
  // Top to bottom, left to right on a row.
  for (std::size_t i = 1; i < order.size(); ++i) {
    // The gadgets may sit in different parents, so positions are compared in window coordinates.
    // Two on a row must share the very same top edge: with tops of 40 and 41 they count as two
    // rows and pass only if the lower one comes later.
    const QPoint a = order[i - 1]->mapTo(qt_.window, QPoint(0, 0));
    const QPoint b = order[i]->mapTo(qt_.window, QPoint(0, 0));
    EXPECT_TRUE(b.y() > a.y() || (b.y() == a.y() && b.x() > a.x())) << i;
  }
}

}  // namespace
}  // namespace tarnwick::test
