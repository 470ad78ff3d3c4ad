#pragma once
// A keychain whose asynchronous answers wait until the test releases them, as
// a Secret Service that takes seconds would. Its synchronous calls answer at once.
#include "platform/Keychain.h"
#include "platform/fake/InMemoryKeychain.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class SlowKeychain : public InMemoryKeychain {
 public:
  void copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) override {
    ++asyncCalls;
    pending.push_back([this, service, account, answer] { answer(copyMatching(service, account)); });
  }
  void addAsync(const QString& service, const QString& account, const QByteArray& secret, StatusAnswer answer,
                const KeychainItemText& text = {}) override {
    ++asyncCalls;
    pending.push_back([this, service, account, secret, answer, text] { answer(add(service, account, secret, text)); });
  }
  void replaceAsync(const QString& service, const QString& account, const QByteArray& secret,
                    StatusAnswer answer) override {
    ++asyncCalls;
    pending.push_back([this, service, account, secret, answer] { answer(replace(service, account, secret)); });
  }
  void removeAsync(const QString& service, const QString& account, StatusAnswer answer) override {
    ++asyncCalls;
    pending.push_back([this, service, account, answer] { answer(remove(service, account)); });
  }
  // Answers what is waiting now (answers may ask again; those wait for the next release).
  void release() {
    const auto now = std::exchange(pending, {});
    for (const auto& answer : now) answer();
  }
  // Answers until nothing waits.
  void releaseAll() {
    while (!pending.empty()) release();
  }

  std::vector<std::function<void()>> pending;
  int asyncCalls = 0;
};

// A keychain whose every asynchronous call takes `delayMs` of real time: a
// worker thread blocks for it, then the call is done and answered on the main
// thread, as the Secret Service's answer would arrive. Synchronous calls answer at once.
class BlockingWorkerKeychain : public InMemoryKeychain {
 public:
  explicit BlockingWorkerKeychain(int delayMs) : delayMs_(delayMs) { workers_.setMaxThreadCount(1); }
  ~BlockingWorkerKeychain() override { workers_.waitForDone(); }

  void copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) override {
    later([this, service, account, answer] { answer(copyMatching(service, account)); });
  }
  void addAsync(const QString& service, const QString& account, const QByteArray& secret, StatusAnswer answer,
                const KeychainItemText& text = {}) override {
    later([this, service, account, secret, answer, text] { answer(add(service, account, secret, text)); });
  }
  void replaceAsync(const QString& service, const QString& account, const QByteArray& secret,
                    StatusAnswer answer) override {
    later([this, service, account, secret, answer] { answer(replace(service, account, secret)); });
  }
  void removeAsync(const QString& service, const QString& account, StatusAnswer answer) override {
    later([this, service, account, answer] { answer(remove(service, account)); });
  }

  int callsStarted = 0, callsAnswered = 0;

 private:
  void later(std::function<void()> call) {
    ++callsStarted;
    const int delayMs = delayMs_;
    std::weak_ptr<bool> alive = alive_;
    workers_.start([this, alive, delayMs, call = std::move(call)] {
      QThread::msleep(delayMs);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [this, alive, call] {
            if (alive.expired()) return;  // the test is over
            ++callsAnswered;
            call();
          },
          Qt::QueuedConnection);
    });
  }

  int delayMs_;
  QThreadPool workers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
