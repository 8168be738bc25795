// SPDX-License-Identifier: MIT
// The Qt toolkit: the window program's gadgets (toolkit.h) as Qt widgets, its events from Qt's
// signals and events, and its message boxes, requesters and exit through a TDesktop.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "toolkit.h"

class QMainWindow;
class QWidget;

namespace tarnwick {

class TDesktop;
class TEventFeed;

// The embedded icon file, a Qt resource opened by name.
inline constexpr char kIconResource[] = ":/tarnwick/tarnwick.ico";

// Loads image `index` of the icon file at `path` (a Qt resource name or a file) and makes it the
// icon of `window`. Nothing is reported when the file or the image is missing: the window keeps the
// default icon.
void SetWindowIconFromFile(QWidget* window, const QString& path, int index);

// Every gadget is a QObject: the window a QMainWindow (its client area the central widget), a menu
// a QMenu, a menu item a QAction, a group frame a TGroupFrame, a text field a QLineEdit, a button a
// QPushButton, a label a QLabel, a separator a QFrame, the list a QComboBox and the bar a
// TProgressBar. The toolkit owns the windows, and with them every gadget; they go with it.
class TQtToolkit final : public TToolkit {
 public:
  // `desktop` shows the message boxes and requesters and ends the program; it must outlive the
  // toolkit. A QApplication must exist.
  explicit TQtToolkit(TDesktop& desktop);
  ~TQtToolkit() override;
  TQtToolkit(const TQtToolkit&) = delete;
  TQtToolkit& operator=(const TQtToolkit&) = delete;

  // The QObject behind `gadget`, or null for kNull.
  static QObject* Object(TGadget gadget);
  // The widget of type T behind `gadget`, or null when it is none.
  template <typename T>
  static T* As(TGadget gadget) {
    return dynamic_cast<T*>(Object(gadget));
  }
  // The handle of `object`, a gadget of this toolkit (or null for kNull).
  static TGadget Handle(const QObject* object);

  void SetApplicationTitle(std::string_view title) override;
  TSize WorkArea() override;
  void SetEventQueue(TEventQueue* queue) override;
  void SetFileDrops(TFileDrops* drops) override;
  std::string WorkingFolder() override;
  void WaitForEvent() override;
  void EndProgram(int status) override;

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

  // Makes the window system's waiting input events first (see TToolkit::ShowMessage).
  void ShowMessage(std::string_view text) override;
  // The filter is the desktop's (TQtDesktop::Filter): all files, as "*.*" matches all files where
  // every name has a dot.
  std::string OpenFileName(std::string_view title, const TFileFilter& filter,
                           std::string_view directory) override;
  std::string SaveFileName(std::string_view title, const TFileFilter& filter,
                           std::string_view directory) override;
  // The bytes QFile::encodeName gives, unless they would name another file: a character the
  // encoding cannot hold, or U+FFFD, which stands for bytes of a name that no text could show.
  std::optional<std::string> FileSystemName(std::string_view path) override;

 private:
  friend class TEventFeed;

  // The widget that holds gadgets made in `parent`, and where (x, y) of its client area lies in it.
  QWidget* Holder(TGadget parent, TRect& rect) const;
  void Post(std::int32_t id, const QObject* source, std::int32_t data);

  TDesktop& desktop_;
  TEventQueue* queue_ = nullptr;
  TFileDrops* drops_ = nullptr;
  std::unique_ptr<TEventFeed> feed_;
  std::vector<std::unique_ptr<QMainWindow>> windows_;
};

}  // namespace tarnwick
