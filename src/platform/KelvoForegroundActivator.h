#pragma once
// The one way the program brings itself to the front: first the ordinary
// window activation, then, 0.3 s later and only when that did not work and is
// still wanted, a helper: the program's own executable started with a fixed
// argument, which asks the running instance over its per-user local socket to
// come forward (ForegroundRequest). The helper's request reaches the program
// like a reopen; the fallback remembers the launch so the reopen handler can
// tell that reopen from one the user made. Main thread only.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class NotificationCenter;

class KelvoForegroundFallback : public std::enable_shared_from_this<KelvoForegroundFallback> {
 public:
  using Now = std::function<double()>;
  using IsFrontmost = std::function<bool()>;
  using Schedule = std::function<std::function<void()>(double seconds, std::function<void()> action)>;
  // Starts the helper with an on-exit action; answers its stop closure, or
  // none when it could not be started.
  using LaunchHelper = std::function<std::optional<std::function<void()>>(std::function<void()> onExit)>;

  static constexpr double kVerifyDelay = 0.3;
  static constexpr double kHelperTimeout = 3.0;
  static constexpr double kReopenWindow = 2.0;

  // Callbacks hold the fallback weakly: build it with std::make_shared.
  KelvoForegroundFallback(Now now, IsFrontmost isFrontmost, Schedule schedule, LaunchHelper launchHelper);

  // While a request is pending a new one is dropped.
  void request(const QString& reason, std::function<bool()> stillWanted);
  // Drops the pending request when it has this reason; a running helper stays.
  void cancel(const QString& reason);
  // True once, within 2 s of a helper launch.
  bool consumeReopenFromHelper();

  bool hasPendingRequest() const { return pending_.has_value(); }
  bool isHelperRunning() const { return helper_.has_value(); }

  // The production instance: uptime of the shared clock, the workspace's
  // frontmost, the shared clock's timers, and the helper process. Building it
  // starts the local server that answers the helper.
  static std::shared_ptr<KelvoForegroundFallback> makeLive();

 private:
  struct Pending {
    quint64 token = 0;
    QString reason;
    std::function<bool()> stillWanted;
  };
  struct Helper {
    quint64 token = 0;
    std::function<void()> stop;
  };
  void verify(quint64 token);

  Now now_;
  IsFrontmost isFrontmost_;
  Schedule schedule_;
  LaunchHelper launchHelper_;
  quint64 nextToken_ = 0;
  std::optional<Pending> pending_;
  std::function<void()> pendingCancellation_;
  std::optional<Helper> helper_;
  std::optional<double> helperLaunchUptime_;
};

class KelvoForegroundActivator {
 public:
  KelvoForegroundActivator() = delete;

  // What bringForward acts on; the shared one uses the live program.
  struct Environment {
    NotificationCenter& center;
    // Raises our visible windows and asks for activation.
    std::function<void()> activate;
    KelvoForegroundFallback& fallback;
  };

  // Nothing under unit tests. Posts appOpenMainWindowRequested first when
  // showingMainWindow.
  static void bringForward(bool showingMainWindow, const QString& reason,
                           std::function<bool()> stillWanted = [] { return true; });
  static void bringForward(Environment& environment, bool showingMainWindow, const QString& reason,
                           std::function<bool()> stillWanted);

  // The workspace's frontmost application is this process.
  static bool isFrontmost();
  static KelvoForegroundFallback& fallback();

  // Where the helper's request is delivered after the program has come
  // forward: the shell's reopen handling. Nothing until the shell installs one.
  static void setReopenHandler(std::function<void()> handler);
};
