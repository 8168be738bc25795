// SPDX-License-Identifier: MIT
// The bar that a conversion moves paints only the strip a step changes, and the screen shows at every
// step what a repaint of the whole bar shows: for each style Qt offers here, left to right and right
// to left, and for a style whose drawing changes the whole bar with its value. Built into the test
// programs at the normal scale and at scale 2. After a change of size, font or style, which moves
// how far a step's drawing reaches, the bar learns that reach again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "tprogressbar.h"

namespace tarnwick::test {
namespace {

// Fills the whole groove in a colour that changes with the value: each step changes every pixel.
class TWholeBarStyle final : public QProxyStyle {
 public:
  TWholeBarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element == CE_ProgressBarContents && bar != nullptr) {
      painter->fillRect(option->rect, QColor::fromHsv(bar->progress * 3, 200, 200));
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

// A window holding one bar where the main window has it, the bar's range and start as there.
template <typename Bar>
struct TShownBar {
  TShownBar(QStyle* style, Qt::LayoutDirection direction) : bar(new Bar(&window)) {
    window.setAutoFillBackground(true);
    window.setLayoutDirection(direction);
    for (QWidget* widget : {&window, static_cast<QWidget*>(bar)}) widget->setStyle(style);
    window.resize(390, 170);
    bar->setGeometry(18, 142, 360, 20);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // What the window shows, as the window system has it.
  QImage Screen() const {
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
  }

  QWidget window;
  Bar* bar;
};

struct TStyleCase {
  const char* name;
  const char* style;  // a key of QStyleFactory, or "" for TWholeBarStyle
  Qt::LayoutDirection direction;
};

void PrintTo(const TStyleCase& c, std::ostream* out) { *out << c.name; }

std::unique_ptr<QStyle> StyleOf(const TStyleCase& c) {
  if (*c.style == '\0') return std::make_unique<TWholeBarStyle>();
  return std::unique_ptr<QStyle>(QStyleFactory::create(QString::fromLatin1(c.style)));
}

class ProgressBarStyleTest : public ::testing::TestWithParam<TStyleCase> {};

TEST_P(ProgressBarStyleTest, EveryStepShowsWhatAWholeRepaintShows) {
  const std::unique_ptr<QStyle> style = StyleOf(GetParam());
  if (!style) GTEST_SKIP() << "Qt offers no style " << GetParam().style << " here";
  TShownBar<TProgressBar> stepped(style.get(), GetParam().direction);
  TShownBar<QProgressBar> whole(style.get(), GetParam().direction);
  // Every single step of a conversion, then a new one, with steps long and short, back and forth.
  std::vector<int> values;
  for (int v = 0; v <= 100; ++v) values.push_back(v);
  for (const int v : {0, 3, 40, 41, 97, 99, 100, 50, 20, 21, 0}) values.push_back(v);
  for (const int v : values) {
    stepped.bar->ShowValue(v);
    whole.bar->setValue(v);
    whole.bar->repaint();
    ASSERT_EQ(stepped.bar->value(), v);
    ASSERT_EQ(stepped.Screen(), whole.Screen()) << "at " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, ProgressBarStyleTest,
    ::testing::Values(TStyleCase{"Fusion", "Fusion", Qt::LeftToRight},
                      TStyleCase{"FusionRightToLeft", "Fusion", Qt::RightToLeft},
                      TStyleCase{"Windows", "Windows", Qt::LeftToRight},
                      TStyleCase{"WindowsRightToLeft", "Windows", Qt::RightToLeft},
                      TStyleCase{"WholeBar", "", Qt::LeftToRight}),
    [](const ::testing::TestParamInfo<TStyleCase>& param) {
      return std::string(param.param.name);
    });

// Draws a band past the end of the filled part as wide as a quarter of the bar's height and font
// height together: a change of size, font or style moves how far a step's drawing reaches.
class TGlowStyle final : public QProxyStyle {
 public:
  TGlowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element != CE_ProgressBarContents || bar == nullptr || bar->maximum <= bar->minimum) return;
    const QRect r = option->rect;
    const int end = r.x() + r.width() * (bar->progress - bar->minimum) /
                                (bar->maximum - bar->minimum);
    const int glow = (r.height() + option->fontMetrics.height()) / 4;
    painter->fillRect(QRect(end, r.y(), glow, r.height()).intersected(r), QColor(200, 40, 40));
  }
};

// A change after which the bar must learn again how far a step reaches; applied to a bar that
// showed 40 steps with the glow at its first size, font and style.
struct TChangeCase {
  const char* name;
  bool glowFirst;  // the glow from the start (else Fusion's plain drawing until the change)
  void (*change)(QProgressBar* bar, QStyle* glow);
};

void PrintTo(const TChangeCase& c, std::ostream* out) { *out << c.name; }

class ProgressBarChangeTest : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(ProgressBarChangeTest, AStepAfterTheChangeShowsWhatAWholeRepaintShows) {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_NE(fusion, nullptr);
  TGlowStyle glow;
  QStyle* first = GetParam().glowFirst ? static_cast<QStyle*>(&glow) : fusion.get();
  TShownBar<TProgressBar> stepped(first, Qt::LeftToRight);
  TShownBar<QProgressBar> whole(first, Qt::LeftToRight);
  for (int v = 0; v <= 40; ++v) stepped.bar->ShowValue(v);  // the reach learned before the change
  whole.bar->setValue(40);
  GetParam().change(stepped.bar, &glow);
  GetParam().change(whole.bar, &glow);
  QCoreApplication::processEvents();  // the bars painted whole after the change
  for (int v = 41; v <= 60; ++v) {
    stepped.bar->ShowValue(v);
    whole.bar->setValue(v);
    whole.bar->repaint();
    ASSERT_EQ(stepped.Screen(), whole.Screen()) << "at " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ProgressBarChangeTest,
    ::testing::Values(
        TChangeCase{"Resize", true,
                    [](QProgressBar* bar, QStyle*) { bar->setGeometry(18, 100, 360, 60); }},
        TChangeCase{"Font", true,
                    [](QProgressBar* bar, QStyle*) {
                      QFont font = bar->font();
                      font.setPixelSize(40);
                      bar->setFont(font);
                    }},
        TChangeCase{"Style", false, [](QProgressBar* bar, QStyle* glow) { bar->setStyle(glow); }}),
    [](const ::testing::TestParamInfo<TChangeCase>& param) {
      return std::string(param.param.name);
    });

// The paint events a widget gets: the bounding rectangle of each.
class TPaints final : public QObject {
 public:
  std::vector<QRect> rects;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
    return false;
  }
};

// What makes the bar quick: a step paints a strip a few pixels wider than the step, not the bar.
TEST(ProgressBarTest, AStepPaintsAStripAroundTheEndOfTheFilledPart) {
  const std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_NE(style, nullptr);
  TShownBar<TProgressBar> shown(style.get(), Qt::LeftToRight);
  shown.bar->ShowValue(0);
  shown.bar->ShowValue(40);
  TPaints paints;
  shown.bar->installEventFilter(&paints);
  shown.bar->ShowValue(41);
  ASSERT_EQ(paints.rects.size(), 1u);
  const QRect strip = paints.rects[0];
  EXPECT_EQ(strip.height(), shown.bar->height());
  EXPECT_LE(strip.left(), 360 * 40 / 100);
  EXPECT_GE(strip.right(), 360 * 41 / 100);
  EXPECT_LE(strip.width(), shown.bar->width() / 8);
}

// The bar was set to another value without ShowValue, and only part of it was painted then: the
// next step cannot rely on the rest and paints the whole bar, even a step back to the value before.
TEST(ProgressBarTest, AfterAPartialPaintAtAnotherValueTheNextStepPaintsTheWholeBar) {
  const std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_NE(style, nullptr);
  TShownBar<TProgressBar> stepped(style.get(), Qt::LeftToRight);
  TShownBar<QProgressBar> whole(style.get(), Qt::LeftToRight);
  stepped.bar->ShowValue(0);
  stepped.bar->ShowValue(40);
  stepped.bar->setValue(41);  // too short a step for QProgressBar to repaint on its own
  stepped.bar->repaint(360 * 41 / 100 - 10, 0, 20, stepped.bar->height());  // the end at 41
  stepped.bar->ShowValue(40);
  whole.bar->setValue(40);
  whole.bar->repaint();
  EXPECT_EQ(stepped.Screen(), whole.Screen());
}

}  // namespace
}  // namespace tarnwick::test
