#pragma once
// Hot keys for tests: registrations are recorded, a key can be marked as held
// by another program, and press() delivers an id as the desktop would.
#include "platform/GlobalHotKeys.h"

#include <QMap>
#include <QSet>
#include <utility>

class FakeGlobalHotKeys : public GlobalHotKeys {
 public:
  struct Key {
    quint32 keyCode = 0;
    quint32 modifiers = 0;
    bool operator==(const Key&) const = default;
  };

  Result installHandler(Handler handler) override {
    ++installCalls;
    if (installResult == Result::ok) handler_ = std::move(handler);
    return installResult;
  }
  Result registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers) override {
    ++registerCalls;
    registered.remove(id);
    const Key key{keyCode, modifiers};
    if (forcedResult != Result::ok) return forcedResult;
    for (const auto& held : heldElsewhere)
      if (held == key) return Result::taken;
    registered.insert(id, key);
    return Result::ok;
  }
  void unregisterHotKey(quint32 id) override {
    ++unregisterCalls;
    registered.remove(id);
  }

  // Delivers a press of a registered key; false when nothing is registered under it.
  bool press(quint32 keyCode, quint32 modifiers) {
    for (auto it = registered.cbegin(); it != registered.cend(); ++it)
      if (it.value() == Key{keyCode, modifiers} && handler_) {
        handler_(it.key());
        return true;
      }
    return false;
  }
  void pressID(quint32 id) {
    if (handler_) handler_(id);
  }

  Result installResult = Result::ok;
  Result forcedResult = Result::ok;  // answered by every registration when not ok
  QList<Key> heldElsewhere;
  QMap<quint32, Key> registered;
  int installCalls = 0, registerCalls = 0, unregisterCalls = 0;

 private:
  Handler handler_;
};
