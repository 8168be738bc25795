// SPDX-License-Identifier: MIT
// What the window asks of the desktop beyond its own widgets: message boxes, the two file requesters
// and ending the program. The program passes a TQtDesktop to TMain; tests pass one that answers in
// advance and records what was asked.
#pragma once

#include <QString>

namespace tarnwick {

class TDesktop {
 public:
  virtual ~TDesktop() = default;

  // Shows `text` in a modal box with the information icon and one OK button, kept above all other
  // windows, captioned with the application title ("Tarnwick") and owned by the active window, and
  // wide enough for the window manager to show that caption. Returns when it is dismissed; the
  // keyboard focus is back where it was.
  virtual void ShowMessage(const QString& text) = 0;

  // The open requester: titled `title` and nothing more, starting in `directory`, showing every file.
  // Accepts only an existing file. Returns its full path, or the empty text when cancelled. The
  // working directory is the same afterwards, and the keyboard focus is back where it was. Nothing
  // of it is kept for later runs: no settings file is read or written.
  virtual QString OpenFileName(const QString& title, const QString& directory) = 0;

  // The save requester: as OpenFileName, but any name may be given, and it asks before a file that
  // exists is replaced. No extension is added.
  virtual QString SaveFileName(const QString& title, const QString& directory) = 0;

  // Ends the program with exit `status`: at once, without running destructors; open files are
  // flushed and closed. TQtDesktop never returns from it; a test's desktop records the status and
  // returns, and CheckEvents then returns to its caller.
  virtual void EndProgram(int status) = 0;
};

// The desktop of the real program: QMessageBox, QFileDialog and the process exit.
class TQtDesktop final : public TDesktop {
 public:
  // Makes Qt keep no user settings in this process, for good: QFileDialog would otherwise read its
  // folder history, last folder and view from the user's QtProject.conf ($XDG_CONFIG_HOME, else
  // ~/.config) when a requester opens, and write them back when it closes.
  TQtDesktop();

  // The filter of both requesters.
  static const QString& Filter();

  void ShowMessage(const QString& text) override;
  QString OpenFileName(const QString& title, const QString& directory) override;
  QString SaveFileName(const QString& title, const QString& directory) override;
  [[noreturn]] void EndProgram(int status) override;
};

}  // namespace tarnwick
