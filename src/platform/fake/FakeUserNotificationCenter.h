#pragma once
#include "platform/UserNotifications.h"

#include <QList>
#include <functional>

// Fake: answers with the scripted settings and records requests and beeps.
// Answers are delivered through `post` (a test passes its manual clock's post).
class FakeUserNotificationCenter : public UserNotificationCenter {
 public:
  explicit FakeUserNotificationCenter(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}

  bool isRunningFromApplicationBundle() const override { return runningFromBundle; }
  void setDelegate(Delegate* d) override { delegate = d; }
  void getNotificationSettings(std::function<void(Settings)> done) override;
  void requestAuthorization(bool alert, bool sound, std::function<void(bool granted)> done) override;
  void add(const Request& request, std::function<void(QString error)> done) override;
  void beep() override { ++beeps; }
  bool openNotificationSettings() override {
    ++settingsOpened;
    return true;
  }

  bool runningFromBundle = true;
  Settings settings;
  // What the user answers to the prompt; the state becomes authorized or denied.
  bool grantsOnRequest = true;
  Delegate* delegate = nullptr;
  QList<Request> added;
  int authorizationRequests = 0;
  int beeps = 0;
  int settingsOpened = 0;

 private:
  std::function<void(std::function<void()>)> post_;
};
