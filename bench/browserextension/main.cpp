// From a blocked page's load to the locked page in a real headless Chromium:
// 30 times a background page opens a blocked site in a new tab, in front; the
// time runs from the loopback server handing out that page to the extension's
// answer that the tab was redirected. The website blocker runs on the live
// clock with its 0.2 s fast poll; the target is a 95th percentile of at most
// 1.5 times the poll interval.
#include "platform/linux/LiveClock.h"
#include "platform/fake/FakeWorkspace.h"
#include "support/ChromiumExtensionRig.h"
#include "web/LiveBrowserAutomation.h"
#include "web/PermissionsManager.h"
#include "web/ScriptExecutor.h"
#include "web/WebsiteBlocker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <mutex>

using namespace ChromiumExtensionRig;

namespace {

// Measures each trial as the difference of two readings of one clock. The page server's callback
// notes when a trial's path was first served, and TimedTabs, placed between the bridge and the
// host that the executor uses, notes when a redirect away from that URL was answered as done. The
// path, unique to each trial, joins the two. Main waits for both by running the event loop, then
// reduces the samples to percentiles. The clock must be running before the first page is served,
// and blocking begins only once the extension is connected.
constexpr int kTrials = 30;
constexpr double kPollInterval = 0.2;

// Notes when a redirect of each site was answered as done.
class TimedTabs : public BrowserExtensionTabs {
 public:
  TimedTabs(BrowserExtensionTabs& inner, QElapsedTimer& clock) : inner_(inner), clock_(clock) {}
  ExtensionTabsAnswer activeTabURL(const QString& id) override { return inner_.activeTabURL(id); }
  ExtensionTabsAnswer allTabs(const QString& id) override { return inner_.allTabs(id); }
  // Keyed by `expected`, the address being left, because its path names the trial; `target` says
  // nothing about which trial it was. The inner call finishes before note() takes the lock, so the
  // mutex is not held during the redirect.
  ExtensionTabsAnswer redirectActiveTab(const QString& id, const QString& target, const QString& expected) override {
    return note(expected, inner_.redirectActiveTab(id, target, expected));
  }
  ExtensionTabsAnswer redirectTab(const QString& id, qint64 window, qint64 tab, const QString& target,
                                  const QString& expected) override {
    return note(expected, inner_.redirectTab(id, window, tab, target, expected));
  }
  // Matches by ending because callers know the path, not the whole URL. The marker's leading slash
  // keeps trials apart: "/trial-11" does not end with "/trial-1".
  std::optional<qint64> redirectedAt(const QString& marker) {
    std::lock_guard lock(mutex_);
    for (auto it = times_.cbegin(); it != times_.cend(); ++it)
      if (it.key().endsWith(marker)) return it.value();
    return std::nullopt;
  }

 private:
  ExtensionTabsAnswer note(const QString& url, ExtensionTabsAnswer answer) {
    if (answer.text == BrowserExtensionProtocol::kRedirected) {
      std::lock_guard lock(mutex_);
      // The first success wins, so a repeated redirect of the same URL cannot lengthen a trial.
      if (!times_.contains(url)) times_.insert(url, clock_.nsecsElapsed());
    }
    return answer;
  }
  BrowserExtensionTabs& inner_;
  QElapsedTimer& clock_;
  std::mutex mutex_;
  // Blocked URL to nanoseconds on the shared clock; entries are never removed, so a time once seen
  // stays readable.
  QHash<QString, qint64> times_;
};

// Interpolates between the two nearest ranks. With 30 values and p = 0.95 the rank is 27.55,
// giving values[27] plus 0.55 of the step to values[28]. `values` must not be empty, as size() - 1
// would wrap around.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const double rank = p * double(values.size() - 1);
  const size_t low = size_t(rank);
  const size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (rank - double(low));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Browser::chromium().isEmpty()) {
    std::puts("chromium is not installed (scripts/deps.sh installs it); nothing measured");
    return 0;
  }
  QElapsedTimer clock;
  clock.start();
  Browser browser;
  if (!browser.prepare()) return std::puts("the rig could not start"), 1;
  TimedTabs tabs(*browser.bridge, clock);
  BridgeHost host(*browser.bridge, tabs);
  LiveClock liveClock;
  BrowserAppleScriptExecutor executor(host, liveClock);
  const AutomationBrowser row = *PermissionsManager::supportedAutomationBrowser(kChromium);
  // Asks the host anew at each call, so the permission state follows the connection instead of
  // being fixed at startup.
  const auto snapshot = [&] {
    BrowserPermissionSnapshotState state;
    state.hasLoaded = true;
    state.supportedBrowsers.append({row, mapAutomationStatusCode(host.determinePermissionToAutomate(kChromium, false),
                                                                 AutomationStatusCode::userConsentRequired,
                                                                 AutomationStatusCode::processNotFound)});
    return state;
  };
  LiveBrowserAutomation automation(executor, host,
                                   {snapshot, [] { return false; }, [](quint64) {},
                                    [](const AutomationBrowser& b) { return b.applicationName; }});
  FakeWorkspace workspace;
  workspace.add(4242, QStringLiteral("chromium"), QStringLiteral("Chromium"));
  // The fake workspace keeps Chromium frontmost throughout, so no real desktop is needed.
  workspace.setFrontmost(4242);
  WebsiteBlocker::Collaborators collaborators;
  collaborators.workspace = &workspace;
  collaborators.clock = &liveClock;
  collaborators.latestSessionSnapshot = snapshot;
  collaborators.ownProcessIdentifier = 1;
  WebsiteBlocker blocker(automation, kPollInterval, 1.0, collaborators);

  QHash<QByteArray, qint64> servedAt;
  browser.pages.served = [&](const QByteArray& path) {
    if (!servedAt.contains(path)) servedAt.insert(path, clock.nsecsElapsed());
  };
  // Waits through qWait so that events are still handled between checks. The last done() call
  // counts a condition that came true during the final wait.
  const auto waitFor = [](const std::function<bool()>& done, int limitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) QTest::qWait(5);
    return done();
  };
  if (!browser.start({browser.pages.url(QStringLiteral("allowed.test"), QStringLiteral("/front"))}) ||
      !waitFor([&] { return browser.bridge->isConnected(kChromium); }, 20000))
    return std::puts("the extension did not connect"), 1;
  blocker.startBlocking({QStringLiteral("blocked.test")}, false);

  std::vector<double> seconds;
  for (int trial = 0; trial < kTrials; ++trial) {
    // A fresh path per trial is essential: both time tables keep the first entry for a key, so a
    // reused path would give back an old time.
    const QString path = QStringLiteral("/trial-%1").arg(trial);
    browser.pages.send(QStringLiteral("start"), browser.pages.url(QStringLiteral("blocked.test"), path));
    // A missed trial adds no sample, so the percentiles cover finished trials only and the printed
    // count may be below 30.
    if (!waitFor([&] { return tabs.redirectedAt(path).has_value(); }, 10000)) {
      std::printf("trial %d: no redirect within 10 s\n", trial);
      continue;
    }
    waitFor([&] { return servedAt.contains(path.toUtf8()); }, 1000);
    const double elapsed = double(*tabs.redirectedAt(path) - servedAt.value(path.toUtf8())) / 1e9;
    seconds.push_back(elapsed);
    QTest::qWait(300);  // lets the new tab settle before the next one opens
  }
  blocker.stopBlocking();
  browser.stop();
  // Also guards percentile(), which needs at least one value.
  if (seconds.empty()) return std::puts("no trial finished"), 1;
  const double p50 = percentile(seconds, 0.5);
  const double p95 = percentile(seconds, 0.95);
  std::printf("blocked page load to locked page over %zu trials: p50 %.3f s, p95 %.3f s\n", seconds.size(), p50, p95);
  // The limit is 1.5 x 0.2 = 0.3 s, so a p95 of 0.28 s prints 1.40x and "met". A missed target
  // changes only this text, not the exit code.
  std::printf("fast poll %.1f s: p50 %.2fx, p95 %.2fx (target p95 <= 1.5x: %s)\n", kPollInterval, p50 / kPollInterval,
              p95 / kPollInterval, p95 <= 1.5 * kPollInterval ? "met" : "not met");
  return 0;
}
