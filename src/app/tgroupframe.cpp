// SPDX-License-Identifier: MIT
#include "tgroupframe.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <qdrawutil.h>

namespace tarnwick {

void TGroupFrame::paintEvent(QPaintEvent* /*event*/) {
  constexpr int kCaptionX = 6;    // where the gap for the caption starts
  constexpr int kCaptionGap = 2;  // free space either side of the caption's text
  QPainter painter(this);
  int top = 0;
  QRect caption;
  if (!title().isEmpty()) {
    const QFontMetrics metrics = fontMetrics();
    top = metrics.height() / 2;
    caption = QRect(kCaptionX, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionGap,
                    metrics.height());
    painter.setClipRegion(QRegion(rect()).subtracted(caption));
  }
  // A sunken shade rectangle one pixel wide is the etched line: dark, with a light one inside it.
  qDrawShadeRect(&painter, 0, top, width(), height() - top, palette(), true, 1, 0);
  if (caption.isNull()) return;
  painter.setClipping(false);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
  painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, title());
}

}  // namespace tarnwick
