#pragma once
// Global hot keys on X11: a passive grab of the key on the root window, once
// for each state of NumLock and CapsLock so those locks do not turn a shortcut
// off. A grab the server refuses because another client holds the key is
// reported as taken. Only presses of our own grabs reach the handler, on a
// later turn of the main loop; auto-repeat of a held key is not a new press.
// Under Wayland nothing is grabbed: the desktop gives no global keys.
#include "platform/GlobalHotKeys.h"
#include "platform/linux/x11/X11Connection.h"

#include <QObject>
#include <memory>
#include <vector>

class X11GlobalHotKeys : public QObject, public GlobalHotKeys {
  // A QObject only to own its queued deliveries.
 public:
  X11GlobalHotKeys(std::shared_ptr<X11Connection> connection, bool waylandSession);
  ~X11GlobalHotKeys() override;

  Result installHandler(Handler handler) override;
  Result registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers) override;
  void unregisterHotKey(quint32 id) override;

 private:
  struct Grab {
    quint32 id;
    xcb_keycode_t keycode;
    quint16 modifiers;  // without the lock masks
  };
  struct Keyboard {
    std::vector<xcb_keycode_t> keycodesOfKeysym(xcb_keysym_t keysym) const;
    xcb_keycode_t minKeycode = 0;
    int symsPerKeycode = 0;
    std::vector<xcb_keysym_t> syms;
  };
  std::optional<Keyboard> readKeyboard();
  quint16 numLockMask(const Keyboard& keyboard);
  std::vector<quint16> lockVariants() const;
  void ungrab(const Grab& grab);
  void handleEvent(const xcb_generic_event_t* event);

  std::shared_ptr<X11Connection> connection_;
  bool wayland_;
  Handler handler_;
  std::vector<Grab> grabs_;
  quint16 numLockMask_ = 0;
  // The last release of a grabbed key: a press at the same time is auto-repeat.
  xcb_keycode_t lastReleaseKeycode_ = 0;
  xcb_timestamp_t lastReleaseTime_ = 0;
  std::vector<xcb_keycode_t> down_;
};
