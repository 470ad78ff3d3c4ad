#pragma once
// System-wide hot keys: a key with modifiers that reaches the program whichever
// application is in front. Keys are given as the stored virtual key codes and
// the hot-key modifier bits below; the live implementation maps them to the
// desktop's keys through HotKeyCodes.
//
// Live on X11 (platform/linux/x11/X11GlobalHotKeys.h); FakeGlobalHotKeys
// (platform/fake/FakeGlobalHotKeys.h) is the fake.
#include <QtGlobal>
#include <functional>
#include <memory>

class GlobalHotKeys {
 public:
  enum class Result {
    ok,
    taken,        // another program holds the key
    unavailable,  // the desktop offers no global keys to programs (Wayland)
    failed,
  };
  // Called on a later turn of the main loop with the id of a pressed hot key,
  // only for keys registered here.
  using Handler = std::function<void(quint32 id)>;

  virtual ~GlobalHotKeys() = default;
  virtual Result installHandler(Handler handler) = 0;
  // `modifiers` are hot-key modifier bits (HotKeyCodes::k*Key).
  virtual Result registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers) = 0;
  virtual void unregisterHotKey(quint32 id) = 0;

  static GlobalHotKeys& shared();
  static void setShared(std::shared_ptr<GlobalHotKeys> hotKeys);
};
