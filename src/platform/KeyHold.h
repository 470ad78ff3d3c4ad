#pragma once
// The one hold on stray keys for the whole program. Keys typed for another
// program must act on nothing here when the program itself takes the focus or
// moves the keys: its own raise (the focus enforcer, the tray, a session's
// start or end, a refusal) says so with `programMoves()`, and the next
// activation of any of its windows within `kArmSeconds` (the window manager
// may hand the focus over a little later) starts the hold. While it holds,
// every key that acts (Space, Return, Enter, Escape, letters, arrows, the
// shortcuts, input method text) is held back in every window of the program
// until no such key has come for `kQuietSeconds` on the program's clock, or
// the pointer is pressed in one of its windows. Tab and Shift+Tab go through
// and do not lengthen the hold: a deliberate walk of the keys is never eaten,
// and each place it reaches is said as usual. An activation nobody announced
// is the user's own switch (Alt+Tab, a taskbar click, the shortcut that opens
// the window) and holds nothing.
//
// An application event filter. The shell installs it once; the program's
// other application-wide filters go behind it through `installBehind`.
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QWindow>

class QKeyEvent;

class KeyHold : public QObject {
  Q_OBJECT

 public:
  static constexpr double kQuietSeconds = 1.0;
  static constexpr double kArmSeconds = 2.0;

  static KeyHold& shared();

  // The shell's, once: from now on the hold covers every window of the program.
  void install();
  // Installs one of the program's own application-wide filters behind the
  // hold, so that it never sees a held key.
  static void installBehind(QObject* filter);

  // The program itself is taking the focus or moving the keys: into any of
  // its windows, or into `into` alone (a window it presents). Into any, while
  // one of its windows already has the focus, it is dropped: no activation
  // is coming, and a word kept would hold the user's own switch later on.
  void programMoves(QWindow* into = nullptr);

  bool isHolding() const { return holding_; }
  // A key of this kind goes through while the hold is on.
  static bool passes(const QKeyEvent& key);

 signals:
  // The hold started as `window` took the focus: the keys are to rest there on
  // a place that acts on nothing.
  void started(QWindow* window);
  void holdingChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyHold() = default;
  bool isArmed(QWindow* activated) const;
  bool holds(QEvent* event);
  void setHolding(bool holding);

  // Lives as long as the process; installed on each application object once.
  QPointer<QCoreApplication> installedOn_;
  bool holding_ = false;
  // Uptime of the program's last announced move, if any is pending.
  double armedAt_ = -1;
  bool armedForOne_ = false;
  QPointer<QWindow> armedFor_;
  double lastKeyAt_ = 0;
  // The window the hold started in.
  QPointer<QWindow> heldWindow_;
};
