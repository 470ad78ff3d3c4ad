// On a real desktop (Xvfb, openbox, X clients): the time from a blocked
// client being asked forward to it being iconified with the allowed client back
// in front, against the 0.25 s poll (target: p95 at most 1.2x, and no trial
// missed: every one seen and moved away within 10 s); and the CPU time of one
// frontmost poll against reading _NET_ACTIVE_WINDOW alone (target: at most
// 3x), with 50 more windows of a client that sets no _NET_WM_PID on screen.
//
//   bench_desktop [--trials N]   (default 50)
//
// Last run (Debian 12, Xvfb + openbox, shared 8-core machine busy with a sanitizer build), 2,000 trials:
//   over 2000 trials: median 13.1 ms, p95 30.3 ms; missed trials: 0 of 2000;
//     ratio p95 / poll interval 0.12x; CPU per poll 12.9 us, bare read 26.8 us, 0.48x
// Earlier the same day, two runs of 700 and 800 trials: 0 missed, p95 21.2 and 20.3 ms.
#include "platform/OwnIdentity.h"
#include "support/BlockingDesktop.h"
#include "support/BuiltPaths.h"
#include "support/DesktopEnforcers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop until `done` holds; false after `ms`.
template <typename F>
bool waitFor(F done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int trials = 50;
  const QStringList args = app.arguments();
  if (const qsizetype at = args.indexOf(QStringLiteral("--trials")); at >= 0) {
    trials = args.value(at + 1).toInt();
    if (trials < 1) {
      std::printf("usage: bench_desktop [--trials N]\n");
      return 2;
    }
  }
  if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty()) {
    std::printf("skipped: %s\n", qPrintable(missing));
    return 0;
  }
  BlockingDesktop d(BuiltPaths::resolve(KELVO_X11CLIENT));
  QString why;
  if (!d.start(&why)) {
    std::printf("the desktop did not start: %s\n", qPrintable(why));
    return 1;
  }
  const qint32 allowed = d.allowed, blocked = d.blocked;
  auto front = [&d] { return d.front().value_or(0); };
  auto hidden = [&d](qint32 pid) { return d.isHidden(pid); };
  auto& user = d.user;

  FocusAppAccessPolicy policy;
  policy.explicitlyBlockedOrdinaryBundleIDs = {BlockingDesktop::blockedID};
  policy.kelvoBundleID = OwnIdentity::desktopEntryID();
  int blocksSeen = 0;  // blocks either enforcer reported
  DesktopEnforcers enforcers(d.workspace, d.accessibility, policy,
                             [&blocksSeen](const BlockFeedbackEvent&) { ++blocksSeen; });
  auto& focus = enforcers.focus;

  user->activate(allowed);
  if (!waitFor([&] { return front() == allowed; }, 10000)) return 1;
  enforcers.start(policy);
  if (!waitFor([&] { return hidden(blocked); }, 10000)) return 1;

  QElapsedTimer clock;
  clock.start();
  std::vector<double> latencies;
  int missed = 0;
  for (int trial = 0; trial < trials; ++trial) {
    // A hide is checked 0.25 s after it is asked for, and the chain leaves
    // the application alone until then: a user who undoes every hide sooner
    // is one the enforcer rightly gives up on.
    waitFor([] { return false; }, 400);
    const int seenBefore = blocksSeen;
    // Timed from the user's request: an upper bound on the time from the
    // client becoming active, which the desktop may report too late to time.
    const qint64 requestedAt = clock.nsecsElapsed();
    user->unhide(blocked);
    user->activate(blocked);
    if (!waitFor([&] { return blocksSeen > seenBefore && hidden(blocked) && front() == allowed; }, 10000)) {
      ++missed;
      std::printf("trial %d: not seen and moved away within 10 s (seen %s, hidden %s, front %d)\n", trial,
                  blocksSeen > seenBefore ? "yes" : "no", hidden(blocked) ? "yes" : "no", front());
      // The next trial starts from the same place as the others.
      user->hide(blocked);
      user->activate(allowed);
      waitFor([&] { return hidden(blocked) && front() == allowed; }, 10000);
      continue;
    }
    latencies.push_back(double(clock.nsecsElapsed() - requestedAt) / 1e9);
  }
  enforcers.stop();
  if (latencies.empty()) {
    std::printf("missed trials: %d of %d\n", missed, trials);
    return 1;
  }

  const double median = percentile(latencies, 0.5), p95 = percentile(latencies, 0.95);
  std::printf("blocked asked forward -> hidden, allowed in front, over %d trials: median %.1f ms, p95 %.1f ms\n", trials,
              median * 1000, p95 * 1000);
  std::printf("missed trials: %d of %d (target 0)\n", missed, trials);
  std::printf("ratio p95 / poll interval (0.25 s): %.2fx (target <= 1.2x)\n", p95 / FocusEnforcer::pollInterval);

  // CPU of one poll against the bare read of the active window, with the
  // windows of an older toolkit's client (no _NET_WM_PID) among the clients.
  if (!d.desktop.startClient({"--class", "oldtoolkit,OldToolkit", "--title", "Old", "--no-pid", "--windows", "50"})) {
    std::printf("the client without a process id did not show its windows\n");
    return 1;
  }
  const qint32 oldToolkit = qint32(d.desktop.lastClient()->processId());
  if (!waitFor([&] { return d.workspace->runningApplication(oldToolkit).has_value(); }, 10000)) {
    std::printf("the client without a process id was not attributed\n");
    return 1;
  }
  focus->startEnforcing(policy);
  constexpr int kPolls = 2000;
  double start = cpuSeconds();
  for (int i = 0; i < kPolls; ++i) focus->pollFrontmost();
  const double pollCpu = (cpuSeconds() - start) / kPolls;
  X11Connection bare(d.desktop.display());
  start = cpuSeconds();
  for (int i = 0; i < kPolls; ++i) {
    xcb_window_t window = 0;
    xcb_ewmh_get_active_window_reply(bare.ewmh(), xcb_ewmh_get_active_window(bare.ewmh(), 0), &window, nullptr);
  }
  const double bareCpu = (cpuSeconds() - start) / kPolls;
  focus->stopEnforcing();
  std::printf("CPU per poll %.1f us, bare _NET_ACTIVE_WINDOW read %.1f us\n", pollCpu * 1e6, bareCpu * 1e6);
  std::printf("ratio poll / bare read: %.2fx (target <= 3x); idle session: %.3f%% of a core\n", pollCpu / bareCpu,
              pollCpu / FocusEnforcer::pollInterval * 100);
  return missed == 0 ? 0 : 1;
}
