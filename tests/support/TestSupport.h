#pragma once
// Small fixtures shared by the tests.
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

#include <QDateTime>
#include <QTimeZone>
#include <memory>

namespace TestSupport {

// A fresh in-memory platform: defaults, notification center, manual clock, keychain.
struct FakePlatform {
  std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
  NotificationCenter center;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
};

inline QByteArray utf8(const char* s) { return QByteArray(s); }

}  // namespace TestSupport
