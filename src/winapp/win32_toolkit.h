// SPDX-License-Identifier: MIT
// The window program's toolkit on Windows: the Win32 API's own controls (toolkit.h says what each
// function does; here is only how).
//
// Every gadget is a child of the main window, placed at its rectangle moved by the client origins
// of the group frames it lies in: a group box of the Win32 API draws a frame but is no container
// (the controls' notifications would go to the box, not to the window). The gadgets' control ids
// follow the order in which they were made, from kFirstControlId on, as the dialog manager's tab
// order does. Every control gets the system's message font
// (NONCLIENTMETRICSW.lfMessageFont); the window class paints the dialog-face colour behind them.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit.h"

namespace tarnwick {

class TWin32Toolkit final : public TToolkit {
 public:
  // The first control id; below it lie IDOK and IDCANCEL, which the dialog manager sends for Enter
  // and Escape.
  static constexpr int kFirstControlId = 100;

  // Registers the window class and makes the message font. `instance` holds the icon resource.
  explicit TWin32Toolkit(HINSTANCE instance);
  ~TWin32Toolkit() override;
  TWin32Toolkit(const TWin32Toolkit&) = delete;
  TWin32Toolkit& operator=(const TWin32Toolkit&) = delete;

  void SetApplicationTitle(std::string_view title) override;
  TSize WorkArea() override;
  void SetEventQueue(TEventQueue* queue) override;
  void SetFileDrops(TFileDrops* drops) override;
  std::string WorkingFolder() override;
  void WaitForEvent() override;
  [[noreturn]] void EndProgram(int status) override;

  TGadget NewWindow(std::string_view title, TRect frame) override;
  void ShowWindow(TGadget window) override;
  void SetEmbeddedIcon(TGadget window) override;
  TGadget NewMenu(TGadget window, std::string_view title, int tag) override;
  TGadget NewMenuItem(TGadget menu, std::string_view text, int tag) override;
  void ShowMenuBar(TGadget window) override;

  TGadget NewGroupFrame(TGadget parent, std::string_view caption, TRect rect) override;
  TGadget NewTextField(TGadget parent, std::string_view text, TRect rect) override;
  TGadget NewButton(TGadget parent, std::string_view text, TRect rect) override;
  TGadget NewLabel(TGadget parent, std::string_view text, TRect rect, int room) override;
  TGadget NewSeparator(TGadget parent, TRect rect) override;
  TGadget NewDropDownList(TGadget parent, TRect rect) override;
  void AddItem(TGadget list, std::string_view text) override;
  TGadget NewProgressBar(TGadget parent, TRect rect) override;

  std::string Text(TGadget field) override;
  void SetText(TGadget field, std::string_view text) override;
  int SelectedItem(TGadget list) override;
  void SelectItem(TGadget list, int index) override;
  void ShowProgress(TGadget bar, int percent) override;
  void SelectWhileShowing(TGadget field, std::string_view text) override;
  void SetAccessibleName(TGadget gadget, std::string_view name) override;
  void SetLabelFor(TGadget label, TGadget gadget) override;

  void ShowMessage(std::string_view text) override;
  std::string OpenFileName(std::string_view title, const TFileFilter& filter,
                           std::string_view directory) override;
  std::string SaveFileName(std::string_view title, const TFileFilter& filter,
                           std::string_view directory) override;
  std::optional<std::string> FileSystemName(std::string_view path) override;

 private:
  enum class TKind {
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
  struct TRecord {
    explicit TRecord(TKind made, HWND handle = nullptr) : kind(made), hwnd(handle) {}
    TKind kind;
    HWND hwnd = nullptr;   // the control or the window; null for menus and items
    HMENU menu = nullptr;  // a menu's popup
    int tag = 0;           // a menu item's tag
    POINT origin{};        // a window's or group frame's client origin, in the window's client area
    int shownItem = -1;    // a drop-down list: the item selected as the user last saw it
    std::wstring selectWhile;  // a text field: select all while it shows this
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR toolkit);
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Command(WPARAM wParam, LPARAM lParam);
  void DropFiles(HDROP drop);

  TGadget Add(TRecord record);
  TRecord* Find(TGadget gadget);
  TRecord* FindWindow(HWND hwnd);
  // A control of `className` in `parent` at `rect`, with the message font.
  TGadget NewControl(TKind kind, TGadget parent, const wchar_t* className, std::string_view text,
                     DWORD style, DWORD exStyle, TRect rect);
  void Post(std::int32_t id, TGadget source, std::int32_t data);
  // Handles every message the window system holds now, and the input that came with them.
  void HandleWaitingMessages();
  void Dispatch(MSG& message);
  std::string FileName(bool save, std::string_view title, const TFileFilter& filter,
                       std::string_view directory);
  void SelectAllIfShowing(HWND field);

  HINSTANCE instance_;
  HFONT font_ = nullptr;
  std::wstring title_ = L"Tarnwick";
  TEventQueue* queue_ = nullptr;
  TFileDrops* drops_ = nullptr;
  HWND window_ = nullptr;  // the main window
  HMENU menuBar_ = nullptr;
  // The bar is painted at most once a kPaintInterval (milliseconds) between empty and full.
  static constexpr ULONGLONG kPaintInterval = 50;
  ULONGLONG paintedAt_ = 0;       // when the bar was last painted (GetTickCount64)
  bool settingText_ = false;      // a text is set from code: its change is no user's edit
  std::vector<TRecord> gadgets_;  // TGadget n is gadgets_[n - 1]
};

}  // namespace tarnwick
