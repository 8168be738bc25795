// SPDX-License-Identifier: MIT
#include "tprogressbar.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tarnwick {

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {}

void TProgressBar::ShowValue(int value) {
  const int before = shown_;
  setValue(value);  // QProgressBar paints the whole bar itself at an end and after a long step
  if (shown_ == value) return;
  std::optional<int> reach;
  if (before != kUnknown && value != minimum() && value != maximum()) reach = Reach();
  if (!reach) {
    repaint();  // paintEvent notes the value shown
    return;
  }
  const double from = EndOf(before);
  const double to = EndOf(value);
  const double low = std::min(from, to);
  const double high = std::max(from, to);
  const int left = static_cast<int>(std::floor(low)) - *reach;
  const int right = static_cast<int>(std::ceil(high)) + *reach;
  const int paints = paints_;
  repaint(QRect(left, 0, right - left, height()).intersected(rect()));
  // Outside the strip the bar looked the same at both values: the whole bar now shows `value`. A bar
  // that painted nothing (hidden) is painted whole the next time.
  shown_ = paints_ != paints ? value : kUnknown;
}

void TProgressBar::paintEvent(QPaintEvent* event) {
  QProgressBar::paintEvent(event);
  ++paints_;
  if (QRegion(rect()).subtracted(event->region()).isEmpty()) {
    shown_ = value();
  } else if (value() != shown_) {
    shown_ = kUnknown;  // part of the bar shows another value than the rest
  }
}

void TProgressBar::resizeEvent(QResizeEvent* event) {
  learned_ = false;
  QProgressBar::resizeEvent(event);
}

void TProgressBar::changeEvent(QEvent* event) {
  // The style, palette, font, direction, enabled or active state may look different now.
  learned_ = false;
  QProgressBar::changeEvent(event);
}

std::optional<int> TProgressBar::Reach() {
  if (!learned_ || learnedRatio_ != devicePixelRatio()) {
    reach_ = LearnReach();
    learned_ = true;
    learnedRatio_ = devicePixelRatio();
  }
  return reach_;
}

std::optional<int> TProgressBar::LearnReach() const {
  const int low = minimum();
  const int high = maximum();
  if (orientation() != Qt::Horizontal || high - low < 6) return std::nullopt;
  // Single steps at the start, the middle and the end, and the long steps between them.
  const int middle = low + (high - low) / 2;
  const std::array<int, 7> values = {low, low + 1, low + 2, middle, middle + 1, high - 2, high - 1};
  const qreal ratio = devicePixelRatio();
  double reach = 0.0;  // device pixels
  QImage before = Rendered(values[0]);
  for (std::size_t k = 1; k < values.size(); ++k) {
    QImage after = Rendered(values[k]);
    int first = after.width();
    int last = -1;
    for (int y = 0; y < after.height(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
      const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
      for (int x = 0; x < after.width(); ++x) {
        if (a[x] != b[x]) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    if (last >= first) {
      const double end0 = EndOf(values[k - 1]) * ratio;
      const double end1 = EndOf(values[k]) * ratio;
      reach = std::max({reach, std::min(end0, end1) - first, last + 1 - std::max(end0, end1)});
    }
    before = std::move(after);
  }
  // One pixel more for where a fractional end is rounded. The ends and shadows that styles draw are
  // narrower than the bar is high: a change that reaches further is none of them (a gradient along
  // the filled part, say), and the whole bar is painted at every step.
  const int pixels = static_cast<int>(std::ceil(reach / ratio)) + 1;
  if (pixels > height()) return std::nullopt;
  return pixels;
}

double TProgressBar::EndOf(int value) const {
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
  const double span = static_cast<double>(maximum()) - minimum();
  const double share = span > 0 ? (static_cast<double>(value) - minimum()) / span : 1.0;
  const bool reversed = (option.direction == Qt::RightToLeft) != option.invertedAppearance;
  const double filled = share * contents.width();
  return reversed ? contents.x() + contents.width() - filled : contents.x() + filled;
}

QImage TProgressBar::Rendered(int value) const {
  const qreal ratio = devicePixelRatio();
  QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // What QPainter takes from a widget it paints on.
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  painter.setBrush(palette().brush(backgroundRole()));
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  option.progress = value;
  style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
  return image;
}

}  // namespace tarnwick
