// SPDX-License-Identifier: MIT
#include "tmain.h"

#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <utility>

#include "start.h"

namespace tarnwick {

TGadget progbar = TGadget::kNull;

namespace {

constexpr int kFrameWidth = 400;  // the window's outer frame, title bar and borders included
constexpr int kFrameHeight = 250;

// Where each gadget of the options frame goes among the fields of TMain.
enum class TSlot {
  kNone,
  kInputField,
  kInputButton,
  kOutputField,
  kOutputButton,
  kModeList,
  kLengthField,
  kBar
};

enum class TKind { kTextField, kButton, kSeparator, kLabel, kDropDownList, kProgressBar };

// One gadget of the options frame, in the order of creation: what it is, its text, its place in the
// frame's client area, and for a label the room it may grow into and the gadget it names.
struct TPanelGadget {
  TKind kind;
  TSlot slot;
  const char* text;
  TRect rect;
  int room;            // labels only: how wide they may grow for their text
  TSlot names;         // labels only: the gadget screen readers name after it
  const char* spoken;  // the name screen readers give it, where its text does not say it
};

using enum TKind;
using enum TSlot;
// clang-format off
constexpr TPanelGadget kOptionsPanel[] = {
    {kTextField,    kInputField,   kInfilePlaceholder,    {10, 0, 300, 20},   0,   kNone,
     "Input file"},
    {kButton,       kInputButton,  "...",                 {330, 0, 40, 20},   0,   kNone,
     "Choose input file"},
    {kTextField,    kOutputField,  kOutfilePlaceholder,   {10, 25, 300, 20},  0,   kNone,
     "Output file"},
    {kButton,       kOutputButton, "...",                 {330, 25, 40, 20},  0,   kNone,
     "Choose output file"},
    {kSeparator,    kNone,         "",                    {10, 50, 370, 5},   0,   kNone,
     nullptr},
    {kLabel,        kNone,         "Mode: ",              {10, 60, 40, 20},   50,  kModeList,
     nullptr},
    {kDropDownList, kModeList,     "",                    {60, 60, 80, 20},   0,   kNone,
     "Mode"},
    {kLabel,        kNone,         "Length: ",            {10, 85, 40, 20},   50,  kLengthField,
     nullptr},
    {kTextField,    kLengthField,  "64",                  {60, 85, 40, 20},   0,   kNone,
     "Characters per line"},
    {kLabel,        kNone,         "characters per line", {110, 85, 120, 20}, 260, kNone,
     nullptr},
    {kProgressBar,  kBar,          "",                    {10, 110, 360, 20}, 0,   kNone,
     "Progress"},
};
// clang-format on

// The items of the mode list, by TMode.
constexpr const char* kModes[] = {"Decode", "Encode"};

// The digits of `text` as a 32-bit number; nothing when it holds anything else or overflows.
std::optional<unsigned> Number(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

TMain::TMain(TToolkit& toolkit, TLoop loop) : toolkit_(toolkit) {
  toolkit_.SetEventQueue(&queue_);
  toolkit_.SetFileDrops(this);
  BuildWindow();
  CreateMenus();
  panels[0] = toolkit_.NewGroupFrame(window, "", {0, 0, 416, 263});
  toolkit_.SetEmbeddedIcon(window);
  toolkit_.ShowMenuBar(window);
  CreateCurrentPanel(0);
  buttons[2] = toolkit_.NewButton(panels[0], "Start", {170, 160, 60, 20});
  // Shown once its contents exist: nothing is drawn before the loop first waits, so the user sees
  // the same as when the window is shown first, and no gadget needs showing on its own.
  toolkit_.ShowWindow(window);
  if (loop == TLoop::kEnter) CheckEvents();
}

TMain::~TMain() {
  toolkit_.SetEventQueue(nullptr);
  toolkit_.SetFileDrops(nullptr);
  if (progbar == bar_) progbar = TGadget::kNull;
}

void TMain::BuildWindow() {
  const TSize area = toolkit_.WorkArea();
  window = toolkit_.NewWindow(kApplicationTitle,
                              {FrameX(area.width), FrameY(area.height), kFrameWidth, kFrameHeight});
}

void TMain::CreateMenus() {
  menus[0] = toolkit_.NewMenu(window, "&File", 0);
  toolkit_.NewMenuItem(menus[0], "E&xit", MENU_EXIT);
  menus[1] = toolkit_.NewMenu(window, "&Help", 1);
  toolkit_.NewMenuItem(menus[1], "&About", MENU_ABOUT);
}

void TMain::CreateCurrentPanel(int flag) {
  if (flag != 0) return;
  panels[1] = toolkit_.NewGroupFrame(panels[0], "Convert options:", {0, 0, 390, 150});
  const TGadget group = panels[1];
  const auto field = [this](TSlot slot) -> TGadget* {
    switch (slot) {
      case TSlot::kNone: return nullptr;
      case TSlot::kInputField: return &txtfields[0];
      case TSlot::kInputButton: return &buttons[0];
      case TSlot::kOutputField: return &txtfields[1];
      case TSlot::kOutputButton: return &buttons[1];
      case TSlot::kModeList: return &dropdown;
      case TSlot::kLengthField: return &txtfields[2];
      case TSlot::kBar: return &bar_;
    }
    return nullptr;
  };
  std::array<TGadget, std::size(kOptionsPanel)> made{};
  for (std::size_t i = 0; i < made.size(); ++i) {
    const TPanelGadget& row = kOptionsPanel[i];
    TGadget gadget = TGadget::kNull;
    switch (row.kind) {
      case TKind::kTextField: gadget = toolkit_.NewTextField(group, row.text, row.rect); break;
      case TKind::kButton: gadget = toolkit_.NewButton(group, row.text, row.rect); break;
      case TKind::kSeparator: gadget = toolkit_.NewSeparator(group, row.rect); break;
      case TKind::kLabel: gadget = toolkit_.NewLabel(group, row.text, row.rect, row.room); break;
      case TKind::kDropDownList:
        gadget = toolkit_.NewDropDownList(group, row.rect);
        for (const char* mode : kModes) toolkit_.AddItem(gadget, mode);
        break;
      case TKind::kProgressBar: gadget = toolkit_.NewProgressBar(group, row.rect); break;
    }
    made[i] = gadget;
    if (TGadget* slot = field(row.slot)) *slot = gadget;
  }
  progbar = bar_;
  // Said to screen readers once every gadget exists: a label comes before the gadget it names.
  for (std::size_t i = 0; i < made.size(); ++i) {
    const TPanelGadget& row = kOptionsPanel[i];
    if (row.spoken != nullptr) toolkit_.SetAccessibleName(made[i], row.spoken);
    if (const TGadget* named = field(row.names)) toolkit_.SetLabelFor(made[i], *named);
  }
  // Typing into a path field that still shows its placeholder replaces it.
  toolkit_.SelectWhileShowing(txtfields[0], kInfilePlaceholder);
  toolkit_.SelectWhileShowing(txtfields[1], kOutfilePlaceholder);
}

void TMain::CheckEvents() {
  for (;;) {
    toolkit_.WaitForEvent();
    const std::optional<TEvent> taken = queue_.Take();
    if (!taken) continue;
    const TEvent& event = *taken;
    if (event.id == kWindowClose || event.data == MENU_EXIT) {
      toolkit_.EndProgram(0);
      return;
    }
    if (event.data == MENU_ABOUT) toolkit_.ShowMessage(AboutText());
    if (event.source == TGadget::kNull) continue;
    if (event.source == buttons[0]) {
      ChooseInput();
    } else if (event.source == buttons[1]) {
      ChooseOutput();
    } else if (event.source == buttons[2]) {
      Start();
    }
  }
}

void TMain::ChooseInput() {
  files[0] =
      toolkit_.OpenFileName(kOpenTitle, {kFilterName, kFilterPattern}, toolkit_.WorkingFolder());
  if (!files[0].empty()) toolkit_.SetText(txtfields[0], files[0]);
}

void TMain::ChooseOutput() {
  files[1] =
      toolkit_.SaveFileName(kSaveTitle, {kFilterName, kFilterPattern}, toolkit_.WorkingFolder());
  if (!files[1].empty()) toolkit_.SetText(txtfields[1], files[1]);
}

void TMain::Start() {
  files[0] = toolkit_.Text(txtfields[0]);
  files[1] = toolkit_.Text(txtfields[1]);
  // A name the file system cannot be given exactly would open another file: refuse it instead.
  const std::optional<std::string> input = toolkit_.FileSystemName(files[0]);
  const std::optional<std::string> output = toolkit_.FileSystemName(files[1]);
  for (const auto& [name, path] : {std::pair{&input, &files[0]}, std::pair{&output, &files[1]}}) {
    if (*name) continue;
    toolkit_.ShowMessage("The file name \"" + *path +
                         "\" cannot be used: it holds a character that no file name here can "
                         "hold exactly.");
  }
  if (!input || !output) return;
  TStartRequest request;
  request.input = *input;
  request.output = *output;
  request.mode = toolkit_.SelectedItem(dropdown);
  request.lineLength = toolkit_.Text(txtfields[2]);
  std::array<std::unique_ptr<TStream>, 2> streams;
  // A conversion that failed or was refused empties the bar; a refused path leaves it as it was.
  if (RunStart(request, *this, &streams) == TStartOutcome::kFailed) SetProgress(0.0f);
  // The streams of a conversion replace those of the one before; a refused Start leaves them.
  if (streams[0] != nullptr || streams[1] != nullptr) fstream = std::move(streams);
}

void TMain::FileDropped(TGadget onto, const std::string& path) {
  const std::size_t k = onto == txtfields[1] ? 1 : 0;
  files[k] = path;
  toolkit_.SetText(txtfields[k], path);
}

void TMain::ShowMessage(const std::string& text, TMessageKind /*kind*/) {
  toolkit_.ShowMessage(text);
}

void TMain::DrawProgress(float value) {
  if (progbar == TGadget::kNull) return;
  toolkit_.ShowProgress(progbar, static_cast<int>(value * 100.0f));
}

std::string TMain::AboutText() {
  return std::string("Tarnwick - based on an earlier Base64 tool, with thanks\n") + "\n" +
         VersionLine(TARNWICK_VERSION, TARNWICK_VERSION_DATE) + "\n" + "\n" +
         "Made and maintained by the Tarnwick developers\n" + "https://tarnwick.example/";
}

std::string TMain::VersionLine(std::string_view version, std::string_view date) {
  std::string number(version);
  const std::size_t first = version.find('.');
  const std::size_t second = first == std::string_view::npos ? first : version.find('.', first + 1);
  if (second != std::string_view::npos) {
    const auto major = Number(version.substr(0, first));
    const auto minor = Number(version.substr(first + 1, second - first - 1));
    const auto patch = Number(version.substr(second + 1));
    if (major && minor && patch) {
      char text[40];
      std::snprintf(text, sizeof text, "%u.%02u | %u", *major, *minor, *patch);
      number = text;
    }
  }
  std::string day;
  const auto year = date.size() == 10 && date[4] == '-' && date[7] == '-'
                        ? Number(date.substr(0, 4))
                        : std::nullopt;
  const auto month = year ? Number(date.substr(5, 2)) : std::nullopt;
  const auto dayOfMonth = month ? Number(date.substr(8, 2)) : std::nullopt;
  if (dayOfMonth &&
      std::chrono::year_month_day(std::chrono::year(static_cast<int>(*year)),
                                  std::chrono::month(*month), std::chrono::day(*dayOfMonth))
          .ok()) {
    day = std::string(date.substr(8, 2)) + "." + std::string(date.substr(5, 2)) + "." +
          std::string(date.substr(0, 4));
  }
  return "Version: " + number + " (" + day + ")";
}

void RunWindowProgram(TToolkit& toolkit) {
  toolkit.SetApplicationTitle(kApplicationTitle);
  TMain main(toolkit);
}

}  // namespace tarnwick
