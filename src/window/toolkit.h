// SPDX-License-Identifier: MIT
// The GUI toolkit the window program is written against: one window with a menu bar, menus,
// group frames, text fields, buttons, labels, separators, a drop-down list, a progress bar, the
// file requesters, message boxes, the event queue it fills and the process exit.
//
// The program (tmain.h) decides everything a user sees: what each gadget is, its text and where it
// lies, the commands, the checks and every message. A toolkit only makes gadgets, reads and sets
// their contents, and turns the window system's input into events. It decides nothing of its own
// beyond how a gadget looks; nothing above it knows which toolkit runs.
//
// Conventions of every function below:
// - Texts are UTF-8. A path is the text a user sees; FileSystemName gives the bytes that open it.
// - Gadgets are opaque handles made by one toolkit and valid only with it; TGadget::kNull is none.
//   Gadgets live until the process ends (or the toolkit goes, in tests); none is ever destroyed.
// - Rectangles are in pixels. A gadget's rectangle is relative to the client area of its parent:
//   the window's client area starts below its menu bar; a group frame's client area starts
//   kGroupClientX right of and kGroupClientY below the frame's top-left corner.
// - Nothing set from code (SetText, Select, AddItem, ShowProgress) raises an event.
// - Every function is called on the one thread that created the toolkit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// A reference to one gadget (the window, a menu or menu item, a frame, a field, a button, a label,
// a separator, the list, the bar), or kNull. What the number means is the toolkit's own business.
enum class TGadget : std::uintptr_t { kNull = 0 };

struct TRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Where a group frame's client area starts, from the frame's top-left corner; it is
// 2 * kGroupClientX narrower and kGroupClientY + kGroupClientX lower than the frame (8 and 20
// pixels).
inline constexpr int kGroupClientX = 4;
inline constexpr int kGroupClientY = 16;

// The ids of the events a toolkit raises, with the source and data each carries. Every event not
// said otherwise carries data 0.
enum TEventId : std::int32_t {
  kAppSuspend = 0x101,     // another program's window became active; no source
  kAppResume = 0x102,      // this program became active again; no source
  kTimer = 0x1001,         // a timer; the program starts none, but the queue merges them like moves
  kGadgetAction = 0x2001,  // a click on a button (also Space or Enter on a focused one), every
                           // edit of a text field by the user (0), or the user choosing another
                           // item in the drop-down list (data: the new item's index)
  kGadgetLostFocus = 0x2008,  // a text field lost the keyboard focus
  kWindowMove = 0x4001,       // the window; source: the window
  kWindowSize = 0x4002,
  kWindowClose = 0x4003,  // close box, Alt+F4 or the system menu's Close; the window stays
  kWindowActivate = 0x4004,
  kMenuAction = 0x8001,  // a menu item was chosen (source: the item); data: the item's tag. The
                         // menus' own titles raise nothing.
};

struct TEvent {
  std::int32_t id = 0;
  TGadget source = TGadget::kNull;  // the gadget that raised it, or kNull
  std::int32_t data = 0;
  // Carried along and merged like the data, but not used by the program.
  std::int32_t modifiers = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t extra = 0;
  friend bool operator==(const TEvent&, const TEvent&) = default;
};

// Whether a new event of this id merges into a waiting one with the same id and source: WindowMove,
// WindowSize, GadgetAction and timer events.
bool IsMergedEvent(std::int32_t id) noexcept;

// The program's event queue, which the toolkit fills: a ring of kCapacity events in arrival order.
// So several clicks on one button made while the program was busy arrive as one GadgetAction.
class TEventQueue {
 public:
  static constexpr std::size_t kCapacity = 256;

  // What Post did with an event.
  enum class TPosted { kAdded, kMerged, kDropped };

  // An event whose id IsMergedEvent and whose id and source equal those of an event still waiting
  // overwrites that event's data, modifiers, x, y and extra in place (kMerged); any other event is
  // added at the end (kAdded), or dropped without notice when kCapacity events are waiting
  // (kDropped).
  TPosted Post(const TEvent& event);

  // The oldest waiting event, removed from the queue; nothing when the queue is empty.
  std::optional<TEvent> Take();

  std::size_t Size() const noexcept { return count_; }
  bool Empty() const noexcept { return count_ == 0; }

 private:
  std::array<TEvent, kCapacity> ring_{};
  std::size_t head_ = 0;  // index of the oldest waiting event
  std::size_t count_ = 0;
};

// The one filter of the file requesters: a name ("All Files") and a pattern ("*.*", which a toolkit
// whose file names often have no dot may widen to every file).
struct TFileFilter {
  std::string name;
  std::string pattern;
};

// Told of a local file dropped on the window (the program decides which field takes it).
class TFileDrops {
 public:
  virtual ~TFileDrops() = default;
  // `onto` is the text field the file was dropped on, or the window for anywhere else; `path` is
  // the file's full path as a field would show it. Raises no event.
  virtual void FileDropped(TGadget onto, const std::string& path) = 0;
};

class TToolkit {
 public:
  virtual ~TToolkit() = default;

  // --- The application ---

  // The caption of every message box from now on.
  virtual void SetApplicationTitle(std::string_view title) = 0;

  // The width and height of the primary monitor's work area (the screen less the task bar).
  virtual TSize WorkArea() = 0;

  // From now on every event of the window and its gadgets is posted to `queue` (by its merging
  // rule), also while a message box or requester is up; null: events are dropped. `queue` must stay
  // until it is replaced.
  virtual void SetEventQueue(TEventQueue* queue) = 0;

  // From now on local files dropped on the window or its text fields are given to `drops`; null:
  // drops are refused. A toolkit that cannot take drops never calls it.
  virtual void SetFileDrops(TFileDrops* drops) = 0;

  // The working directory, as a path a field shows (the requesters start there).
  virtual std::string WorkingFolder() = 0;

  // Handles the window system's messages, posting the events they raise, until the queue holds at
  // least one event; returns at once when it holds one already. Blocks while nothing happens.
  virtual void WaitForEvent() = 0;

  // Ends the process at once with exit `status`: no destructor runs; every open file is flushed and
  // closed. The program's toolkits never return; a test's toolkit may record the status and return.
  virtual void EndProgram(int status) = 0;

  // --- The window and its menus ---

  // The main window, titled `title`, its outer frame (title bar and borders included) at `frame` in
  // screen coordinates, which it keeps: a title bar with the system menu and a close box only, no
  // minimise or maximise box, not resizable, no status bar, the dialog-face colour as background.
  // Not shown until ShowWindow.
  virtual TGadget NewWindow(std::string_view title, TRect frame) = 0;

  // Shows `window` and brings it to the front.
  virtual void ShowWindow(TGadget window) = 0;

  // Makes the program's embedded icon the icon of `window` (and of every window of its class where
  // the window system has classes). Nothing is reported when it cannot: the window keeps the
  // system's default icon.
  virtual void SetEmbeddedIcon(TGadget window) = 0;

  // A menu titled `title` ("&" marks the mnemonic letter) at the end of `window`'s menu bar,
  // carrying `tag`; choosing it raises nothing.
  virtual TGadget NewMenu(TGadget window, std::string_view title, int tag) = 0;

  // An item `text` ("&" marks the mnemonic) at the end of `menu`, without a keyboard shortcut.
  // Choosing it raises kMenuAction from the item with `tag` as data.
  virtual TGadget NewMenuItem(TGadget menu, std::string_view text, int tag) = 0;

  // Attaches the menu bar with its menus to `window` and draws it.
  virtual void ShowMenuBar(TGadget window) = 0;

  // --- Gadgets, each in `parent` (the window or a group frame) at `rect` ---

  // An etched rectangular frame with `caption` (none when empty) in its top edge, drawn over the
  // parent's background with no fill of its own. Parts of it outside its parent are cut off.
  virtual TGadget NewGroupFrame(TGadget parent, std::string_view caption, TRect rect) = 0;

  // A single-line edit field showing `text`, with a sunken border and white background, scrolling
  // horizontally. Each edit by the user raises kGadgetAction; losing the focus raises
  // kGadgetLostFocus.
  virtual TGadget NewTextField(TGadget parent, std::string_view text, TRect rect) = 0;

  // An ordinary push button labelled `text`, never the default button. A click, or Space or Enter
  // while it has the focus, raises kGadgetAction.
  virtual TGadget NewButton(TGadget parent, std::string_view text, TRect rect) = 0;

  // Left-aligned static text on the parent's background, showing "&" as itself; raises nothing.
  // Where the font needs more than rect.width for the text, it may grow to at most `room` pixels
  // (the distance to the next gadget on its right), so that no letter is cut off.
  virtual TGadget NewLabel(TGadget parent, std::string_view text, TRect rect, int room) = 0;

  // A sunken grey line; one wider than high is drawn 2 pixels high at the top of `rect`.
  virtual TGadget NewSeparator(TGadget parent, TRect rect) = 0;

  // A drop-down list the user cannot type into, white, without items.
  virtual TGadget NewDropDownList(TGadget parent, TRect rect) = 0;

  // Adds an item `text` at the end of `list`; the first item added is selected.
  virtual void AddItem(TGadget list, std::string_view text) = 0;

  // A smooth progress bar of 0 to 100 percent, empty, showing no text.
  virtual TGadget NewProgressBar(TGadget parent, TRect rect) = 0;

  // --- Reading and setting gadgets ---

  // The text a text field shows.
  virtual std::string Text(TGadget field) = 0;

  // Makes a text field show `text`.
  virtual void SetText(TGadget field, std::string_view text) = 0;

  // The index of the item selected in `list`, -1 when none is.
  virtual int SelectedItem(TGadget list) = 0;

  // Selects item `index` of `list`.
  virtual void SelectItem(TGadget list, int index) = 0;

  // Sets `bar` to `percent` (0 to 100) and redraws it at once, before returning, even though the
  // program handles no events meanwhile.
  virtual void ShowProgress(TGadget bar, int percent) = 0;

  // While the text field shows exactly `text`, taking the focus or a click selects all of it, so
  // that typing replaces it.
  virtual void SelectWhileShowing(TGadget field, std::string_view text) = 0;

  // The name screen readers give `gadget`.
  virtual void SetAccessibleName(TGadget gadget, std::string_view name) = 0;

  // Makes `label` the label that screen readers read for `gadget`.
  virtual void SetLabelFor(TGadget label, TGadget gadget) = 0;

  // --- Requesters and messages ---

  // Shows `text` in a modal box with one OK button and the information icon, kept above all other
  // windows, captioned with the application title and owned by the active window. Input that
  // reached the window system before the call and is not yet an event becomes one first, so that
  // what the user did while the program was busy is carried out after the box, not lost to it.
  // Returns when the box is dismissed; the keyboard focus is back where it was.
  virtual void ShowMessage(std::string_view text) = 0;

  // The open requester: titled `title`, showing the files `filter` matches, starting in
  // `directory`; accepts only an existing file; the read-only check box hidden. Returns the chosen
  // file's full path, or the empty text when cancelled. The working directory is the same
  // afterwards, and nothing of the requester is kept for later runs.
  virtual std::string OpenFileName(std::string_view title, const TFileFilter& filter,
                                   std::string_view directory) = 0;

  // The save requester: as OpenFileName, but any name may be given, and it asks before a file that
  // exists is replaced. No extension is added.
  virtual std::string SaveFileName(std::string_view title, const TFileFilter& filter,
                                   std::string_view directory) = 0;

  // The bytes that name, in the file system, the file whose path a field shows as `path`; nothing
  // when no name can be given exactly (a character the file system's names cannot hold), as it
  // would open another file.
  virtual std::optional<std::string> FileSystemName(std::string_view path) = 0;
};

}  // namespace tarnwick
