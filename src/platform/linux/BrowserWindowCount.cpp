#include "platform/linux/BrowserWindowCount.h"

#include <algorithm>

namespace {

constexpr double kSlack = 1e-6;

// One reason for two windows: the same one, else one whose fix covers both. An
// outdated extension is told first, as no window of it can be counted before it is updated.
UnseenWindow together(std::optional<UnseenWindow> a, UnseenWindow b) {
  if (!a || *a == b) return b;
  if (*a == UnseenWindow::extensionOutdated || b == UnseenWindow::extensionOutdated)
    return UnseenWindow::extensionOutdated;
  return UnseenWindow::privateOrOtherProfile;
}

bool listedAsMinimised(const BrowserExtensionProtocol::Window& window) {
  return window.state == QLatin1String("minimized");
}

}  // namespace

bool BrowserWindowCount::judge(const Scene& scene, double now) {
  QHash<qint64, QList<const Extension*>> extensionsOf;
  QSet<QString> connected;
  for (const Extension& extension : scene.extensions) {
    extensionsOf[extension.instance].append(&extension);
    connected.insert(extension.bundleID);
    // An instance under a relaunch's grace connected: the next launch has a grace of its own.
    if (const auto r = relaunch_.constFind(extension.bundleID);
        r != relaunch_.cend() && r->instances.contains(extension.instance) && extension.greetedAt > r->graceFrom)
      relaunch_.remove(extension.bundleID);
  }
  QHash<qint64, QList<TabWindow>> windowsOf;
  for (const TabWindow& window : scene.windows) windowsOf[window.instance].append(window);

  QHash<qint64, double> firstShown;
  QSet<QString> shownUnlisted;  // a not-minimised tab window is unlisted
  QSet<QString> anyUnlisted;    // some tab window is, minimised or not
  QSet<QString> due;            // refused without the short delay
  QHash<QString, UnseenWindow> reasons;
  QSet<QString> held;           // waiting for a fresh list: a refusal neither starts nor lifts
  QHash<qint64, Stale> stale;
  freshListsWanted_.clear();
  for (auto it = windowsOf.cbegin(); it != windowsOf.cend(); ++it) {
    const qint64 instance = it.key();
    const QList<TabWindow>& windows = it.value();
    const QList<const Extension*> extensions = extensionsOf.value(instance);
    const Instance info = scene.instances.value(instance);
    const QString bundleID = !extensions.isEmpty() ? extensions.first()->bundleID : info.bundleID;
    if (bundleID.isEmpty()) continue;
    const qsizetype shown = std::count_if(windows.cbegin(), windows.cend(), [](const TabWindow& w) { return !w.minimised; });
    if (const auto first = firstShownAt_.constFind(instance); first != firstShownAt_.cend()) firstShown.insert(instance, *first);
    else if (shown > 0) firstShown.insert(instance, now);

    UnseenWindow why = UnseenWindow::otherProfile;
    bool unlistedShown = false;
    bool unlistedAny = false;
    bool isDue = false;
    if (extensions.isEmpty()) {
      // No Kelvo extension reads this instance. One of a browser not connected
      // at all is judged by its grace as a whole, by the bridge.
      if (!connected.contains(bundleID) || !firstShown.contains(instance)) continue;
      if (info.extensionLeftAt) {
        if (now - *info.extensionLeftAt + kSlack < kDisconnectSettleSeconds) continue;
        isDue = true;
      } else if (info.grace == Grace::unknown) {
        continue;  // asked of its profile's records; answered within moments
      } else if (info.grace == Grace::given) {
        Relaunch& r = relaunch_[bundleID];
        if (r.instances.isEmpty() || now - r.lastSeen > kRelaunchMemorySeconds) r = {firstShown.value(instance), now, {}};
        r.graceFrom = std::min(r.graceFrom, firstShown.value(instance));
        r.lastSeen = now;
        r.instances.insert(instance);
        const double from = r.graceFrom;
        if (now - from + kSlack < graceSeconds_) continue;
        isDue = true;
      }
      // Denied the grace: an unlisted window from its first one on screen.
      unlistedAny = true;
      unlistedShown = shown > 0;
    } else if (const auto silent = std::find_if(extensions.cbegin(), extensions.cend(),
                                                [](const Extension* e) { return !e->windows; });
               silent != extensions.cend()) {
      // An extension that lists no windows leaves its instance uncounted: past the grace, that refuses it.
      if (now - (*silent)->greetedAt + kSlack < graceSeconds_) continue;
      why = UnseenWindow::extensionOutdated;
      unlistedAny = unlistedShown = isDue = true;
    } else {
      qsizetype listed = 0;
      qsizetype listedShown = 0;
      bool allSeePrivate = true;
      for (const Extension* extension : extensions) {
        listed += extension->windows->size();
        listedShown += std::count_if(extension->windows->cbegin(), extension->windows->cend(),
                                     [](const auto& w) { return !listedAsMinimised(w); });
        allSeePrivate = allSeePrivate && extension->seesPrivateWindows;
      }
      unlistedShown = shown > listedShown;
      unlistedAny = unlistedShown || windows.size() > listed;
      if (unlistedShown && windows.size() == listed) {
        // Every window listed, only a state differs: the list may be older than a restore.
        const Stale previous = stale_.value(instance, {now, -1});
        const Stale s = previous.shown == shown ? previous : Stale{now, shown};
        stale.insert(instance, s);
        bool waiting = false;
        for (const Extension* extension : extensions) {
          if (!extension->listsWhenAsked) continue;
          const auto asked = extension->freshListAskedAt;
          if (!asked || *asked + kSlack < s.since) {
            freshListsWanted_.insert(instance);
            waiting = true;
          } else if (extension->freshListPending && now - *asked + kSlack < kFreshListSeconds) {
            waiting = true;
          }
        }
        if (waiting) {
          held.insert(bundleID);
          continue;
        }
      }
      // Every extension there could see its profile's private windows: it is another profile's.
      why = allSeePrivate ? UnseenWindow::otherProfile : UnseenWindow::privateOrOtherProfile;
    }
    if (!unlistedAny) continue;
    anyUnlisted.insert(bundleID);
    reasons.insert(bundleID, together(reasons.contains(bundleID) ? std::optional(reasons.value(bundleID)) : std::nullopt, why));
    if (unlistedShown) {
      shownUnlisted.insert(bundleID);
      if (isDue) due.insert(bundleID);
    }
  }
  firstShownAt_ = firstShown;
  stale_ = stale;
  relaunch_.removeIf([&](auto entry) { return now - entry.value().lastSeen > kRelaunchMemorySeconds; });

  bool changed = false;
  unseenNow_.clear();
  for (const QString& id : std::as_const(shownUnlisted)) {
    unseenNow_.insert(id, reasons.value(id));
    if (!unlistedSince_.contains(id)) unlistedSince_.insert(id, now);
    if (due.contains(id) || now - unlistedSince_.value(id) + kSlack >= kUnseenWindowRefuseSeconds) {
      changed = changed || !refused_.contains(id);
      refused_.insert(id, reasons.value(id));
    }
  }
  unlistedSince_.removeIf([&](auto entry) { return !shownUnlisted.contains(entry.key()); });
  changed = refused_.removeIf([&](auto entry) {
    return !anyUnlisted.contains(entry.key()) && !held.contains(entry.key());
  }) > 0 || changed;
  for (auto it = refused_.begin(); it != refused_.end(); ++it)
    if (reasons.contains(it.key())) it.value() = reasons.value(it.key());
  return changed;
}

std::optional<UnseenWindow> BrowserWindowCount::refusal(const QString& bundleID, double now) {
  if (const auto refused = refused_.constFind(bundleID); refused != refused_.cend()) return *refused;
  const auto since = unlistedSince_.constFind(bundleID);
  if (since == unlistedSince_.cend() || now - *since + kSlack < kUnseenWindowRefuseSeconds) return std::nullopt;
  const UnseenWindow why = unseenNow_.value(bundleID, UnseenWindow::privateOrOtherProfile);
  refused_.insert(bundleID, why);
  return why;
}

std::optional<UnseenWindow> BrowserWindowCount::unseenNow(const QString& bundleID) const {
  if (const auto refused = refused_.constFind(bundleID); refused != refused_.cend()) return *refused;
  if (const auto now = unseenNow_.constFind(bundleID); now != unseenNow_.cend()) return *now;
  return std::nullopt;
}

std::optional<double> BrowserWindowCount::firstShownAt(qint64 instance) const {
  const auto first = firstShownAt_.constFind(instance);
  return first == firstShownAt_.cend() ? std::nullopt : std::optional<double>(*first);
}

void BrowserWindowCount::forget(const QString& bundleID) {
  unlistedSince_.remove(bundleID);
  unseenNow_.remove(bundleID);
  refused_.remove(bundleID);
}
