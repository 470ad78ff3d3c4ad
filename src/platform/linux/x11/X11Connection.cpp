/*
 * Wraps an xcb connection with bounded waits for replies and delivery of events from the main
 * loop. waitForReply() does the waiting for property(), sync() and the extra atom lookups, and a
 * WaitBound can shorten its deadline. Events reach the handler through processEvents(), run by the
 * socket notifier or queued after a wait. Once checkConnection() has seen the connection break,
 * isConnected() is false and the calls return early.
 */
#include "platform/linux/x11/X11Connection.h"

#include "platform/SystemLog.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QSocketNotifier>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcbext.h>

namespace {
qint64 milliseconds(double seconds) {
  // Written so that NaN gives 0 as well. Rounding up keeps a tiny wait from becoming none: 0.0004
  // s gives 1 ms.
  if (!(seconds > 0)) return 0;
  return qint64(std::ceil(seconds * 1000.0));
}
}  // namespace

X11Connection::X11Connection(const QByteArray& displayName, QObject* parent)
    : QObject(parent), displayName_(displayName) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen);
  if (!c) return;
  // xcb_connect returns an object even when it fails, and that object still has to be released.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  connection_ = c;
  screenNumber_ = screen;

  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &ewmh_);
  ewmhReady_ = cookies && xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr);
  // A screen number outside the list would index past the end of screens below.
  if (!ewmhReady_ || screen < 0 || screen >= ewmh_.nb_screens) {
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    ewmhReady_ = false;
    xcb_disconnect(c);
    connection_ = nullptr;
    return;
  }
  root_ = ewmh_.screens[screen]->root;

  // A lookup that fails leaves its atom at XCB_NONE without giving up the connection. The four run
  // one after another, so they can take 4 × 0.5 = 2 s at worst.
  auto intern = [this](const char* name) {
    const auto cookie = xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name);
    void* raw = nullptr;
    if (waitForReply(cookie.sequence, kDefaultTimeout, &raw) != ReplyStatus::ok) return xcb_atom_t(XCB_NONE);
    const xcb_atom_t atom = static_cast<xcb_intern_atom_reply_t*>(raw)->atom;
    free(raw);
    return atom;
  };
  wmState_ = intern("WM_STATE");
  wmChangeState_ = intern("WM_CHANGE_STATE");
  windowOpacity_ = intern("_NET_WM_WINDOW_OPACITY");
  windowRole_ = intern("WM_WINDOW_ROLE");

  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { processEvents(); });
  checkConnection();
}

std::shared_ptr<X11Connection> X11Connection::none() {
  return std::shared_ptr<X11Connection>(new X11Connection(NoDisplay{}));
}

X11Connection::~X11Connection() {
  // The notifier goes first, because xcb_disconnect closes the descriptor it watches.
  delete notifier_;
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  if (connection_) xcb_disconnect(connection_);
}

void X11Connection::flush() {
  if (isConnected()) xcb_flush(connection_);
  checkConnection();
}

X11Connection::ReplyStatus X11Connection::waitForReply(unsigned int sequence, double timeoutSeconds, void** reply) {
  *reply = nullptr;
  if (!isConnected()) return ReplyStatus::disconnected;
  // The request may still sit in xcb's output buffer, and no reply would ever come to it there.
  xcb_flush(connection_);
  QDeadlineTimer deadline(milliseconds(timeoutSeconds));
  // The earlier deadline wins: with 0.2 s left in the bound, a wait asked for 0.5 s ends after 0.2
  // s.
  if (bound_ && *bound_ < deadline) deadline = *bound_;
  for (;;) {
    void* r = nullptr;
    xcb_generic_error_t* e = nullptr;
    if (xcb_poll_for_reply(connection_, sequence, &r, &e)) {
      // Events read on the way stay queued inside xcb, where the socket
      // notifier cannot see them.
      scheduleProcessEvents();
      if (r) {
        *reply = r;
        return ReplyStatus::ok;
      }
      free(e);
      return ReplyStatus::error;
    }
    if (xcb_connection_has_error(connection_)) {
      checkConnection();
      return ReplyStatus::disconnected;
    }
    // Looked at only after polling, so even a timeout of 0 returns a reply that is already there.
    const qint64 remaining = deadline.remainingTime();
    if (remaining == 0) {
      // Tells xcb to drop the reply when it comes; otherwise it would be kept for a caller that
      // has gone.
      xcb_discard_reply(connection_, sequence);
      scheduleProcessEvents();
      return ReplyStatus::timedOut;
    }
    pollfd pfd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&pfd, 1, int(std::min<qint64>(remaining, 1000)));
  }
}

X11Connection::WaitBound::WaitBound(X11Connection& connection, double seconds)
    : connection_(connection), previous_(connection.bound_) {
  // An inner bound can only shorten the outer one: 2 s asked for inside a bound with 0.3 s left
  // still ends after 0.3 s.
  QDeadlineTimer mine(milliseconds(seconds));
  if (previous_ && *previous_ < mine) mine = *previous_;
  connection_.bound_ = mine;
}

// Puts back the bound found at construction, so nested bounds must end in reverse order.
X11Connection::WaitBound::~WaitBound() { connection_.bound_ = previous_; }

X11PropertyReply X11Connection::property(xcb_get_property_cookie_t cookie, double timeoutSeconds) {
  void* raw = nullptr;
  if (waitForReply(cookie.sequence, timeoutSeconds, &raw) != ReplyStatus::ok) return nullptr;
  return X11PropertyReply(static_cast<xcb_get_property_reply_t*>(raw));
}

X11Connection::ReplyStatus X11Connection::sync(double timeoutSeconds) {
  if (!isConnected()) return ReplyStatus::disconnected;
  // The focus itself is not wanted. The server handles a client's requests in order, so this reply
  // shows that the earlier ones are done.
  const auto cookie = xcb_get_input_focus(connection_);
  void* raw = nullptr;
  const auto status = waitForReply(cookie.sequence, timeoutSeconds, &raw);
  free(raw);
  return status;
}

void X11Connection::setEventHandler(std::function<void(const xcb_generic_event_t*)> handler,
                                    std::function<void()> batchDone) {
  eventHandler_ = std::move(handler);
  batchDone_ = std::move(batchDone);
}

void X11Connection::processEvents() {
  // A handler that gets back here returns at once, and the outer loop goes on to the remaining
  // events.
  if (!isConnected() || processing_) return;
  processing_ = true;
  bool any = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    any = true;
    if (eventHandler_) eventHandler_(event);
    free(event);
  }
  // Cleared before the batch handler runs, so that handler may call processEvents() itself.
  processing_ = false;
  checkConnection();
  if (any && batchDone_ && isConnected()) batchDone_();
}

void X11Connection::scheduleProcessEvents() {
  // Several waits before the main loop turns share one queued pass.
  if (processScheduled_) return;
  processScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared first, so a wait made by a handler during this pass can queue another.
        processScheduled_ = false;
        processEvents();
      },
      Qt::QueuedConnection);
}

void X11Connection::checkConnection() {
  if (!connection_ || lost_ || !xcb_connection_has_error(connection_)) return;
  // Set before the signal, so a slot that calls back into this object finds it disconnected and
  // causes no second report.
  lost_ = true;
  // The socket stays readable once closed; watching it would spin.
  if (notifier_) notifier_->setEnabled(false);
  SystemLog::write(QStringLiteral("Kelvo lost its connection to the X display; it can no longer manage application windows."));
  emit connectionLost();
}
