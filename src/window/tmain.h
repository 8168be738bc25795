// SPDX-License-Identifier: MIT
// The application object: the main window with its menus, frames, fields, buttons, mode list and
// progress bar, laid out over a toolkit (toolkit.h), and the event loop that carries out the
// commands. Written once for every toolkit; nothing here knows which one runs.
//
// Layout (pixels, relative to the window's client area, which starts below the menu bar): the outer
// frame panels[0] at (0, 0), 416 x 263, cut off by the window's right and bottom edges; the options
// frame panels[1] at (4, 16), 390 x 150; the gadgets of the options frame at their own
// (x + 8, y + 32); "Start" at (174, 176), 60 x 20.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "convert_ui.h"
#include "stream.h"
#include "toolkit.h"

namespace tarnwick {

// The one progress bar: kNull until CreateCurrentPanel(0) has run. The conversions move it.
extern TGadget progbar;

// The caption of every message box and the window's title.
inline constexpr char kApplicationTitle[] = "Tarnwick";

// What the input and the output path field show until a path is set.
inline constexpr char kInfilePlaceholder[] = "[Infile]";
inline constexpr char kOutfilePlaceholder[] = "[Outfile]";

// The requesters' titles and their one filter.
inline constexpr char kOpenTitle[] = "Select Infile";
inline constexpr char kSaveTitle[] = "Create Outfile";
inline constexpr char kFilterName[] = "All Files";
inline constexpr char kFilterPattern[] = "*.*";

class TMain : public TConvertUi, private TFileDrops {
 public:
  static constexpr int MENU_ABOUT = 10;
  static constexpr int MENU_EXIT = 9999;

  // Whether the constructor ends by entering CheckEvents (the program) or returns once the window
  // is built (tests, which post events and then call CheckEvents themselves).
  enum class TLoop { kEnter, kBuildOnly };

  // Builds the window through `toolkit`, which from then on posts its events to Queue() and tells
  // this object of dropped files, and with TLoop::kEnter runs CheckEvents: with the program's
  // toolkits this never returns. `toolkit` must outlive this object.
  explicit TMain(TToolkit& toolkit, TLoop loop = TLoop::kEnter);
  ~TMain() override;
  TMain(const TMain&) = delete;
  TMain& operator=(const TMain&) = delete;

  // Waits for one event at a time and carries out its command: WindowClose or the data MENU_EXIT
  // end the program (status 0); the data MENU_ABOUT shows AboutText(); then, by the source,
  // buttons[0] and buttons[1] run the open and the save requester, buttons[2] runs Start; anything
  // else is ignored. Returns only when the toolkit's EndProgram returned (which the program's never
  // does).
  virtual void CheckEvents();

  // With `flag` 0, builds the options frame and everything in it; any other value does nothing.
  virtual void CreateCurrentPanel(int flag);

  // The six lines of the About message, joined by line feeds. Its version line is VersionLine of
  // the build's version and date: the project's version and TARNWICK_VERSION_DATE, both set in the
  // top CMakeLists.txt.
  static std::string AboutText();

  // The About message's version line for `version` (three decimal numbers MAJOR.MINOR.PATCH) of
  // `date` (yyyy-mm-dd): "Version: MAJOR.MINOR | PATCH (dd.mm.yyyy)", with the minor number in two
  // digits at least, so that 0.3.105 of 2013-08-15 gives "Version: 0.03 | 105 (15.08.2013)". A
  // version that is not three numbers of 32 bits is shown as it stands; a date that is no day of
  // the calendar leaves the brackets empty.
  static std::string VersionLine(std::string_view version, std::string_view date);

  // Where the window's outer frame goes on a work area of `width` x `height`.
  static int FrameX(int width) { return width / 2 - 200; }
  static int FrameY(int height) { return height / 2 - 125; }

  // The event queue, which the toolkit fills (public so tests can post and take directly).
  TEventQueue& Queue() { return queue_; }

  // The fields, in this order.
  TGadget window = TGadget::kNull;
  std::array<TGadget, 2> menus{};      // [0] "&File", [1] "&Help"
  std::array<TGadget, 2> panels{};     // [0] the outer frame, [1] the options frame
  std::array<TGadget, 3> txtfields{};  // [0] input path, [1] output path, [2] characters per line
  TGadget dropdown = TGadget::kNull;   // "Decode" (0), "Encode" (1)
  std::array<TGadget, 3> buttons{};    // [0] input "...", [1] output "...", [2] "Start"
  std::array<std::string, 2> files;    // [0] input path, [1] output path, as the fields show them
  std::array<std::unique_ptr<TStream>, 2> fstream;  // the streams of the last conversion

 protected:
  // Every message of a conversion, errors included, is an information box.
  void ShowMessage(const std::string& text, TMessageKind kind) override;
  void DrawProgress(float value) override;

 private:
  void BuildWindow();
  void CreateMenus();
  void ChooseInput();
  void ChooseOutput();
  void Start();
  // A file dropped on the output field goes there; one dropped on the other fields or elsewhere on
  // the window into the input field. Sets the field and files[k]; raises no event.
  void FileDropped(TGadget onto, const std::string& path) override;

  TToolkit& toolkit_;
  TEventQueue queue_;
  TGadget bar_ = TGadget::kNull;  // the bar this object made, cleared from progbar when it goes
};

// Start-up once the toolkit is ready: sets the application title and creates the one TMain, whose
// loop ends the process. Returns only if the toolkit's EndProgram returns.
void RunWindowProgram(TToolkit& toolkit);

}  // namespace tarnwick
