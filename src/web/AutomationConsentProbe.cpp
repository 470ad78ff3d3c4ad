/*
 * Runs browser consent checks on worker threads and brings their codes back to the main thread as
 * raw codes, mapped statuses or a whole snapshot. A request becomes a SingleReply that joins or
 * starts a check in State::pendingReplies; the queue runs the check, and its done callback resumes
 * the replies held under that key. loadSnapshot sends one silent request per installed, drivable
 * browser and builds its result when the last one has answered. The pending table and the snapshot
 * collection have no locks, so they must be touched on the main thread only.
 */
#include "web/AutomationConsentProbe.h"

#include "platform/BrowserScriptHost.h"
#include "web/PermissionsManager.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

// ---------------------------------------------------------------- live queue

namespace {

QThreadPool& consentCheckPool() {
  // Never destroyed: a check waiting for the user must not hold up the exit.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setObjectName(QStringLiteral("com.kelvo.automation-permission-check"));
    // Checks block their thread, so this is the number that can wait at once; a 33rd stays queued
    // in the pool until a thread comes free.
    p->setMaxThreadCount(32);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

// Lives on the main thread for the whole process; answers are queued to it.
QObject* mainThreadReceiver() {
  static QObject* receiver = [] {
    auto* r = new QObject;
    // A new QObject belongs to the thread that created it. Moving it to the application's thread
    // makes queued calls run there whichever thread got here first; without an application object
    // it stays where it was made.
    if (auto* app = QCoreApplication::instance()) r->moveToThread(app->thread());
    return r;
  }();
  return receiver;
}

}  // namespace

// Creates the receiver together with the queue. The static is set up once, so an application
// object made after this point no longer changes the receiver's thread.
ThreadPoolConsentCheckQueue::ThreadPoolConsentCheckQueue() { mainThreadReceiver(); }

void ThreadPoolConsentCheckQueue::submit(std::function<qint32()> check, std::function<void(qint32)> done) {
  QObject* receiver = mainThreadReceiver();
  consentCheckPool().start([check = std::move(check), done = std::move(done), receiver]() mutable {
    const qint32 code = check();
    // Runs on the worker. The queued connection defers done to the receiver's event loop, so it
    // never runs on the pool thread. The closure is mutable so that done can be moved on; in a
    // const closure the move would turn into a copy.
    QMetaObject::invokeMethod(receiver, [done = std::move(done), code] { done(code); }, Qt::QueuedConnection);
  });
}

// ---------------------------------------------------------------- probe

namespace {

// Identifies checks that may share one call. The prompt flag is part of it, so a silent request
// never joins a check that may be waiting on a dialog: the same bundle ID with false and with true
// gives two checks.
struct CheckKey {
  QString bundleID;
  bool promptIfNeeded = false;
  bool operator==(const CheckKey&) const = default;
};

// Must hash the same fields that operator== compares, or equal keys could miss each other in
// pendingReplies.
size_t qHash(const CheckKey& key, size_t seed = 0) { return qHashMulti(seed, key.bundleID, key.promptIfNeeded); }

// One caller's answer: whichever of the check and its timeout comes first.
struct SingleReply {
  // Doubles as the answered mark: empty means an answer has already gone out.
  std::function<void(std::optional<qint32>)> reply;
  Timer timeout;

  // The first call wins and later ones return at once. The callback is moved out before it runs,
  // so a nested resume from inside it finds reply empty.
  void resume(std::optional<qint32> code) {
    if (!reply) return;
    auto taken = std::move(reply);
    reply = nullptr;
    Timer stop = std::move(timeout);  // the other path must not answer again
    taken(code);
  }
};

}  // namespace

// Held by shared_ptr so that callbacks can keep weak references: a check that ends after the probe
// is gone finds no State and does nothing.
struct BrowserPermissionSnapshotProbe::State : std::enable_shared_from_this<State> {
  Determine determine;
  // This pointer and the clock are borrowed from the constructor's arguments, so both objects must
  // outlive the probe.
  BrowserInstallations* installations;
  Clock* clock;
  std::shared_ptr<ConsentCheckQueue> queue;
  // An entry exists from the start of a check until its code arrives. The lists own the
  // SingleReply objects, as the timers hold only weak references; a reply that has timed out stays
  // in its list, already answered, until the check ends.
  QHash<CheckKey, QList<std::shared_ptr<SingleReply>>> pendingReplies;

  void startOrJoinCheck(const CheckKey& key, std::shared_ptr<SingleReply> reply) {
    auto it = pendingReplies.find(key);
    if (it != pendingReplies.end()) {
      it->append(std::move(reply));  // the check in flight answers this one too
      return;
    }
    // Entered before the submit, so the entry is there for the done callback however soon the
    // queue calls it, and a second request for the key joins instead of starting another check.
    pendingReplies.insert(key, {std::move(reply)});
    std::weak_ptr<State> weak = weak_from_this();
    // The check gets its own copies of determine and key because it runs on another thread and may
    // outlast this State.
    queue->submit([determine = determine, key] { return determine(key.bundleID, key.promptIfNeeded); },
                  [weak, key](qint32 code) {
                    // The strong reference also keeps State alive through the loop if one of the
                    // replies destroys the probe.
                    auto self = weak.lock();
                    if (!self) return;
                    // The entry is removed before the replies run. A reply that asks for the same
                    // key again therefore starts a fresh check, and cannot change the list being
                    // walked.
                    const auto replies = self->pendingReplies.take(key);
                    for (const auto& r : replies) r->resume(code);
                  });
  }
};

BrowserPermissionSnapshotProbe::BrowserPermissionSnapshotProbe(Determine determine,
                                                               BrowserInstallations& installations, Clock& clock,
                                                               std::shared_ptr<ConsentCheckQueue> queue)
    : state_(std::make_shared<State>()) {
  state_->determine = std::move(determine);
  state_->installations = &installations;
  state_->clock = &clock;
  // A null queue selects the live thread pool.
  state_->queue = queue ? std::move(queue) : std::make_shared<ThreadPoolConsentCheckQueue>();
}

BrowserPermissionSnapshotProbe::~BrowserPermissionSnapshotProbe() = default;

// Used as the Determine function it runs on pool threads, so the shared host can be entered by
// several threads at once.
qint32 BrowserPermissionSnapshotProbe::determineWithAppleEvents(const QString& bundleID, bool promptIfNeeded) {
  return BrowserScriptHost::shared().determinePermissionToAutomate(bundleID, promptIfNeeded);
}

// Counts keys, not callers. A check whose callers have all timed out still counts until its code
// arrives.
int BrowserPermissionSnapshotProbe::checksInFlight() const { return int(state_->pendingReplies.size()); }

void BrowserPermissionSnapshotProbe::status(const QString& bundleID, bool promptIfNeeded,
                                            std::optional<double> timeout,
                                            std::function<void(std::optional<qint32>)> reply) {
  auto single = std::make_shared<SingleReply>();
  single->reply = std::move(reply);
  // Without a timeout the reply waits as long as the check takes. A timeout ends only this
  // caller's wait; the check goes on and still answers the others that joined it.
  if (timeout) {
    // The SingleReply owns the timer, so a strong capture here would make the two keep each other
    // alive.
    std::weak_ptr<SingleReply> weak = single;
    single->timeout = state_->clock->after(std::max(0.0, *timeout), [weak] {
      if (auto s = weak.lock()) s->resume(std::nullopt);
    });
  }
  state_->startOrJoinCheck({bundleID, promptIfNeeded}, std::move(single));
}

void BrowserPermissionSnapshotProbe::permissionStatus(const AutomationBrowser& browser, bool promptIfNeeded,
                                                      qint32 userConsentRequiredStatus,
                                                      qint32 processNotFoundStatus, std::optional<double> timeout,
                                                      std::function<void(AutomationPermissionStatus)> reply) {
  if (!state_->installations->applicationLocation(browser.bundleID)) {
    // Handed to the clock instead of being called here, so the caller gets its answer by callback
    // later, as it does from a real check.
    state_->clock->post([reply = std::move(reply)] { reply(AutomationPermissionStatus::notInstalled()); });
    return;
  }
  status(browser.bundleID, promptIfNeeded, timeout,
         [reply = std::move(reply), userConsentRequiredStatus, processNotFoundStatus](std::optional<qint32> code) {
           // A timeout arrives as no code and is mapped as -1712, which gives unknown(-1712)
           // unless the caller passed -1712 as one of its two statuses.
           reply(mapAutomationStatusCode(code.value_or(AutomationStatusCode::timedOut), userConsentRequiredStatus,
                                         processNotFoundStatus));
         });
}

QList<AutomationBrowser> BrowserPermissionSnapshotProbe::installedAutomationBrowsers(
    BrowserInstallations& installations, const QList<AutomationBrowser>& rows) {
  QList<AutomationBrowser> installed;
  for (const AutomationBrowser& browser : rows)
    if (installations.canAutomate(browser.bundleID) && installations.applicationLocation(browser.bundleID))
      installed.append(browser);
  return installed;
}

QList<UnsupportedWebsiteBrowser> BrowserPermissionSnapshotProbe::installedUnsupportedWebsiteBrowsers(
    BrowserInstallations& installations, const QList<UnsupportedWebsiteBrowser>& unsupportedRows,
    const QList<AutomationBrowser>& supportedRows) {
  QList<UnsupportedWebsiteBrowser> installed;
  for (const UnsupportedWebsiteBrowser& browser : unsupportedRows)
    if (installations.applicationLocation(browser.bundleID)) installed.append(browser);
  // This canAutomate test is the inverse of the one in installedAutomationBrowsers, so an
  // installed supported row lands in one of the two lists and not in both.
  for (const AutomationBrowser& browser : supportedRows)
    if (!installations.canAutomate(browser.bundleID) && installations.applicationLocation(browser.bundleID))
      installed.append({browser.displayName, browser.bundleID,
                        PermissionsManager::unsupportedRequirement(browser.displayName)});
  return installed;
}

namespace {

// Collects the codes of one snapshot's checks.
struct SnapshotCollection {
  // Keyed by bundle ID; a timed-out check is entered too, as timedOut.
  QHash<QString, qint32> codes;
  int outstanding = 0;
  std::function<void(const QHash<QString, qint32>&)> finish;

  // Clears finish before calling it, so a second call does nothing. The codes are passed by
  // reference, so the caller's shared_ptr must hold the collection until this returns.
  void finishOnce() {
    auto taken = std::move(finish);
    finish = nullptr;
    if (taken) taken(codes);
  }
};

}  // namespace

void BrowserPermissionSnapshotProbe::loadSnapshot(
    const QList<AutomationBrowser>& supportedBrowsers, const QList<UnsupportedWebsiteBrowser>& unsupportedBrowsers,
    qint32 userConsentRequiredStatus, qint32 processNotFoundStatus, std::optional<double> timeout,
    Cancellation cancellation, std::function<void(std::optional<BrowserPermissionSnapshotState>)> reply) {
  if (cancellation.isCancelled()) {
    state_->clock->post([reply = std::move(reply)] { reply(std::nullopt); });
    return;
  }
  const QList<AutomationBrowser> kept = installedAutomationBrowsers(*state_->installations, supportedBrowsers);

  std::weak_ptr<State> weak = state_;
  auto collection = std::make_shared<SnapshotCollection>();
  // Set in full before the first request, so the count cannot reach zero while the loop below is
  // still sending.
  collection->outstanding = int(kept.size());
  collection->finish = [weak, supportedBrowsers, unsupportedBrowsers, userConsentRequiredStatus,
                        processNotFoundStatus, cancellation,
                        reply = std::move(reply)](const QHash<QString, qint32>& codes) {
    auto self = weak.lock();
    if (!self || cancellation.isCancelled()) {
      reply(std::nullopt);
      return;
    }
    // Installation is asked again: a browser installed during the checks has no code.
    BrowserPermissionSnapshotState state;
    for (const AutomationBrowser& browser : installedAutomationBrowsers(*self->installations, supportedBrowsers)) {
      // A browser that appeared during the checks reads as timedOut and so maps to unknown(-1712)
      // with the usual statuses; one removed meanwhile is no longer listed and its code goes
      // unused.
      const qint32 code = codes.value(browser.bundleID, AutomationStatusCode::timedOut);
      state.supportedBrowsers.append(
          {browser, mapAutomationStatusCode(code, userConsentRequiredStatus, processNotFoundStatus)});
    }
    state.unsupportedBrowsers =
        installedUnsupportedWebsiteBrowsers(*self->installations, unsupportedBrowsers, supportedBrowsers);
    state.hasLoaded = true;
    reply(state);
  };

  // With no checks to send, no reply would ever bring the count to zero, so the finish is posted
  // directly.
  if (kept.isEmpty()) {
    state_->clock->post([collection] { collection->finishOnce(); });
    return;
  }
  for (const AutomationBrowser& browser : kept) {
    status(browser.bundleID, false, timeout, [collection, id = browser.bundleID](std::optional<qint32> code) {
      collection->codes.insert(id, code.value_or(AutomationStatusCode::timedOut));
      // A timeout counts as an answer, so a slow browser delays the snapshot by no more than its
      // timeout. With three browsers the count goes 3, 2, 1, 0 and the third reply finishes.
      if (--collection->outstanding == 0) collection->finishOnce();
    });
  }
}
