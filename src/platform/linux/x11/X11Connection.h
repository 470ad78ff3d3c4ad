#pragma once
// One connection to an X display with the EWMH atoms, replies waited for at
// most a given time, and events read from the main loop. A connection that
// breaks is reported once: the socket is no longer watched (no busy loop), a
// line goes to the system log and connectionLost() is emitted.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

class QSocketNotifier;

struct X11FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using X11PropertyReply = std::unique_ptr<xcb_get_property_reply_t, X11FreeDeleter>;

class X11Connection : public QObject {
  Q_OBJECT
 public:
  // Connects to `displayName` (empty: $DISPLAY).
  explicit X11Connection(const QByteArray& displayName = {}, QObject* parent = nullptr);
  // A connection that is never made, for processes that must not touch the desktop.
  static std::shared_ptr<X11Connection> none();
  ~X11Connection() override;

  bool isConnected() const { return connection_ && !lost_; }
  // As given to the constructor; empty for $DISPLAY.
  const QByteArray& displayName() const { return displayName_; }
  xcb_connection_t* xcb() const { return connection_; }
  xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
  int screenNumber() const { return screenNumber_; }
  xcb_window_t root() const { return root_; }

  // Atoms outside the EWMH set.
  xcb_atom_t wmState() const { return wmState_; }
  xcb_atom_t wmChangeState() const { return wmChangeState_; }
  xcb_atom_t windowOpacity() const { return windowOpacity_; }
  xcb_atom_t windowRole() const { return windowRole_; }

  // Seconds a reply may take unless a caller asks for another bound.
  static constexpr double kDefaultTimeout = 0.5;

  enum class ReplyStatus { ok, error, timedOut, disconnected };
  // Waits for the reply to request `sequence`. On ok, *reply holds it (free()
  // it); a reply that comes after the deadline is thrown away.
  ReplyStatus waitForReply(unsigned int sequence, double timeoutSeconds, void** reply);
  // A GetProperty reply, or null on any failure.
  X11PropertyReply property(xcb_get_property_cookie_t cookie, double timeoutSeconds = kDefaultTimeout);
  // A round trip: ok once the server has handled everything sent before.
  ReplyStatus sync(double timeoutSeconds = kDefaultTimeout);
  void flush();

  // While one lives, no wait for the server on this connection outlasts it,
  // whatever bound the wait itself asks for: one message that takes several
  // round trips waits at most this in all. Bounds nest; the nearest wins.
  class WaitBound {
   public:
    WaitBound(X11Connection& connection, double seconds);
    ~WaitBound();
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

   private:
    X11Connection& connection_;
    std::optional<QDeadlineTimer> previous_;
  };

  // Reads what the server sent and hands every event to the handler, then
  // calls the batch handler once.
  void processEvents();
  void setEventHandler(std::function<void(const xcb_generic_event_t*)> handler,
                       std::function<void()> batchDone);

 signals:
  void connectionLost();

 private:
  struct NoDisplay {};
  explicit X11Connection(NoDisplay) {}
  void checkConnection();
  void scheduleProcessEvents();

  QByteArray displayName_;
  xcb_connection_t* connection_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  int screenNumber_ = 0;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t wmState_ = XCB_NONE;
  xcb_atom_t wmChangeState_ = XCB_NONE;
  xcb_atom_t windowOpacity_ = XCB_NONE;
  xcb_atom_t windowRole_ = XCB_NONE;
  std::optional<QDeadlineTimer> bound_;
  bool lost_ = false;
  bool processScheduled_ = false;
  bool processing_ = false;
  QSocketNotifier* notifier_ = nullptr;
  std::function<void(const xcb_generic_event_t*)> eventHandler_;
  std::function<void()> batchDone_;
};
