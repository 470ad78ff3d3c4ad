#pragma once
// One keychain call by name ("read", "add", "replace", "remove"), made through
// its synchronous or its asynchronous form and waited for: for tests that run
// the same checks over every kind of call. The data is a read's.
#include "platform/Keychain.h"

#include <QTest>
#include <optional>

inline std::optional<KeychainReadResult> callKeychain(Keychain& keychain, const QString& call, bool async,
                                                      const QString& service, const QString& account,
                                                      const QByteArray& secret, int timeoutMs = 10000) {
  std::optional<KeychainReadResult> result;
  const auto answer = [&result](OSStatus s) { result = KeychainReadResult{s, {}}; };
  if (call == u"read") {
    if (async) keychain.copyMatchingAsync(service, account, [&result](KeychainReadResult r) { result = r; });
    else result = keychain.copyMatching(service, account);
  } else if (call == u"add") {
    if (async) keychain.addAsync(service, account, secret, answer);
    else answer(keychain.add(service, account, secret));
  } else if (call == u"replace") {
    if (async) keychain.replaceAsync(service, account, secret, answer);
    else answer(keychain.replace(service, account, secret));
  } else if (call == u"remove") {
    if (async) keychain.removeAsync(service, account, answer);
    else answer(keychain.remove(service, account));
  }
  if (!QTest::qWaitFor([&result] { return result.has_value(); }, timeoutMs)) return std::nullopt;
  return result;
}
