// SPDX-License-Identifier: MIT
// A toolkit for tests that makes no window: it records every gadget made and every call that shows
// something or asks the user, answers the requesters from lists given in advance, and ends the
// program by recording the status and returning. When the program waits and nothing is left to
// handle, it presses the close box, so that CheckEvents returns.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit.h"

namespace tarnwick::test {

enum class TMade {
  kWindow,
  kMenu,
  kMenuItem,
  kGroupFrame,
  kTextField,
  kButton,
  kLabel,
  kSeparator,
  kDropDownList,
  kProgressBar
};

// One gadget as it was made, and what was set on it since.
struct TRecord {
  TMade kind = TMade::kWindow;
  TGadget parent = TGadget::kNull;
  std::string text;  // title, caption, text or label; a text field's current text
  TRect rect;        // relative to the parent's client area; the window's outer frame on screen
  int room = 0;      // labels
  int tag = 0;       // menus and items
  std::vector<std::string> items;  // drop-down lists
  int selected = -1;
  std::string spoken;               // SetAccessibleName
  TGadget labels = TGadget::kNull;  // SetLabelFor
  std::string selectWhile;          // SelectWhileShowing
  int percent = 0;                  // progress bars
  bool shown = false;               // windows
  bool icon = false;                // windows
  bool menuBar = false;             // windows
};

class TRecordingToolkit final : public TToolkit {
 public:
  // The gadgets in the order they were made (handle k + 1 is gadgets[k]).
  std::vector<TRecord> gadgets;
  // What the program showed or asked, one line each: "message TEXT", "open TITLE|NAME|PATTERN|DIR",
  // "save ...", "progress N", "end N".
  std::vector<std::string> calls;
  std::deque<std::string> openAnswers;  // the empty text is a cancelled requester
  std::deque<std::string> saveAnswers;
  std::string title;
  TSize workArea{1920, 1040};
  std::string workingFolder = "/work/folder";
  std::optional<int> endStatus;
  TEventQueue* queue = nullptr;
  TFileDrops* drops = nullptr;
  // Paths FileSystemName refuses.
  std::vector<std::string> unnamable;

  TRecord& Of(TGadget gadget) { return gadgets.at(static_cast<std::size_t>(gadget) - 1); }

  // Posts `event` to the program's queue.
  void Post(const TEvent& event) { queue->Post(event); }

  void SetApplicationTitle(std::string_view text) override { title = text; }
  TSize WorkArea() override { return workArea; }
  void SetEventQueue(TEventQueue* events) override { queue = events; }
  void SetFileDrops(TFileDrops* files) override { drops = files; }
  std::string WorkingFolder() override { return workingFolder; }
  void WaitForEvent() override {
    if (!queue->Empty()) return;
    TEvent close;
    close.id = kWindowClose;
    close.source = TGadget{1};
    queue->Post(close);
  }
  void EndProgram(int status) override {
    endStatus = status;
    calls.push_back("end " + std::to_string(status));
  }

  TGadget NewWindow(std::string_view text, TRect frame) override {
    return Make(Made(TMade::kWindow, TGadget::kNull, std::string(text), frame));
  }
  void ShowWindow(TGadget window) override { Of(window).shown = true; }
  void SetEmbeddedIcon(TGadget window) override { Of(window).icon = true; }
  TGadget NewMenu(TGadget window, std::string_view text, int tag) override {
    TRecord record = Made(TMade::kMenu, window, std::string(text), {});
    record.tag = tag;
    return Make(record);
  }
  TGadget NewMenuItem(TGadget menu, std::string_view text, int tag) override {
    TRecord record = Made(TMade::kMenuItem, menu, std::string(text), {});
    record.tag = tag;
    return Make(record);
  }
  void ShowMenuBar(TGadget window) override { Of(window).menuBar = true; }

  TGadget NewGroupFrame(TGadget parent, std::string_view caption, TRect rect) override {
    return Make(Made(TMade::kGroupFrame, parent, std::string(caption), rect));
  }
  TGadget NewTextField(TGadget parent, std::string_view text, TRect rect) override {
    return Make(Made(TMade::kTextField, parent, std::string(text), rect));
  }
  TGadget NewButton(TGadget parent, std::string_view text, TRect rect) override {
    return Make(Made(TMade::kButton, parent, std::string(text), rect));
  }
  TGadget NewLabel(TGadget parent, std::string_view text, TRect rect, int room) override {
    TRecord record = Made(TMade::kLabel, parent, std::string(text), rect);
    record.room = room;
    return Make(record);
  }
  TGadget NewSeparator(TGadget parent, TRect rect) override {
    return Make(Made(TMade::kSeparator, parent, "", rect));
  }
  TGadget NewDropDownList(TGadget parent, TRect rect) override {
    return Make(Made(TMade::kDropDownList, parent, "", rect));
  }
  void AddItem(TGadget list, std::string_view text) override {
    TRecord& record = Of(list);
    record.items.emplace_back(text);
    if (record.selected < 0) record.selected = 0;
  }
  TGadget NewProgressBar(TGadget parent, TRect rect) override {
    return Make(Made(TMade::kProgressBar, parent, "", rect));
  }

  std::string Text(TGadget field) override { return Of(field).text; }
  void SetText(TGadget field, std::string_view text) override { Of(field).text = text; }
  int SelectedItem(TGadget list) override { return Of(list).selected; }
  void SelectItem(TGadget list, int index) override { Of(list).selected = index; }
  void ShowProgress(TGadget bar, int percent) override {
    Of(bar).percent = percent;
    calls.push_back("progress " + std::to_string(percent));
  }
  void SelectWhileShowing(TGadget field, std::string_view text) override {
    Of(field).selectWhile = text;
  }
  void SetAccessibleName(TGadget gadget, std::string_view name) override {
    Of(gadget).spoken = name;
  }
  void SetLabelFor(TGadget label, TGadget gadget) override { Of(label).labels = gadget; }

  void ShowMessage(std::string_view text) override {
    calls.push_back("message " + std::string(text));
  }
  std::string OpenFileName(std::string_view text, const TFileFilter& filter,
                           std::string_view directory) override {
    calls.push_back(Request("open", text, filter, directory));
    return Next(openAnswers);
  }
  std::string SaveFileName(std::string_view text, const TFileFilter& filter,
                           std::string_view directory) override {
    calls.push_back(Request("save", text, filter, directory));
    return Next(saveAnswers);
  }
  std::optional<std::string> FileSystemName(std::string_view path) override {
    for (const std::string& refused : unnamable) {
      if (path == refused) return std::nullopt;
    }
    return std::string(path);
  }

 private:
  static TRecord Made(TMade kind, TGadget parent, std::string_view text, TRect rect) {
    TRecord record;
    record.kind = kind;
    record.parent = parent;
    record.text = text;
    record.rect = rect;
    return record;
  }
  TGadget Make(const TRecord& record) {
    gadgets.push_back(record);
    return TGadget{gadgets.size()};
  }
  static std::string Request(std::string_view kind, std::string_view text,
                             const TFileFilter& filter, std::string_view directory) {
    return std::string(kind) + " " + std::string(text) + "|" + filter.name + "|" + filter.pattern +
           "|" + std::string(directory);
  }
  static std::string Next(std::deque<std::string>& answers) {
    if (answers.empty()) return {};
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace tarnwick::test
