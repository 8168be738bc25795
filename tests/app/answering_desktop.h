// A desktop for tests: message boxes are recorded, requesters answered from lists given in advance,
// and EndProgram records the status and returns (so CheckEvents returns to the test).
#pragma once

#include <QString>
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
  void ShowMessage(const QString& text) override { messages.push_back(text); }

  QString OpenFileName(const QString& title, const QString& directory) override {
    openRequests.push_back({title, directory});
    return Next(openAnswers);
  }

  QString SaveFileName(const QString& title, const QString& directory) override {
    saveRequests.push_back({title, directory});
    return Next(saveAnswers);
  }

  void EndProgram(int status) override { endStatus = status; }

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
