// SPDX-License-Identifier: MIT
// Reads and drives the running tarnwick.exe from outside, as the window tests under Wine need:
//
//   window_probe layout            the window's place and size, the work area, and every gadget:
//                                  class, place relative to the window's client area, size, text
//   window_probe center GADGET     the screen point in the middle of GADGET (for real clicks)
//   window_probe set GADGET TEXT   sets the text of GADGET (WM_SETTEXT, as typing would end)
//   window_probe select GADGET N   chooses item N of a drop-down list as the user would
//   window_probe click GADGET      clicks a button (BM_CLICK)
//   window_probe close             the close box (WM_CLOSE)
//   window_probe text GADGET       prints the text of GADGET
//   window_probe progress          prints the progress bar's position
//   window_probe message SECONDS   waits for a message box, prints its text and presses its OK
//   window_probe no-message SECS   fails if a message box comes within SECS seconds
//   window_probe requester TITLE [PATH]
//                                  waits for the requester TITLE, prints whether its read-only box
//                                  shows, enters PATH and accepts it (without PATH: cancels)
//   window_probe busy              succeeds while the window answers no message (a conversion)
//   window_probe busy-watch SECS   says "busy" as soon as the window is, then "busy" or "idle" for
//                                  each line it reads
//   window_probe time-start SECS   clicks Start and prints the seconds until a message box shows,
//                                  then what `message` prints for it
//
// GADGET is a class and its place among the window's gadgets of that class, counted from 0 in the
// order they were made: Edit#0 is the input field, Button#2 the input "..." (the two group frames
// are buttons too, #0 and #1). Every wait ends:
// the probe fails with status 1 and says why when what it waits for does not come.
// The menus are the program's own objects, which another process cannot read under Wine: the
// tests choose them with the keyboard.
// Output is UTF-8, one line per item, fields separated by "|".
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring Wide(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
  out.resize(out.size() - 1);
  return out;
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "window_probe: %s\n", why.c_str());
  std::exit(1);
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

std::wstring TextOf(HWND hwnd) {
  const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::wcslen(text.c_str()));
  return text;
}

// The title of a top-level window, read without a message to it (which a busy window would not
// answer).
std::wstring TitleOf(HWND hwnd) {
  wchar_t title[256] = {};
  GetWindowTextW(hwnd, title, 256);
  return title;
}

// The main window: a visible top-level window titled "Tarnwick" with a menu bar.
HWND MainWindow() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        if (IsWindowVisible(hwnd) && GetMenu(hwnd) != nullptr && TitleOf(hwnd) == L"Tarnwick") {
          *reinterpret_cast<HWND*>(out) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  if (found == nullptr) Fail("no window titled \"Tarnwick\" with a menu bar");
  return found;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM out) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// The window's direct children in the order they were made (the dialog order, which the
// toolkit's control ids follow).
std::vector<HWND> Gadgets(HWND window) {
  std::vector<HWND> gadgets;
  for (HWND child : Children(window)) {
    if (GetParent(child) == window) gadgets.push_back(child);
  }
  std::sort(gadgets.begin(), gadgets.end(),
            [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
  return gadgets;
}

HWND Gadget(HWND window, const char* name) {
  const std::wstring typed = Wide(name);
  const std::size_t hash = typed.find(L'#');
  if (hash == std::wstring::npos) Fail("a gadget is CLASS#N, not " + std::string(name));
  const std::wstring wanted = typed.substr(0, hash);
  int n = std::stoi(typed.substr(hash + 1));
  for (HWND gadget : Gadgets(window)) {
    if (lstrcmpiW(ClassOf(gadget).c_str(), wanted.c_str()) == 0 && n-- == 0) return gadget;
  }
  Fail(std::string("no gadget ") + name);
}

RECT ClientRect(HWND window, HWND gadget) {
  RECT rect;
  GetWindowRect(gadget, &rect);
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void Layout(HWND window) {
  RECT frame;
  GetWindowRect(window, &frame);
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  std::printf("window|%ld|%ld|%ld|%ld|%s\n", frame.left, frame.top, frame.right - frame.left,
              frame.bottom - frame.top, Utf8(TitleOf(window)).c_str());
  std::printf("workarea|%ld|%ld|%ld|%ld\n", area.left, area.top, area.right - area.left,
              area.bottom - area.top);
  std::printf("style|%s%s%s%s\n", (style & WS_MINIMIZEBOX) ? "minimize " : "",
              (style & WS_MAXIMIZEBOX) ? "maximize " : "", (style & WS_THICKFRAME) ? "sizing " : "",
              (style & WS_SYSMENU) ? "sysmenu" : "");
  for (HWND gadget : Gadgets(window)) {
    const RECT rect = ClientRect(window, gadget);
    std::printf("%s|%ld|%ld|%ld|%ld|%s\n", Utf8(ClassOf(gadget)).c_str(), rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, Utf8(TextOf(gadget)).c_str());
  }
}

// A visible message box (a dialog captioned "Tarnwick"), or null.
HWND MessageBoxWindow() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        if (IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770" && TitleOf(hwnd) == L"Tarnwick") {
          *reinterpret_cast<HWND*>(out) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND WaitFor(double seconds, HWND (*find)()) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  for (;;) {
    if (HWND hwnd = find()) return hwnd;
    if (GetTickCount64() > end) return nullptr;
    Sleep(50);
  }
}

void Message(double seconds) {
  HWND box = WaitFor(seconds, MessageBoxWindow);
  if (box == nullptr) Fail("no message box came");
  std::wstring text;
  for (HWND child : Children(box)) {
    if (ClassOf(child) == L"Static" && !TextOf(child).empty()) text += TextOf(child);
  }
  const bool topmost = (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  HWND owner = GetWindow(box, GW_OWNER);
  // The text's line feeds as "\n", so that the whole text is one line here.
  std::string line;
  for (char c : Utf8(text))
    line += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
  std::printf("%s|%s|%s\n", line.c_str(), topmost ? "topmost" : "not-topmost",
              owner != nullptr && owner == MainWindow() ? "owned" : "not-owned");
  std::fflush(stdout);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  const ULONGLONG end = GetTickCount64() + 10000;
  while (IsWindow(box) && IsWindowVisible(box)) {
    if (GetTickCount64() > end) Fail("the message box stayed");
    Sleep(50);
  }
}

std::wstring requesterTitle;

HWND RequesterWindow() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        if (IsWindowVisible(hwnd) && TitleOf(hwnd) == requesterTitle) {
          *reinterpret_cast<HWND*>(out) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Without `path`, cancels the requester.
void Requester(const char* title, const char* path) {
  requesterTitle = Wide(title);
  HWND dialog = WaitFor(20, RequesterWindow);
  if (dialog == nullptr) Fail(std::string("no requester titled \"") + title + "\" came");
  // The file name field: the edit inside the name combo box (cmb13), or the classic edt1.
  HWND name = nullptr;
  if (HWND combo = GetDlgItem(dialog, cmb13)) {
    for (HWND child : Children(combo)) {
      if (ClassOf(child) == L"Edit") name = child;
    }
  }
  if (name == nullptr) name = GetDlgItem(dialog, edt1);
  if (name == nullptr) Fail("the requester has no file name field");
  HWND readOnly = GetDlgItem(dialog, chx1);
  std::printf(
      "requester|%s|%s\n", Utf8(TextOf(dialog)).c_str(),
      readOnly != nullptr && IsWindowVisible(readOnly) ? "read-only-box" : "no-read-only-box");
  std::fflush(stdout);
  if (path == nullptr) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return;
  }
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(path).c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in LF alone, as the shell reads them
  if (argc < 2) Fail("usage: see the head of window_probe.cpp");
  const std::string command = argv[1];
  const auto need = [argc](int count) {
    if (argc < count + 2) Fail("too few arguments");
  };
  if (command == "message") {
    need(1);
    Message(std::atof(argv[2]));
  } else if (command == "no-message") {
    need(1);
    if (WaitFor(std::atof(argv[2]), MessageBoxWindow) != nullptr) {
      Fail("a message box came: " + Utf8(TitleOf(MessageBoxWindow())));
    }
  } else if (command == "requester") {
    need(1);
    Requester(argv[2], argc > 3 ? argv[3] : nullptr);
  } else if (command == "time-start") {
    // For the benchmark: from the click on Start to the message box that ends it, in seconds.
    need(1);
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    PostMessageW(Gadget(MainWindow(), "Button#4"), BM_CLICK, 0, 0);
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::atof(argv[2]) * 1000);
    while (MessageBoxWindow() == nullptr) {
      if (GetTickCount64() > end) Fail("no message box came after Start");
      Sleep(1);
    }
    QueryPerformanceCounter(&now);
    std::printf("%.6f|", static_cast<double>(now.QuadPart - start.QuadPart) /
                             static_cast<double>(frequency.QuadPart));
    Message(10);
  } else if (command == "busy-watch") {
    // Prints "busy" as soon as the window is busy (within SECS seconds); then, for each line read
    // from standard input, "busy" or "idle" as it is then.
    need(1);
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::atof(argv[2]) * 1000);
    const auto busy = [] {
      DWORD_PTR result = 0;
      return SendMessageTimeoutW(MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 100, &result) == 0;
    };
    while (!busy()) {
      if (GetTickCount64() > end) Fail("the window did not become busy");
      Sleep(10);
    }
    std::printf("busy\n");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
      std::printf("%s\n", busy() ? "busy" : "idle");
      std::fflush(stdout);
    }
  } else if (command == "busy") {
    // Busy: the window does not answer a message within a quarter of a second.
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 250, &result) != 0) {
      Fail("the window is not busy");
    }
  } else if (command == "layout") {
    Layout(MainWindow());
  } else if (command == "center") {
    need(1);
    RECT rect;
    GetWindowRect(Gadget(MainWindow(), argv[2]), &rect);
    std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  } else if (command == "set") {
    need(2);
    SendMessageW(Gadget(MainWindow(), argv[2]), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(Wide(argv[3]).c_str()));
  } else if (command == "text") {
    need(1);
    std::printf("%s\n", Utf8(TextOf(Gadget(MainWindow(), argv[2]))).c_str());
  } else if (command == "select") {
    need(2);
    HWND window = MainWindow();
    HWND list = Gadget(window, argv[2]);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(argv[3])), 0);
    // What the list tells its parent when the user chooses an item.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  } else if (command == "click") {
    need(1);
    PostMessageW(Gadget(MainWindow(), argv[2]), BM_CLICK, 0, 0);
  } else if (command == "close") {
    PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
  } else if (command == "progress") {
    std::printf("%ld\n", static_cast<long>(SendMessageW(Gadget(MainWindow(), "msctls_progress32#0"),
                                                        PBM_GETPOS, 0, 0)));
  } else {
    Fail("unknown command " + command);
  }
  return 0;
}
