// SPDX-License-Identifier: MIT
// A desktop for tests: message boxes are recorded, requesters answered from lists given in advance,
// and EndProgram records the status and returns (so CheckEvents returns to the test).
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <deque>
#include <optional>
#include <vector>

#include "tdesktop.h"

namespace tarnwick::test {

struct TRequest {
  QString title;
  QString directory;
};

class TAnsweringDesktop final : public TDesktop {
 public:
  void ShowMessage(const QString& text) override {
    messages.push_back(text);
    if (!modal) return;
    // Up for 50 ms, long enough for the window system's waiting input to reach it.
    QDialog box(QApplication::activeWindow());
    box.setModal(true);
    QTimer::singleShot(50, &box, &QDialog::accept);
    box.exec();
  }

  QString OpenFileName(const QString& title, const QString& directory) override {
    openRequests.push_back({title, directory});
    return Next(openAnswers);
  }

  QString SaveFileName(const QString& title, const QString& directory) override {
    saveRequests.push_back({title, directory});
    return Next(saveAnswers);
  }

  void EndProgram(int status) override { endStatus = status; }

  // Whether each message box is a real modal box, which blocks the window while it is up, as the
  // program's does.
  bool modal = false;
  std::vector<QString> messages;
  std::deque<QString> openAnswers;  // an empty text is a cancelled requester
  std::deque<QString> saveAnswers;
  std::vector<TRequest> openRequests;
  std::vector<TRequest> saveRequests;
  std::optional<int> endStatus;

 private:
  static QString Next(std::deque<QString>& answers) {
    if (answers.empty()) return {};
    QString answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace tarnwick::test
