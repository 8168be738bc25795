// SPDX-License-Identifier: MIT
// The application object: the main window with its menus, frames, fields, buttons, mode list and
// progress bar, and the event loop that carries out the commands.
//
// Layout (pixels, relative to the window's client area, which starts below the menu bar): the outer
// frame panels[0] at (0, 0), 416 x 263, cut off by the window's right and bottom edges; the options
// frame panels[1] at (4, 16), 390 x 150; the gadgets of the options frame at their own (x + 8, y + 32);
// "Start" at (174, 176), 60 x 20. A group frame's client area starts 4 right of and 16 below its
// top-left corner.
#pragma once

#include <QString>
#include <array>
#include <memory>

#include "convert_ui.h"
#include "stream.h"
#include "tevent.h"
#include "tprogressbar.h"

class QAction;
class QComboBox;
class QDate;
class QGroupBox;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QWidget;

namespace tarnwick {

class TDesktop;
class TEventFeed;

// The one progress bar: null until CreateCurrentPanel(0) has run. The conversions move it (0 to 100).
extern TProgressBar* progbar;

// Loads image `index` of the icon file at `path` (a Qt resource name or a file) and makes it the icon
// of `window`. Nothing is reported when the file or the image is missing: the window keeps the
// default icon.
void SetWindowIconFromFile(QWidget* window, const QString& path, int index);

// The embedded icon file, a Qt resource opened by name.
inline constexpr char kIconResource[] = ":/tarnwick/tarnwick.ico";

// What the input and the output path field show until a path is set.
inline constexpr char kInfilePlaceholder[] = "[Infile]";
inline constexpr char kOutfilePlaceholder[] = "[Outfile]";

class TMain : public TConvertUi {
 public:
  static constexpr int MENU_ABOUT = 10;
  static constexpr int MENU_EXIT = 9999;

  // Whether the constructor ends by entering CheckEvents (the program) or returns once the window is
  // built (tests, which post events and then call CheckEvents themselves).
  enum class TLoop { kEnter, kBuildOnly };

  // Builds the window and, with TLoop::kEnter, runs CheckEvents: with the program's desktop this never
  // returns. `desktop` must outlive this object.
  explicit TMain(TDesktop& desktop, TLoop loop = TLoop::kEnter);
  ~TMain() override;
  TMain(const TMain&) = delete;
  TMain& operator=(const TMain&) = delete;

  // Waits for one event at a time and carries out its command. Returns only when the desktop's
  // EndProgram returned (which the program's desktop never does).
  virtual void CheckEvents();

  // With `flag` 0, builds the options frame and everything in it; any other value does nothing.
  virtual void CreateCurrentPanel(int flag);

  // The six lines of the About message. Its version line is VersionLine of the build's version and
  // date: the project's version and TARNWICK_VERSION_DATE, both set in the top CMakeLists.txt.
  static QString AboutText();

  // The About message's version line for `version` (three decimal numbers MAJOR.MINOR.PATCH) of
  // `date`: "Version: MAJOR.MINOR | PATCH (dd.mm.yyyy)", with the minor number in two digits at
  // least, so that 0.3.105 of 2013-08-15 gives "Version: 0.03 | 105 (15.08.2013)". A version that is
  // not three numbers is shown as it stands; an invalid date leaves the brackets empty.
  static QString VersionLine(const QString& version, const QDate& date);

  // Where the window's outer frame goes on a work area of `width` x `height`.
  static int FrameX(int width) { return width / 2 - 200; }
  static int FrameY(int height) { return height / 2 - 125; }

  // The event queue, which Qt's signals feed (public so tests can post directly).
  TEventQueue& Queue() { return queue_; }

  // The fields, in this order.
  std::unique_ptr<QMainWindow> window;
  std::array<QMenu*, 2> menus{};            // [0] "&File", [1] "&Help"
  std::array<QGroupBox*, 2> panels{};       // [0] the outer frame, [1] the options frame
  std::array<QLineEdit*, 3> txtfields{};    // [0] input path, [1] output path, [2] characters per line
  QComboBox* dropdown = nullptr;            // "Decode" (0), "Encode" (1)
  std::array<QPushButton*, 3> buttons{};    // [0] input "...", [1] output "...", [2] "Start"
  std::array<QString, 2> files;             // [0] input path, [1] output path
  std::array<std::unique_ptr<TStream>, 2> fstream;  // the streams of the last conversion

  // Puts the native form of a dropped local file's path into txtfields[k] and files[k], raising no
  // event. Used by the drop handling.
  void SetFileField(int k, const QString& path);

 protected:
  void ShowMessage(const std::string& text, TMessageKind kind) override;
  void DrawProgress(float value) override;

 private:
  void BuildWindow();
  void CreateMenus();
  void ConnectEvents();
  void FitOuterFrame();
  TEvent WaitEvent();
  void ChooseInput();
  void ChooseOutput();
  void Start();
  void TakePendingInput();

  TDesktop& desktop_;
  TEventQueue queue_;
  std::unique_ptr<TEventFeed> feed_;
  std::array<QAction*, 2> items_{};  // [0] "E&xit", [1] "&About"
  friend class TEventFeed;
};

}  // namespace tarnwick
