#pragma once
// Asks the system whether the user lets the program script a browser. The
// check blocks its thread until the system answers (with the consent dialog
// allowed, until the user has answered), so checks run off the main thread on
// a concurrent queue; identical checks that overlap share one call, and each
// caller may stop waiting after its own timeout. Every answer is handed back
// on the main thread; the probe itself is used from the main thread only.
#include "platform/BrowserProfiles.h"
#include "platform/Clock.h"
#include "web/AutomationPermission.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Where consent checks run. `done` is called on the main thread with the check's code.
class ConsentCheckQueue {
 public:
  virtual ~ConsentCheckQueue() = default;
  virtual void submit(std::function<qint32()> check, std::function<void(qint32)> done) = 0;
};

// Live: a thread pool of its own, so a check that waits for the user never
// holds up anything else; answers come back through the main event loop.
class ThreadPoolConsentCheckQueue : public ConsentCheckQueue {
 public:
  ThreadPoolConsentCheckQueue();
  void submit(std::function<qint32()> check, std::function<void(qint32)> done) override;
};

// Test queue: checks wait until the test lets them run, on the test's thread.
class ManualConsentCheckQueue : public ConsentCheckQueue {
 public:
  void submit(std::function<qint32()> check, std::function<void(qint32)> done) override {
    jobs_.push_back({std::move(check), std::move(done)});
  }
  int pending() const { return int(jobs_.size()); }
  // Runs the oldest waiting check and hands its code back; false when none waits.
  bool runNext() {
    if (jobs_.empty()) return false;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    const qint32 code = job.check();
    job.done(code);
    return true;
  }
  void runAll() {
    while (runNext()) {
    }
  }

 private:
  struct Job {
    std::function<qint32()> check;
    std::function<void(qint32)> done;
  };
  std::deque<Job> jobs_;
};

// A cancellation mark shared between a caller and the work it started.
class Cancellation {
 public:
  void cancel() { *flag_ = true; }
  bool isCancelled() const { return *flag_; }

 private:
  std::shared_ptr<bool> flag_ = std::make_shared<bool>(false);
};

class BrowserPermissionSnapshotProbe {
 public:
  // The check itself; called off the main thread, several at once.
  using Determine = std::function<qint32(const QString& bundleID, bool promptIfNeeded)>;

  BrowserPermissionSnapshotProbe(Determine determine, BrowserInstallations& installations, Clock& clock,
                                 std::shared_ptr<ConsentCheckQueue> queue = nullptr);
  ~BrowserPermissionSnapshotProbe();
  BrowserPermissionSnapshotProbe(const BrowserPermissionSnapshotProbe&) = delete;
  BrowserPermissionSnapshotProbe& operator=(const BrowserPermissionSnapshotProbe&) = delete;

  // The production check: the browser scripting host's consent check.
  static qint32 determineWithAppleEvents(const QString& bundleID, bool promptIfNeeded);

  // The raw code, or none when `timeout` seconds passed first. The reply runs
  // exactly once, on the main thread, and never inside this call.
  void status(const QString& bundleID, bool promptIfNeeded, std::optional<double> timeout,
              std::function<void(std::optional<qint32>)> reply);

  // One browser, mapped; not installed gives notInstalled without a check. A
  // check that outlives `timeout` maps as one that did not answer.
  void permissionStatus(const AutomationBrowser& browser, bool promptIfNeeded, qint32 userConsentRequiredStatus,
                        qint32 processNotFoundStatus, std::optional<double> timeout,
                        std::function<void(AutomationPermissionStatus)> reply);

  // Every installed supported browser at once, silently, each with `timeout`.
  // None when `cancellation` was cancelled before the checks or by the time they ended.
  void loadSnapshot(const QList<AutomationBrowser>& supportedBrowsers,
                    const QList<UnsupportedWebsiteBrowser>& unsupportedBrowsers, qint32 userConsentRequiredStatus,
                    qint32 processNotFoundStatus, std::optional<double> timeout, Cancellation cancellation,
                    std::function<void(std::optional<BrowserPermissionSnapshotState>)> reply);

  // Distinct checks running now (joined callers share one).
  int checksInFlight() const;

  // Installed supported rows whose tabs can be driven here, and the rows shown
  // as unsupported: installed unsupported rows, then installed supported rows
  // this platform cannot drive; each in table order.
  static QList<AutomationBrowser> installedAutomationBrowsers(BrowserInstallations& installations,
                                                              const QList<AutomationBrowser>& rows);
  static QList<UnsupportedWebsiteBrowser> installedUnsupportedWebsiteBrowsers(
      BrowserInstallations& installations, const QList<UnsupportedWebsiteBrowser>& unsupportedRows,
      const QList<AutomationBrowser>& supportedRows);

 private:
  struct State;
  std::shared_ptr<State> state_;
};
