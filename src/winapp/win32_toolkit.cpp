// SPDX-License-Identifier: MIT
#include "win32_toolkit.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "resource_ids.h"
#include "win32_support.h"

namespace tarnwick {

namespace {

constexpr wchar_t kWindowClass[] = L"TarnwickWindow";
// How long a drop-down list's list is when it drops down (the two items and room to spare).
constexpr int kDropDownListHeight = 120;
// The most a requester's path may hold: the longest path Windows takes.
constexpr DWORD kLongestPath = 32768;

std::wstring WideOf(std::string_view text) { return win32::Wide(std::string(text)); }

// The one entry of a group icon directory (packed: 14 bytes).
#pragma pack(push, 2)
struct TGroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// Image `index` of the icon group `group` in `instance`, made from the resource's bytes in memory,
// at its own size; null when the group or the image is missing.
HICON IconFromResource(HINSTANCE instance, int group, int index) {
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(group), RT_GROUP_ICON);
  if (found == nullptr || index < 0) return nullptr;
  const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
  const DWORD size = SizeofResource(instance, found);
  if (directory == nullptr || size < 6) return nullptr;
  const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
  const auto entryAt =
      static_cast<DWORD>(6 + static_cast<std::size_t>(index) * sizeof(TGroupIconEntry));
  if (index >= count || entryAt + sizeof(TGroupIconEntry) > size) return nullptr;
  TGroupIconEntry entry;
  std::copy_n(directory + entryAt, sizeof entry, reinterpret_cast<BYTE*>(&entry));
  HRSRC image = FindResourceW(instance, MAKEINTRESOURCEW(entry.id), RT_ICON);
  if (image == nullptr) return nullptr;
  auto* bits = static_cast<BYTE*>(LockResource(LoadResource(instance, image)));
  if (bits == nullptr) return nullptr;
  // A width or height of 0 in the directory stands for 256.
  const int width = entry.width == 0 ? 256 : entry.width;
  const int height = entry.height == 0 ? 256 : entry.height;
  return CreateIconFromResourceEx(bits, SizeofResource(instance, image), TRUE, 0x00030000, width,
                                  height, LR_DEFAULTCOLOR);
}

}  // namespace

TWin32Toolkit::TWin32Toolkit(HINSTANCE instance) : instance_(instance) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);  // the dialog face
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
}

TWin32Toolkit::~TWin32Toolkit() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
}

void TWin32Toolkit::SetApplicationTitle(std::string_view title) { title_ = WideOf(title); }

TSize TWin32Toolkit::WorkArea() {
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return {};
  return {area.right - area.left, area.bottom - area.top};
}

void TWin32Toolkit::SetEventQueue(TEventQueue* queue) { queue_ = queue; }

void TWin32Toolkit::SetFileDrops(TFileDrops* drops) {
  drops_ = drops;
  if (window_ != nullptr) DragAcceptFiles(window_, drops_ != nullptr);
}

std::string TWin32Toolkit::WorkingFolder() {
  std::wstring folder(kLongestPath, L'\0');
  const DWORD length = GetCurrentDirectoryW(kLongestPath, folder.data());
  folder.resize(length < kLongestPath ? length : 0);
  return win32::Utf8(folder);
}

void TWin32Toolkit::WaitForEvent() {
  // Everything that came meanwhile first: several clicks on one button made while the program was
  // busy become events together, where the queue merges them into one.
  HandleWaitingMessages();
  while (queue_ != nullptr && queue_->Empty()) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) EndProgram(static_cast<int>(message.wParam));  // WM_QUIT: nobody posts it here
    if (got < 0) continue;
    Dispatch(message);
    HandleWaitingMessages();
  }
}

void TWin32Toolkit::HandleWaitingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) EndProgram(static_cast<int>(message.wParam));
    Dispatch(message);
  }
}

void TWin32Toolkit::Dispatch(MSG& message) {
  // Enter on a focused push button clicks it, as Space does (the dialog manager would send IDOK).
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
    TRecord* record = FindWindow(message.hwnd);
    if (record != nullptr && record->kind == TKind::kButton) {
      SendMessageW(message.hwnd, BM_CLICK, 0, 0);
      return;
    }
  }
  // Tab and Shift+Tab between the gadgets, as in a dialog.
  if (window_ != nullptr && IsDialogMessageW(window_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void TWin32Toolkit::EndProgram(int status) {
  // Every output was committed or discarded before its conversion returned; flush what the C
  // library still holds and leave without running destructors.
  std::fflush(nullptr);
  std::_Exit(status);
}

TGadget TWin32Toolkit::NewWindow(std::string_view title, TRect frame) {
  // A title bar with the system menu and the close box; no sizing border, no minimise or
  // maximise box. Not WS_CLIPCHILDREN: a group box fills nothing, so the window paints its face
  // behind the frames.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  window_ = CreateWindowExW(0, kWindowClass, WideOf(title).c_str(), style, frame.x, frame.y,
                            frame.width, frame.height, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) return TGadget::kNull;
  if (font_ != nullptr) SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  DragAcceptFiles(window_, drops_ != nullptr);
  return Add(TRecord(TKind::kWindow, window_));
}

void TWin32Toolkit::ShowWindow(TGadget window) {
  const TRecord* record = Find(window);
  if (record == nullptr || record->hwnd == nullptr) return;
  ::ShowWindow(record->hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(record->hwnd);
  UpdateWindow(record->hwnd);
}

void TWin32Toolkit::SetEmbeddedIcon(TGadget window) {
  const TRecord* record = Find(window);
  if (record == nullptr || record->hwnd == nullptr) return;
  // Straight from the program's own icon resource: no file is written or read.
  HICON icon = IconFromResource(instance_, TARNWICK_ICON_GROUP, 0);
  if (icon != nullptr) SetClassLongPtrW(record->hwnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
}

TGadget TWin32Toolkit::NewMenu(TGadget window, std::string_view title, int tag) {
  const TRecord* record = Find(window);
  if (record == nullptr || record->kind != TKind::kWindow) return TGadget::kNull;
  if (menuBar_ == nullptr) menuBar_ = CreateMenu();
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menuBar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu),
              WideOf(title).c_str());
  TRecord added(TKind::kMenu);
  added.menu = menu;
  added.tag = tag;
  return Add(added);
}

TGadget TWin32Toolkit::NewMenuItem(TGadget menu, std::string_view text, int tag) {
  const TRecord* record = Find(menu);
  if (record == nullptr || record->kind != TKind::kMenu) return TGadget::kNull;
  HMENU popup = record->menu;
  TRecord added(TKind::kMenuItem);
  added.tag = tag;
  const TGadget item = Add(added);
  // The item's command id is its control id; its tag travels as the event's data.
  AppendMenuW(popup, MF_STRING, kFirstControlId + static_cast<UINT_PTR>(item) - 1,
              WideOf(text).c_str());
  return item;
}

void TWin32Toolkit::ShowMenuBar(TGadget window) {
  const TRecord* record = Find(window);
  if (record == nullptr || record->kind != TKind::kWindow || menuBar_ == nullptr) return;
  SetMenu(record->hwnd, menuBar_);
  DrawMenuBar(record->hwnd);
}

TGadget TWin32Toolkit::NewControl(TKind kind, TGadget parent, const wchar_t* className,
                                  std::string_view text, DWORD style, DWORD exStyle, TRect rect) {
  const TRecord* container = Find(parent);
  if (container == nullptr || window_ == nullptr ||
      (container->kind != TKind::kWindow && container->kind != TKind::kGroupFrame)) {
    return TGadget::kNull;
  }
  const POINT origin = container->origin;
  const auto id = static_cast<UINT_PTR>(kFirstControlId + gadgets_.size());
  HWND hwnd =
      CreateWindowExW(exStyle, className, WideOf(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                      origin.x + rect.x, origin.y + rect.y, rect.width, rect.height, window_,
                      reinterpret_cast<HMENU>(id), instance_, nullptr);
  if (hwnd == nullptr) return TGadget::kNull;
  if (font_ != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  TRecord added(kind, hwnd);
  added.origin = {origin.x + rect.x + kGroupClientX, origin.y + rect.y + kGroupClientY};
  return Add(added);
}

TGadget TWin32Toolkit::NewGroupFrame(TGadget parent, std::string_view caption, TRect rect) {
  return NewControl(TKind::kGroupFrame, parent, WC_BUTTONW, caption, BS_GROUPBOX, 0, rect);
}

TGadget TWin32Toolkit::NewTextField(TGadget parent, std::string_view text, TRect rect) {
  const TGadget field = NewControl(TKind::kTextField, parent, WC_EDITW, text,
                                   WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, rect);
  if (const TRecord* record = Find(field)) {
    SetWindowSubclass(record->hwnd, FieldProc, 0, reinterpret_cast<DWORD_PTR>(this));
  }
  return field;
}

TGadget TWin32Toolkit::NewButton(TGadget parent, std::string_view text, TRect rect) {
  return NewControl(TKind::kButton, parent, WC_BUTTONW, text, WS_TABSTOP | BS_PUSHBUTTON, 0, rect);
}

TGadget TWin32Toolkit::NewLabel(TGadget parent, std::string_view text, TRect rect, int room) {
  // As wide as the text needs in the message font, between rect.width and room.
  const std::wstring wide = WideOf(text);
  if (HDC dc = GetDC(nullptr)) {
    HGDIOBJ old = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
    SIZE size{};
    if (GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size)) {
      rect.width = std::clamp(static_cast<int>(size.cx), rect.width, std::max(rect.width, room));
    }
    if (old != nullptr) SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }
  // SS_NOPREFIX: "&" shows as itself; SS_CENTERIMAGE centres the one line vertically.
  return NewControl(TKind::kLabel, parent, WC_STATICW, text, SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE,
                    0, rect);
}

TGadget TWin32Toolkit::NewSeparator(TGadget parent, TRect rect) {
  const bool across = rect.width > rect.height;
  if (across) rect.height = 2;
  const TGadget line = NewControl(TKind::kSeparator, parent, WC_STATICW, "",
                                  across ? SS_ETCHEDHORZ : SS_ETCHEDVERT, 0, rect);
  // Wine widens an etched line by its edge when it is made; it keeps the size it is given after.
  if (const TRecord* record = Find(line)) {
    SetWindowPos(record->hwnd, nullptr, 0, 0, rect.width, rect.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return line;
}

TGadget TWin32Toolkit::NewDropDownList(TGadget parent, TRect rect) {
  // A combo box's height is that of its dropped list; the field's own height follows from its item
  // height, which is set so that the field is rect.height high.
  TRect dropped = rect;
  dropped.height = rect.height + kDropDownListHeight;
  const TGadget list = NewControl(TKind::kDropDownList, parent, WC_COMBOBOXW, "",
                                  WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, dropped);
  if (const TRecord* record = Find(list)) {
    // The field's height follows the item height given to it plus borders that the system decides
    // (and Wine reads back the item height another way than it takes it): set, measured, and set
    // again less what it came out too high.
    LRESULT item = SendMessageW(record->hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    for (int attempt = 0; attempt < 3 && item != CB_ERR; ++attempt) {
      RECT shown{};
      GetWindowRect(record->hwnd, &shown);
      const LONG extra = (shown.bottom - shown.top) - rect.height;
      if (extra == 0 || item - extra <= 0) break;
      item -= extra;
      SendMessageW(record->hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
    }
  }
  return list;
}

void TWin32Toolkit::AddItem(TGadget list, std::string_view text) {
  TRecord* record = Find(list);
  if (record == nullptr || record->kind != TKind::kDropDownList) return;
  SendMessageW(record->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideOf(text).c_str()));
  if (SendMessageW(record->hwnd, CB_GETCOUNT, 0, 0) == 1) SelectItem(list, 0);
}

TGadget TWin32Toolkit::NewProgressBar(TGadget parent, TRect rect) {
  const TGadget bar =
      NewControl(TKind::kProgressBar, parent, PROGRESS_CLASSW, "", PBS_SMOOTH, 0, rect);
  if (const TRecord* record = Find(bar)) {
    SendMessageW(record->hwnd, PBM_SETRANGE32, 0, 100);
    SendMessageW(record->hwnd, PBM_SETPOS, 0, 0);
  }
  return bar;
}

std::string TWin32Toolkit::Text(TGadget field) {
  const TRecord* record = Find(field);
  if (record == nullptr || record->hwnd == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(record->hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(record->hwnd, text.data(), static_cast<int>(text.size()))));
  return win32::Utf8(text);
}

void TWin32Toolkit::SetText(TGadget field, std::string_view text) {
  const TRecord* record = Find(field);
  if (record == nullptr || record->hwnd == nullptr) return;
  // The field's EN_CHANGE comes while the text is set: it is no edit of the user's.
  settingText_ = true;
  SetWindowTextW(record->hwnd, WideOf(text).c_str());
  settingText_ = false;
}

int TWin32Toolkit::SelectedItem(TGadget list) {
  const TRecord* record = Find(list);
  if (record == nullptr || record->kind != TKind::kDropDownList) return -1;
  const LRESULT index = SendMessageW(record->hwnd, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void TWin32Toolkit::SelectItem(TGadget list, int index) {
  TRecord* record = Find(list);
  if (record == nullptr || record->kind != TKind::kDropDownList) return;
  // CB_SETCURSEL sends no notification.
  SendMessageW(record->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  record->shownItem = SelectedItem(list);
}

void TWin32Toolkit::ShowProgress(TGadget bar, int percent) {
  const TRecord* record = Find(bar);
  if (record == nullptr || record->kind != TKind::kProgressBar) return;
  percent = std::clamp(percent, 0, 100);
  SendMessageW(record->hwnd, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  // Painted now, as the program handles no messages until the conversion ends; but a step within a
  // twentieth of a second of the last painted one waits for the next: under Wine each paint is a
  // round trip to the X server, which a hundred steps of a small file would pay a hundred times.
  // The empty and the full bar are painted at once always, so the last value set is always shown
  // by the time the conversion ends.
  const ULONGLONG now = GetTickCount64();
  if (percent == 0 || percent == 100 || now - paintedAt_ >= kPaintInterval) {
    RedrawWindow(record->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    paintedAt_ = now;
  }
}

void TWin32Toolkit::SelectWhileShowing(TGadget field, std::string_view text) {
  TRecord* record = Find(field);
  if (record != nullptr && record->kind == TKind::kTextField) record->selectWhile = WideOf(text);
}

void TWin32Toolkit::SetAccessibleName(TGadget, std::string_view) {
  // Screen readers name a Win32 control by its text, or by the label made just before it; the
  // program's order of making gadgets gives each field and the list its label.
}

void TWin32Toolkit::SetLabelFor(TGadget, TGadget) {
  // As above: the label made just before a control is the one screen readers read for it.
}

void TWin32Toolkit::ShowMessage(std::string_view text) {
  // Clicks and keys that came while the program was busy become events now; once the box is up,
  // the window is disabled and they would be lost.
  HandleWaitingMessages();
  HWND focus = GetFocus();
  MessageBoxW(GetActiveWindow(), WideOf(text).c_str(), title_.c_str(),
              MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
}

std::string TWin32Toolkit::OpenFileName(std::string_view title, const TFileFilter& filter,
                                        std::string_view directory) {
  return FileName(false, title, filter, directory);
}

std::string TWin32Toolkit::SaveFileName(std::string_view title, const TFileFilter& filter,
                                        std::string_view directory) {
  return FileName(true, title, filter, directory);
}

std::string TWin32Toolkit::FileName(bool save, std::string_view title, const TFileFilter& filter,
                                    std::string_view directory) {
  // The filter: its name and pattern, each ended by NUL, and a NUL after the last.
  std::wstring filters = WideOf(filter.name);
  filters += L'\0';
  filters += WideOf(filter.pattern);
  filters += L'\0';
  const std::wstring heading = WideOf(title);
  const std::wstring folder = WideOf(directory);
  std::wstring path(kLongestPath, L'\0');
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = window_;
  request.lpstrFilter = filters.c_str();
  request.nFilterIndex = 1;
  request.lpstrFile = path.data();
  request.nMaxFile = kLongestPath;
  request.lpstrInitialDir = folder.c_str();
  request.lpstrTitle = heading.c_str();
  request.lpstrDefExt = nullptr;  // no extension is added
  request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                  (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  HWND focus = GetFocus();
  const BOOL chosen = save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request);
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  if (!chosen) return {};
  path.resize(std::wcslen(path.c_str()));
  return win32::Utf8(path);
}

std::optional<std::string> TWin32Toolkit::FileSystemName(std::string_view path) {
  // The file layer takes UTF-8 and opens its UTF-16 form. A name that does not make the same trip
  // back (U+FFFD stands for what a field could not hold, a lone surrogate among others) would open
  // another file.
  const std::string bytes(path);
  if (bytes.find("\xEF\xBF\xBD") != std::string::npos) return std::nullopt;
  if (win32::Utf8(win32::Wide(bytes)) != bytes) return std::nullopt;
  return bytes;
}

TGadget TWin32Toolkit::Add(TRecord record) {
  gadgets_.push_back(std::move(record));
  return static_cast<TGadget>(gadgets_.size());
}

TWin32Toolkit::TRecord* TWin32Toolkit::Find(TGadget gadget) {
  const auto n = static_cast<std::size_t>(gadget);
  return n >= 1 && n <= gadgets_.size() ? &gadgets_[n - 1] : nullptr;
}

TWin32Toolkit::TRecord* TWin32Toolkit::FindWindow(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  for (TRecord& record : gadgets_) {
    if (record.hwnd == hwnd) return &record;
  }
  return nullptr;
}

void TWin32Toolkit::Post(std::int32_t id, TGadget source, std::int32_t data) {
  if (queue_ == nullptr) return;
  TEvent event;
  event.id = id;
  event.source = source;
  event.data = data;
  queue_->Post(event);
}

LRESULT CALLBACK TWin32Toolkit::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* toolkit = reinterpret_cast<TWin32Toolkit*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (toolkit == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return toolkit->Handle(hwnd, message, wParam, lParam);
}

LRESULT TWin32Toolkit::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto self = [this, hwnd] {
    const auto found = std::find_if(gadgets_.begin(), gadgets_.end(),
                                    [hwnd](const TRecord& r) { return r.hwnd == hwnd; });
    return found == gadgets_.end() ? TGadget::kNull
                                   : static_cast<TGadget>(found - gadgets_.begin() + 1);
  };
  switch (message) {
    case WM_CLOSE:  // the window stays: the program decides
      Post(kWindowClose, self(), 0);
      return 0;
    case WM_COMMAND: Command(wParam, lParam); return 0;
    case WM_MOVE: Post(kWindowMove, self(), 0); break;
    case WM_SIZE: Post(kWindowSize, self(), 0); break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) Post(kWindowActivate, self(), 0);
      break;
    case WM_ACTIVATEAPP: Post(wParam ? kAppResume : kAppSuspend, TGadget::kNull, 0); break;
    case WM_DROPFILES: DropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void TWin32Toolkit::Command(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (lParam == 0) {
    // A menu item (code 0; 1 would be an accelerator, and the program has none).
    const auto item = static_cast<TGadget>(id - kFirstControlId + 1);
    const TRecord* record = Find(item);
    if (code == 0 && record != nullptr && record->kind == TKind::kMenuItem) {
      Post(kMenuAction, item, record->tag);
    }
    return;
  }
  TRecord* record = FindWindow(reinterpret_cast<HWND>(lParam));
  if (record == nullptr) return;  // IDOK and IDCANCEL of the dialog manager among others
  const auto source = static_cast<TGadget>(record - gadgets_.data() + 1);
  switch (record->kind) {
    case TKind::kButton:
      if (code == BN_CLICKED) Post(kGadgetAction, source, 0);
      break;
    case TKind::kTextField:
      if (code == EN_CHANGE && !settingText_) Post(kGadgetAction, source, 0);
      if (code == EN_KILLFOCUS) Post(kGadgetLostFocus, source, 0);
      if (code == EN_SETFOCUS) SelectAllIfShowing(record->hwnd);
      break;
    case TKind::kDropDownList:
      if (code == CBN_SELCHANGE) {
        // Only another item than the one shown before is a choice.
        const int index = SelectedItem(source);
        if (index != record->shownItem && index >= 0) {
          record->shownItem = index;
          Post(kGadgetAction, source, index);
        }
      }
      break;
    default: break;
  }
}

void TWin32Toolkit::SelectAllIfShowing(HWND field) {
  const TRecord* record = FindWindow(field);
  if (record == nullptr || record->selectWhile.empty() || GetFocus() != field) return;
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
  if (text == record->selectWhile) SendMessageW(field, EM_SETSEL, 0, -1);
}

LRESULT CALLBACK TWin32Toolkit::FieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR toolkit) {
  const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
  // A click places the caret where it lands; after it, a placeholder is selected all the same.
  if (message == WM_LBUTTONUP) reinterpret_cast<TWin32Toolkit*>(toolkit)->SelectAllIfShowing(hwnd);
  return result;
}

void TWin32Toolkit::DropFiles(HDROP drop) {
  POINT at{};
  DragQueryPoint(drop, &at);
  const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  std::wstring path(length + 1, L'\0');
  const UINT copied = length > 0 ? DragQueryFileW(drop, 0, path.data(), length + 1) : 0;
  DragFinish(drop);
  path.resize(copied);
  if (drops_ == nullptr || path.empty()) return;
  // Onto the text field under the point (in the window's client area), or the window.
  TGadget onto = TGadget::kNull;
  for (std::size_t n = 0; n < gadgets_.size(); ++n) {
    const TRecord& record = gadgets_[n];
    if (record.kind == TKind::kWindow && onto == TGadget::kNull) onto = static_cast<TGadget>(n + 1);
    if (record.kind != TKind::kTextField) continue;
    RECT rect{};
    GetWindowRect(record.hwnd, &rect);
    MapWindowPoints(HWND_DESKTOP, window_, reinterpret_cast<POINT*>(&rect), 2);
    if (PtInRect(&rect, at)) onto = static_cast<TGadget>(n + 1);
  }
  drops_->FileDropped(onto, win32::Utf8(path));
}

}  // namespace tarnwick
