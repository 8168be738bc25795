// SPDX-License-Identifier: MIT
// At every scale the window keeps its layout: texts fit their gadgets and no two gadgets overlap.
// Built into one test program at the normal scale and one at scale 2; each saves a picture of the
// window into the artifacts folder.
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "window_fixture.h"

namespace tarnwick::test {
namespace {

// Measures the real widgets of a window that the WindowTest fixture builds afresh for each test.
// Text sizes come from each widget's own font metrics and are compared with the room the widget
// has; positions are compared as rectangles, which must share one coordinate system. The last test
// renders the window to a PNG file for viewing and checks only its width and that it was saved.
TEST_F(WindowTest, TextsFitTheirGadgets) {
  for (const QLabel* label : qt_.panels[1]->findChildren<QLabel*>()) {
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->text().toStdString();
    EXPECT_LE(label->fontMetrics().height(), label->height());
  }
  for (const QPushButton* button : qt_.buttons) {
    // Asks for 4 pixels more than the text itself needs.
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 4, button->width())
        << button->text().toStdString();
    EXPECT_LE(button->fontMetrics().height(), button->height());
  }
  for (const QLineEdit* field : qt_.txtfields) {
    EXPECT_LE(field->fontMetrics().height(), field->height() - 2);
  }
  // The style reports the part of the list box left for text, without the arrow; the full width
  // would let a long entry pass although it is cut off.
  QStyleOptionComboBox option;
  option.initFrom(qt_.dropdown);
  option.editable = false;
  const QRect text = qt_.dropdown->style()->subControlRect(
      QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, qt_.dropdown);
  for (int i = 0; i < qt_.dropdown->count(); ++i) {
    EXPECT_LE(qt_.dropdown->fontMetrics().horizontalAdvance(qt_.dropdown->itemText(i)),
              text.width());
  }
  const QGroupBox* options = qt_.panels[1];
  EXPECT_LE(options->fontMetrics().horizontalAdvance(options->title()), options->width());
}

TEST_F(WindowTest, GadgetsNeitherOverlapNorLeaveTheirFrames) {
  std::vector<const QWidget*> gadgets;
  // children() gives direct children only and may include objects that are not widgets, hence the
  // cast.
  for (const QObject* child : qt_.panels[1]->children()) {
    if (const auto* widget = qobject_cast<const QWidget*>(child)) gadgets.push_back(widget);
  }
  // Guards against a search that finds too little and passes; adding a gadget to the panel means
  // changing this number.
  ASSERT_EQ(gadgets.size(), 11u);  // fields, buttons, separator, labels, mode list and bar
  for (std::size_t i = 0; i < gadgets.size(); ++i) {
    // geometry() is relative to the parent, as is the panel's rect().
    EXPECT_TRUE(qt_.panels[1]->rect().contains(gadgets[i]->geometry())) << i;
    for (std::size_t j = i + 1; j < gadgets.size(); ++j) {
      EXPECT_FALSE(gadgets[i]->geometry().intersects(gadgets[j]->geometry())) << i << " " << j;
    }
  }
  const QRect client = qt_.window->centralWidget()->rect();
  // Mapped into the central widget's coordinates, so it can be compared with client.
  const QRect start(qt_.buttons[2]->mapTo(qt_.window->centralWidget(), QPoint(0, 0)),
                    qt_.buttons[2]->size());
  EXPECT_TRUE(client.contains(start));
  EXPECT_FALSE(start.intersects(qt_.panels[1]->geometry()));
}

TEST_F(WindowTest, PictureOfTheWindow) {
  const qreal scale = qt_.window->devicePixelRatioF();
  const QPixmap picture = qt_.window->grab();
  // grab() returns device pixels: a window 390 wide gives 780 at scale 2.
  EXPECT_EQ(picture.width(), qRound(qt_.window->width() * scale));
  const QString folder = QStringLiteral(TARNWICK_ARTIFACTS);
  ASSERT_TRUE(QDir().mkpath(folder));
  // The scale in the name keeps the two programs from overwriting each other's picture.
  EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("window-offscreen-scale-%1.png").arg(scale))));
}

}  // namespace
}  // namespace tarnwick::test
