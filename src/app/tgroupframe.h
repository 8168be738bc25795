// SPDX-License-Identifier: MIT
// The group frames of the window: the outer frame and the options frame.
#pragma once

#include <QGroupBox>

class QPaintEvent;

namespace tarnwick {

// A group frame as the window system draws one: an etched rectangle one pixel wide (a dark line
// with a light one inside it) over the whole widget, and no fill of its own. With a caption, the
// caption is set into the top edge, 6 pixels from the left with 2 pixels free either side of its
// text, and the top line runs at half the caption's height; without one, the top line is the
// widget's first row. The gadgets inside are placed by whoever makes them (the window puts them 4
// right of and 16 below the frame's top-left corner). Everything else is QGroupBox's. (Qt's styles
// put the caption above the frame and lower the top line into the first row of gadgets.)
class TGroupFrame final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick
