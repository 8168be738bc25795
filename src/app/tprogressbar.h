// SPDX-License-Identifier: MIT
// The window's progress bar: a QProgressBar drawn by the style like any other, which a conversion
// can move quickly. A conversion moves the bar a hundred times and waits for each step to be drawn.
// Painting the whole bar took 0.3 to 0.8 ms under Xvfb on a virtual machine (Fusion's rounded,
// antialiased ends and gradients, then the copy to the X server), while one step changes only a
// narrow strip around the end of the filled part: ShowValue paints that strip alone wherever the
// style's drawing is seen to change nothing else, and the screen shows the same pixels as after a
// repaint of the whole bar.
#pragma once

#include <QImage>
#include <QProgressBar>
#include <optional>

class QEvent;
class QPaintEvent;
class QResizeEvent;

namespace tarnwick {

class TProgressBar final : public QProgressBar {
 public:
  explicit TProgressBar(QWidget* parent);

  // Sets the bar to `value` and draws the change on the screen at once (QWidget::repaint). Painted
  // again are the columns from the end of the filled part at the value shown before to its end at
  // `value`, widened on both sides by how far the style's drawing reaches beyond that end (Reach).
  // The whole bar is painted instead when the value goes to the minimum or the maximum (where styles
  // may draw an empty or a complete bar differently), when the screen's state is not known (nothing
  // shown yet, or part of the bar was painted at another value), and when the style's drawing
  // changes more than a strip near the end.
  void ShowValue(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  static constexpr int kUnknown = -1;

  // Pixels the style's drawing reaches beyond the end of the filled part, or nothing when a step
  // changes more than a strip near that end (the whole bar is then painted at each step). Learned
  // from the style by painting the bar at a few pairs of values into images and comparing them;
  // learned again after a change of size, style, palette, font, direction, state or pixel ratio.
  std::optional<int> Reach();
  std::optional<int> LearnReach() const;

  // Where the filled part ends at `value`, in the bar's logical pixels.
  double EndOf(int value) const;

  // The bar as its paintEvent paints it at `value`, on a transparent image at the screen's ratio.
  QImage Rendered(int value) const;

  int shown_ = kUnknown;      // the value the whole bar on the screen shows, or kUnknown
  int paints_ = 0;            // paint events so far
  bool learned_ = false;      // reach_ holds what the style's drawing was seen to do
  qreal learnedRatio_ = 0.0;  // the device pixel ratio reach_ was learned at
  std::optional<int> reach_;
};

}  // namespace tarnwick
