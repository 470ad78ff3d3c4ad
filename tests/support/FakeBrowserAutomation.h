#pragma once
// The browsers as the website blocker sees them, in virtual time. Each browser
// is a list of tabs with one active tab; reads, listings and redirects act on
// it the way the real scripts do (a redirect lands only while the tab still
// shows the address it was expected to show). Answers arrive on a later turn
// of the manual clock, or, while `holding`, only when the test releases them.
// Scripted results queued per browser win over the tab model.
#include "platform/Clock.h"
#include "web/BrowserAutomation.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class FakeBrowserAutomation : public BrowserAutomating {
 public:
  enum class Kind { activeTabURL, redirectActiveTab, allTabs, redirectTab };

  // One request as it was made.
  struct Call {
    Kind kind;
    QString bundleID;
    double uptime = 0;    // when it was asked
    QString target;       // redirects
    QString expectedURL;  // redirectActiveTab: the address the tab must still show; redirectTab: the listed address
    BrowserTab tab;       // redirectTab
  };

  struct Browser {
    QList<BrowserTab> tabs;
    int active = 0;
    const BrowserTab* activeTab() const { return active >= 0 && active < tabs.size() ? &tabs[active] : nullptr; }
  };

  explicit FakeBrowserAutomation(Clock& clock) : clock_(clock) {}

  // ---- permissions
  BrowserPermissionSnapshotState snapshot;
  int snapshotRequests = 0;
  int refreshRequests = 0;
  std::function<void()> onRefresh;  // what a permission manager does when asked
  // Browsers whose active-tab reads fail, as an extension that stopped answering does.
  QSet<QString> failingReads;

  // ---- browsers, by table bundle identifier
  QHash<QString, Browser> browsers;
  // Results used, first in first out, before the tab model.
  QHash<QString, QList<BrowserAutomationExecution>> activeReads;
  QHash<QString, QList<BrowserAutomationExecution>> activeRedirects;
  QHash<QString, QList<BrowserTabListing>> listings;
  QHash<QString, QList<BrowserAutomationExecution>> tabRedirects;
  // By browser: a tab window nobody can read is on screen, and the refusal it led to.
  QHash<QString, UnseenWindow> unseenTabWindows;
  QHash<QString, UnseenWindow> unseenWindowRefusals;
  // Browsers that turned their extension off until Developer mode is on.
  QSet<QString> offUntilDeveloperMode;
  bool extensionOffUntilDeveloperMode(const AutomationBrowser& browser) override {
    return offUntilDeveloperMode.contains(browser.bundleID);
  }
  std::optional<UnseenWindow> unseenTabWindow(const AutomationBrowser& browser) override {
    if (auto refused = unseenWindowRefusal(browser)) return refused;
    const auto it = unseenTabWindows.constFind(browser.bundleID);
    return it == unseenTabWindows.cend() ? std::nullopt : std::optional<UnseenWindow>(*it);
  }
  std::optional<UnseenWindow> unseenWindowRefusal(const AutomationBrowser& browser) override {
    const auto it = unseenWindowRefusals.constFind(browser.bundleID);
    return it == unseenWindowRefusals.cend() ? std::nullopt : std::optional<UnseenWindow>(*it);
  }

  // Every tab of a browser in one window; the first is active.
  void setTabs(const QString& bundleID, const QStringList& urls, int active = 0) {
    Browser browser;
    for (int i = 0; i < urls.size(); ++i)
      browser.tabs.append({QStringLiteral("1"), QString::number(i + 1), urls[i], std::nullopt});
    browser.active = active;
    browsers.insert(bundleID, browser);
  }
  QString activeURL(const QString& bundleID) const {
    const auto it = browsers.constFind(bundleID);
    if (it == browsers.cend() || !it->activeTab()) return {};
    return it->activeTab()->url;
  }
  void setActiveURL(const QString& bundleID, const QString& url) {
    Browser& browser = browsers[bundleID];
    if (!browser.activeTab()) {
      browser.tabs = {{QStringLiteral("1"), QStringLiteral("1"), url, std::nullopt}};
      browser.active = 0;
    } else {
      browser.tabs[browser.active].url = url;
    }
  }
  QStringList urls(const QString& bundleID) const {
    QStringList out;
    for (const BrowserTab& tab : browsers.value(bundleID).tabs) out << tab.url;
    return out;
  }

  // ---- what was asked
  QList<Call> calls;
  QList<Call> callsOf(Kind kind) const {
    QList<Call> out;
    for (const Call& call : calls)
      if (call.kind == kind) out << call;
    return out;
  }
  int count(Kind kind) const { return int(callsOf(kind).size()); }
  QList<double> times(Kind kind) const {
    QList<double> out;
    for (const Call& call : callsOf(kind)) out << call.uptime;
    return out;
  }

  // ---- holding answers back
  bool holding = false;
  int heldCount() const { return int(held_.size()); }
  // Answers the oldest held request (from the model as it is now) on the next turn.
  void releaseNext() {
    if (held_.empty()) return;
    auto answer = std::move(held_.front());
    held_.pop_front();
    clock_.post(std::move(answer));
  }
  void releaseAll() {
    while (!held_.empty()) releaseNext();
  }

  // ---- BrowserAutomating
  BrowserPermissionSnapshotState sessionPermissionSnapshot() override {
    ++snapshotRequests;
    return snapshot;
  }
  void requestPermissionSnapshotRefresh() override {
    ++refreshRequests;
    if (onRefresh) onRefresh();
  }

  void activeTabURL(const AutomationBrowser& browser, BrowserExecutionHandler done) override {
    record({Kind::activeTabURL, browser.bundleID, clock_.uptime(), {}, {}, {}});
    enqueue([this, id = browser.bundleID, done = std::move(done)] {
      if (auto scripted = take(activeReads, id)) return done(*scripted);
      if (failingReads.contains(id)) return done(BrowserAutomationExecution::failure(QStringLiteral("No answer")));
      const auto it = browsers.constFind(id);
      if (it == browsers.cend() || !it->activeTab()) return done(BrowserAutomationExecution{});
      done(BrowserAutomationExecution::withOutput(it->activeTab()->url));
    });
  }

  void redirectActiveTab(const AutomationBrowser& browser, const QString& target, const QString& expectedCurrentURL,
                         BrowserExecutionHandler done) override {
    record({Kind::redirectActiveTab, browser.bundleID, clock_.uptime(), target, expectedCurrentURL, {}});
    enqueue([this, id = browser.bundleID, target, expectedCurrentURL, done = std::move(done)] {
      if (auto scripted = take(activeRedirects, id)) return done(*scripted);
      auto it = browsers.find(id);
      if (it == browsers.end() || !it->activeTab() || it->activeTab()->url != expectedCurrentURL)
        return done(BrowserAutomationExecution::withOutput(kSkippedOutput));
      it->tabs[it->active].url = target;
      done(BrowserAutomationExecution::withOutput(kRedirectedOutput));
    });
  }

  void allTabs(const AutomationBrowser& browser, BrowserListingHandler done) override {
    record({Kind::allTabs, browser.bundleID, clock_.uptime(), {}, {}, {}});
    enqueue([this, id = browser.bundleID, done = std::move(done)] {
      if (auto scripted = take(listings, id)) return done(*scripted);
      done(BrowserTabListing{browsers.value(id).tabs, std::nullopt});
    });
  }

  void redirectTab(const BrowserTab& tab, const AutomationBrowser& browser, const QString& target,
                   BrowserExecutionHandler done) override {
    record({Kind::redirectTab, browser.bundleID, clock_.uptime(), target, tab.url, tab});
    enqueue([this, id = browser.bundleID, tab, target, done = std::move(done)] {
      if (auto scripted = take(tabRedirects, id)) return done(*scripted);
      auto it = browsers.find(id);
      if (it != browsers.end()) {
        for (BrowserTab& shown : it->tabs) {
          if (shown.windowID != tab.windowID || shown.tabID != tab.tabID) continue;
          if (shown.url != tab.url) break;
          shown.url = target;
          return done(BrowserAutomationExecution::withOutput(kRedirectedOutput));
        }
      }
      done(BrowserAutomationExecution::withOutput(kSkippedOutput));
    });
  }

 private:
  template <class T>
  static std::optional<T> take(QHash<QString, QList<T>>& queue, const QString& id) {
    auto it = queue.find(id);
    if (it == queue.end() || it->isEmpty()) return std::nullopt;
    return it->takeFirst();
  }
  void record(Call call) { calls.append(std::move(call)); }
  void enqueue(std::function<void()> answer) {
    if (holding)
      held_.push_back(std::move(answer));
    else
      clock_.post(std::move(answer));
  }

  Clock& clock_;
  std::deque<std::function<void()>> held_;
};
