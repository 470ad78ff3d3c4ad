#pragma once
// A keychain whose asynchronous answers wait until the test releases them, as
// a Secret Service that takes seconds would. Its synchronous calls answer at once.
#include "platform/Keychain.h"
#include "platform/fake/InMemoryKeychain.h"

#include <functional>
#include <utility>
#include <vector>

class SlowKeychain : public InMemoryKeychain {
 public:
  void copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) override {
    ++asyncCalls;
    pending.push_back([this, service, account, answer] { answer(copyMatching(service, account)); });
  }
  void addAsync(const QString& service, const QString& account, const QByteArray& secret, StatusAnswer answer) override {
    ++asyncCalls;
    pending.push_back([this, service, account, secret, answer] { answer(add(service, account, secret)); });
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
