/*
 * Turns key codes with modifiers into passive grabs on the X root window and hands presses of them
 * to one handler. Registering reads the server's keyboard table, picks a keycode, grabs it once
 * per lock state and records it in grabs_; key events are later matched against those records by
 * keycode and cleaned modifier state. Both sides share numLockMask_: it shapes the grabs and is
 * stripped from the events. Presses reach the handler only after installHandler has subscribed to
 * the connection's events.
 */
#include "platform/linux/x11/X11GlobalHotKeys.h"

#include "platform/HotKeyCodes.h"

#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace {
constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;
constexpr quint16 kModifierBits = 0xff;  // state bits above are pointer buttons
}  // namespace

X11GlobalHotKeys::X11GlobalHotKeys(std::shared_ptr<X11Connection> connection, bool waylandSession)
    : connection_(std::move(connection)), wayland_(waylandSession) {}

X11GlobalHotKeys::~X11GlobalHotKeys() {
  // A copy, so the loop does not depend on grabs_ while each ungrab waits for the server.
  const auto grabs = grabs_;
  for (const auto& grab : grabs) ungrab(grab);
  // The installed callback captures this object, and the connection is shared and may outlive it,
  // so the callback is taken out here.
  if (connection_) connection_->setEventHandler({}, {});
}

GlobalHotKeys::Result X11GlobalHotKeys::installHandler(Handler handler) {
  // Asked before the connection, so a Wayland session reports unavailable and not failed.
  if (wayland_) return Result::unavailable;
  if (!connection_ || !connection_->isConnected()) return Result::failed;
  handler_ = std::move(handler);
  connection_->setEventHandler([this](const xcb_generic_event_t* event) { handleEvent(event); }, {});
  return Result::ok;
}

// The table is flat: symsPerKeycode entries for each key, starting at minKeycode. With minKeycode
// 8 and 7 symbols per key, entry 210 is column 0 of k = 30, which is keycode 38. Every key
// carrying the symbol in the first matching column is returned.
std::vector<xcb_keycode_t> X11GlobalHotKeys::Keyboard::keycodesOfKeysym(xcb_keysym_t keysym) const {
  std::vector<xcb_keycode_t> found;
  // A Keyboard that was never filled has 0 here, which would divide by zero below.
  if (symsPerKeycode <= 0) return found;
  const size_t keys = syms.size() / size_t(symsPerKeycode);
  // The unshifted symbol first, so a key is grabbed where it is typed plainly.
  for (int column = 0; column < symsPerKeycode && found.empty(); ++column)
    for (size_t k = 0; k < keys; ++k)
      if (syms[k * size_t(symsPerKeycode) + size_t(column)] == keysym) found.push_back(xcb_keycode_t(minKeycode + k));
  return found;
}

std::optional<X11GlobalHotKeys::Keyboard> X11GlobalHotKeys::readKeyboard() {
  auto* c = connection_->xcb();
  const xcb_setup_t* setup = xcb_get_setup(c);
  // Both ends of the keycode range count, hence the + 1: 8 to 255 is 248 keys.
  const auto cookie =
      xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1));
  void* raw = nullptr;
  if (connection_->waitForReply(cookie.sequence, X11Connection::kDefaultTimeout, &raw) !=
      X11Connection::ReplyStatus::ok)
    return std::nullopt;
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, X11FreeDeleter> reply(
      static_cast<xcb_get_keyboard_mapping_reply_t*>(raw));
  Keyboard keyboard;
  keyboard.minKeycode = setup->min_keycode;
  keyboard.symsPerKeycode = reply->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  // The symbols lie inside the reply, which is freed on return, so they are copied out.
  keyboard.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
  return keyboard;
}

// Finds which of the eight modifier bits NumLock is bound to, since X leaves that to the keyboard
// setup. A result of 0 means no such key, no binding or no answer, and lockVariants() then leaves
// NumLock out.
quint16 X11GlobalHotKeys::numLockMask(const Keyboard& keyboard) {
  const auto numLockKeys = keyboard.keycodesOfKeysym(kNumLockKeysym);
  if (numLockKeys.empty()) return 0;
  const auto cookie = xcb_get_modifier_mapping(connection_->xcb());
  void* raw = nullptr;
  if (connection_->waitForReply(cookie.sequence, X11Connection::kDefaultTimeout, &raw) !=
      X11Connection::ReplyStatus::ok)
    return 0;
  std::unique_ptr<xcb_get_modifier_mapping_reply_t, X11FreeDeleter> reply(
      static_cast<xcb_get_modifier_mapping_reply_t*>(raw));
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
  const int perModifier = reply->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int i = 0; i < perModifier; ++i) {
      // Eight rows of perModifier keycodes, where 0 fills an unused slot. With 4 per row, entries
      // 16 to 19 belong to modifier 4, and a match there gives 1 << 4 = 0x10.
      const xcb_keycode_t code = codes[modifier * perModifier + i];
      if (code && std::find(numLockKeys.begin(), numLockKeys.end(), code) != numLockKeys.end())
        return quint16(1u << modifier);
    }
  return 0;
}

// The server matches a grab on the exact modifier state, so each combination of the two locks
// needs its own grab: four with NumLock bound, two without.
std::vector<quint16> X11GlobalHotKeys::lockVariants() const {
  std::vector<quint16> variants{0, HotKeyCodes::kXLockMask};
  if (numLockMask_) {
    variants.push_back(numLockMask_);
    variants.push_back(quint16(numLockMask_ | HotKeyCodes::kXLockMask));
  }
  return variants;
}

GlobalHotKeys::Result X11GlobalHotKeys::registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers) {
  if (wayland_) return Result::unavailable;
  if (!connection_ || !connection_->isConnected()) return Result::failed;
  // An id holds at most one grab. The old one goes first, so a failure further down leaves the id
  // without a hot key.
  unregisterHotKey(id);
  const auto keysym = HotKeyCodes::keysymForKeyCode(keyCode);
  if (!keysym) return Result::failed;
  const auto keyboard = readKeyboard();
  if (!keyboard) return Result::failed;
  const auto keycodes = keyboard->keycodesOfKeysym(*keysym);
  if (keycodes.empty()) return Result::failed;  // no such key on this keyboard
  // Set before lockVariants() runs, which builds the grabs from it.
  numLockMask_ = numLockMask(*keyboard);
  const Grab grab{id, keycodes.front(), HotKeyCodes::xModifiers(modifiers)};

  auto* c = connection_->xcb();
  std::vector<xcb_void_cookie_t> cookies;
  // The checked form ties an error to its cookie and keeps it out of the event queue. All variants
  // are sent before any answer is awaited.
  for (const quint16 lock : lockVariants())
    cookies.push_back(xcb_grab_key_checked(c, 0, connection_->root(), uint16_t(grab.modifiers | lock), grab.keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  // After the round trip every grab has been answered, so the checks below do not block.
  const bool answered = connection_->sync() == X11Connection::ReplyStatus::ok;
  bool taken = false, failed = !answered;
  for (const auto& cookie : cookies) {
    if (!answered) {
      // An answer nobody will collect has to be discarded, or xcb would hold on to it.
      xcb_discard_reply(c, cookie.sequence);
      continue;
    }
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      // BadAccess is the server's word for a combination another client has grabbed. It outranks
      // other errors in the result.
      if (error->error_code == XCB_ACCESS) taken = true;
      else failed = true;
      free(error);
    }
  }
  if (taken || failed) {
    // Release the variants that were granted: a half-grabbed key is no shortcut.
    ungrab(grab);
    return taken ? Result::taken : Result::failed;
  }
  grabs_.push_back(grab);
  return Result::ok;
}

void X11GlobalHotKeys::ungrab(const Grab& grab) {
  // With the connection closed there is nothing to release: the server drops a client's grabs with
  // it.
  if (!connection_ || !connection_->isConnected()) return;
  for (const quint16 lock : lockVariants())
    xcb_ungrab_key(connection_->xcb(), grab.keycode, connection_->root(), uint16_t(grab.modifiers | lock));
  // Done once this returns: another program may take the key at once.
  connection_->sync();
}

void X11GlobalHotKeys::unregisterHotKey(quint32 id) {
  const auto it = std::find_if(grabs_.begin(), grabs_.end(), [id](const Grab& g) { return g.id == id; });
  if (it == grabs_.end()) return;
  const Grab grab = *it;
  // Erased before the search below, which would otherwise find this very grab and call the key
  // shared.
  grabs_.erase(it);
  // Another action may share the key; its grab is the same grab on the server.
  const bool shared = std::any_of(grabs_.begin(), grabs_.end(), [&grab](const Grab& g) {
    return g.keycode == grab.keycode && g.modifiers == grab.modifiers;
  });
  if (!shared) ungrab(grab);
}

void X11GlobalHotKeys::handleEvent(const xcb_generic_event_t* event) {
  // The top bit only marks events sent by another client; the type is in the other seven.
  const uint8_t type = event->response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
  const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
  // With NumLock at 0x10, a press with Control (0x04) arrives as 0x14 and becomes 0x04, the form
  // in which the grab was stored.
  const quint16 state = quint16(key->state & kModifierBits & ~(HotKeyCodes::kXLockMask | numLockMask_));
  if (type == XCB_KEY_RELEASE) {
    lastReleaseKeycode_ = key->detail;
    lastReleaseTime_ = key->time;
    down_.erase(std::remove(down_.begin(), down_.end(), key->detail), down_.end());
    return;
  }
  // A release and a press at the same moment is the server repeating a held key.
  if (key->detail == lastReleaseKeycode_ && key->time == lastReleaseTime_) return;
  // Still held: until its release removes it from down_, a key counts as pressed once.
  if (std::find(down_.begin(), down_.end(), key->detail) != down_.end()) return;
  for (const auto& grab : grabs_) {
    if (grab.keycode != key->detail || grab.modifiers != state) continue;
    down_.push_back(key->detail);
    const quint32 id = grab.id;
    // Queued with this object as context, so the call is dropped if the object goes first. The id
    // is copied because the grab may be unregistered before then.
    QTimer::singleShot(0, this, [this, id] {
      if (handler_) handler_(id);
    });
    return;
  }
}
