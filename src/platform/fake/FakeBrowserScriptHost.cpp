/*
 * Answers scripting calls from in-memory tables and serves a browser object tree made of
 * lightweight references. The host half guards its tables with one mutex, and copies a handler out
 * before calling it, so handlers run unlocked. In the object half, a caller walks from the browser
 * to its window array, a window, a tab array and a tab; each step holds the shared browser plus
 * indexes and looks the data up again on use. Failures go through the browser's fail(), which
 * notifies the registered handler, while the call itself returns an empty value, null or zero.
 */
#include "platform/fake/FakeBrowserScriptHost.h"

// ------------------------------------------------------------------ host

void FakeBrowserScriptHost::answer(const QString& source, AppleScriptRun run) {
  std::lock_guard lock(mutex_);
  answers_.insert(source, std::move(run));
}

void FakeBrowserScriptHost::setDefaultAnswer(AppleScriptRun run) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = std::move(run);
}

void FakeBrowserScriptHost::setRunHandler(std::function<AppleScriptRun(const QString&)> handler) {
  std::lock_guard lock(mutex_);
  runHandler_ = std::move(handler);
}

QStringList FakeBrowserScriptHost::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

void FakeBrowserScriptHost::setProcesses(std::vector<BrowserProcessInfo> processes) {
  std::lock_guard lock(mutex_);
  processes_ = std::move(processes);
}

void FakeBrowserScriptHost::setFrontmostProcessID(std::optional<qint32> processID) {
  std::lock_guard lock(mutex_);
  frontmost_ = processID;
}

// A process registered here need not appear in the process list; the two tables are independent,
// so a connection can be offered for an unlisted process or withheld from a listed one.
void FakeBrowserScriptHost::setScriptingApplication(qint32 processID, std::shared_ptr<ScriptingApplication> application) {
  std::lock_guard lock(mutex_);
  applications_.insert(processID, std::move(application));
}

std::vector<qint32> FakeBrowserScriptHost::connectedProcesses() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

AppleScriptRun FakeBrowserScriptHost::runAppleScript(const QString& source) {
  std::function<AppleScriptRun(const QString&)> handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so scripts() already shows a source whose handler is still
    // blocking.
    scripts_.append(source);
    handler = runHandler_;
    // The table is read while the lock is still held; an exact match wins over the default answer,
    // and returning here leaves only the handler case to run unlocked.
    if (!handler) return answers_.value(source, defaultAnswer_);
  }
  // Outside the lock: a handler may block until the test releases it.
  return handler(source);
}

std::vector<BrowserProcessInfo> FakeBrowserScriptHost::runningApplications(const QString& bundleID) {
  std::lock_guard lock(mutex_);
  std::vector<BrowserProcessInfo> matching;
  for (const auto& process : processes_)
    if (process.bundleID == bundleID) matching.push_back(process);
  return matching;
}

std::optional<BrowserProcessInfo> FakeBrowserScriptHost::runningApplication(qint32 processID) {
  std::lock_guard lock(mutex_);
  for (const auto& process : processes_)
    if (process.processID == processID) return process;
  return std::nullopt;
}

std::optional<qint32> FakeBrowserScriptHost::frontmostProcessID() {
  std::lock_guard lock(mutex_);
  return frontmost_;
}

std::shared_ptr<ScriptingApplication> FakeBrowserScriptHost::scriptingApplication(qint32 processID) {
  std::lock_guard lock(mutex_);
  // The request is recorded even when no application is registered for the process, in which case
  // the caller gets a null pointer.
  connected_.push_back(processID);
  return applications_.value(processID);
}

AppleScriptRun FakeBrowserScriptHost::textResult(const QString& text) {
  AppleScriptRun run;
  run.hasResult = true;
  run.resultText = text;
  return run;
}

AppleScriptRun FakeBrowserScriptHost::failure(int number, const QString& message) {
  AppleScriptRun run;
  run.errorInfo = QVariantMap{{AppleScriptErrorKeys::kNumber, number}, {AppleScriptErrorKeys::kMessage, message}};
  return run;
}

// ------------------------------------------------------------------ scripting objects

namespace {

constexpr int kNoSuchObject = -1728;

using Browser = FakeScriptingBrowser;

// Text matches only text, so "5" and the number 5 differ, while integers of different widths, such
// as int 5 and qint64 5, match. An identifier that doesn't convert to a number, such as an unset
// one, matches nothing, not even another unset one.
bool sameIdentifier(const QVariant& a, const QVariant& b) {
  if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
    return a.typeId() == b.typeId() && a.toString() == b.toString();
  bool okA = false, okB = false;
  const qint64 x = a.toLongLong(&okA), y = b.toLongLong(&okB);
  return okA && okB && x == y;
}

// A reference to something that is gone: every event fails with -1728.
class GoneReference : public ScriptingObject {
 public:
  explicit GoneReference(std::shared_ptr<Browser> browser) : browser_(std::move(browser)) {}
  // Claims every selector so that a caller which checks before reading still goes on to send the
  // event, and so meets the failure.
  bool respondsTo(const QString&) const override { return true; }
  QVariant value(const QString&) override { return fail(), QVariant(); }
  std::shared_ptr<ScriptingObject> object(const QString&) override { return fail(), nullptr; }
  std::shared_ptr<ScriptingElementArray> elements(const QString&) override { return fail(), nullptr; }
  void setValue(const QString&, const QVariant&) override { fail(); }

 private:
  void fail() { browser_->fail(kNoSuchObject); }
  std::shared_ptr<Browser> browser_;
};

// Points at a tab by position, not by identifier. If a test removes tab 0, a reference to tab 1
// then reads what used to be tab 2, or fails with -1728 if there is none.
class TabReference : public ScriptingObject {
 public:
  TabReference(std::shared_ptr<Browser> browser, size_t window, size_t tab)
      : browser_(std::move(browser)), window_(window), tab_(tab) {}
  bool respondsTo(const QString& selector) const override {
    const Browser::Tab* t = tab();
    // A vanished tab claims every selector, as GoneReference does, so the error surfaces on the
    // read or write and not on this check.
    if (!t) return true;
    if (selector == "id") return t->respondsToID;
    if (selector == "URL") return t->respondsToURL;
    if (selector == "setURL:") return t->respondsToSetURL;
    return false;
  }
  QVariant value(const QString& key) override {
    Browser::Tab* t = readable();
    if (!t) return {};
    if (key == "id") return t->id;
    if (key == "URL") return t->url;
    // An unknown key gives an unset value without reporting a failure, provided the tab itself is
    // readable.
    return {};
  }
  std::shared_ptr<ScriptingObject> object(const QString&) override { return nullptr; }
  std::shared_ptr<ScriptingElementArray> elements(const QString&) override { return nullptr; }
  void setValue(const QString& key, const QVariant& value) override {
    Browser::Tab* t = tab();
    if (!t) return browser_->fail(kNoSuchObject);
    // Checked before the key, so a scripted write failure hits a write to any key. Read failures
    // are not consulted, which lets a test make a tab unreadable yet writable.
    if (t->writeFailure) return browser_->fail(t->writeFailure);
    if (key != "URL") return;
    t->url = value.toString();
    // Logged only after the URL has changed, so failed writes leave no entry. Window 7 and tab 3
    // give "7/3 <- " followed by the URL.
    browser_->writes.append(browser_->windows[window_].id.toString() + "/" + t->id.toString() + " <- " + t->url);
  }

 private:
  // Both indexes are checked on each use because tests may edit the window and tab vectors between
  // calls. The returned pointer is good only until the next such edit, so it is never stored.
  Browser::Tab* tab() const {
    if (window_ >= browser_->windows.size() || tab_ >= browser_->windows[window_].tabs.size()) return nullptr;
    return &browser_->windows[window_].tabs[tab_];
  }
  Browser::Tab* readable() {
    Browser::Tab* t = tab();
    if (!t) return browser_->fail(kNoSuchObject), nullptr;
    // The window's failure code takes precedence: with -1 on the window and -2 on the tab, the
    // handler hears -1, and one event is reported, not two.
    const int code = browser_->windows[window_].readFailure ? browser_->windows[window_].readFailure : t->readFailure;
    if (code) return browser_->fail(code), nullptr;
    return t;
  }
  std::shared_ptr<Browser> browser_;
  size_t window_, tab_;
};

class TabArray : public ScriptingElementArray {
 public:
  TabArray(std::shared_ptr<Browser> browser, size_t window) : browser_(std::move(browser)), window_(window) {}
  int count() override { return int(window().tabs.size()); }
  std::shared_ptr<ScriptingObject> at(int index) override {
    // A bad index gives null and reports nothing, unlike an unknown identifier, which gives a
    // reference that fails when used.
    if (index < 0 || size_t(index) >= window().tabs.size()) return nullptr;
    return std::make_shared<TabReference>(browser_, window_, size_t(index));
  }
  std::shared_ptr<ScriptingObject> objectWithID(const QVariant& identifier) override {
    const auto& tabs = window().tabs;
    for (size_t i = 0; i < tabs.size(); ++i)
      if (sameIdentifier(tabs[i].id, identifier)) return std::make_shared<TabReference>(browser_, window_, i);
    return std::make_shared<GoneReference>(browser_);
  }
  // Models one event that reads a property of all tabs. The order matters: a window failure beats
  // everything, then an override is returned as it stands, even if its length differs from the tab
  // count or a tab is set to fail.
  QVariant valuesOf(const QString& key) override {
    Browser::Window& w = window();
    if (w.readFailure) return browser_->fail(w.readFailure), QVariant();
    if (key == "id" && w.tabIDs) return *w.tabIDs;
    if (key == "URL" && w.tabURLs) return *w.tabURLs;
    QVariantList values;
    for (const auto& tab : w.tabs) {
      // One failing tab fails the whole read, and values already gathered are dropped, so callers
      // never see a partial list.
      if (tab.readFailure) return browser_->fail(tab.readFailure), QVariant();
      values.append(key == "id" ? tab.id : QVariant(tab.url));
    }
    return values;
  }

 private:
  // Indexes without a bounds check, so the window must still be in the browser's list whenever a
  // held TabArray is used.
  Browser::Window& window() { return browser_->windows[window_]; }
  std::shared_ptr<Browser> browser_;
  size_t window_;
};

class WindowReference : public ScriptingObject {
 public:
  WindowReference(std::shared_ptr<Browser> browser, size_t window) : browser_(std::move(browser)), window_(window) {}
  bool respondsTo(const QString& selector) const override {
    return selector == "id" || selector == "activeTab" || selector == "tabs";
  }
  QVariant value(const QString& key) override {
    // Readability is tested before the key, so a failing window reports its error even for a key
    // it doesn't know.
    if (!readable()) return {};
    return key == "id" ? browser_->windows[window_].id : QVariant();
  }
  std::shared_ptr<ScriptingObject> object(const QString& key) override {
    if (!readable() || key != "activeTab") return nullptr;
    // The index is passed on unchecked. With two tabs and activeTab 5, or -1, which becomes a huge
    // size_t, the caller gets a reference whose reads fail with -1728.
    return std::make_shared<TabReference>(browser_, window_, size_t(browser_->windows[window_].activeTab));
  }
  std::shared_ptr<ScriptingElementArray> elements(const QString& key) override {
    if (!readable() || key != "tabs") return nullptr;
    return std::make_shared<TabArray>(browser_, window_);
  }
  void setValue(const QString&, const QVariant&) override {}

 private:
  bool readable() {
    if (window_ >= browser_->windows.size()) return browser_->fail(kNoSuchObject), false;
    if (const int code = browser_->windows[window_].readFailure) return browser_->fail(code), false;
    return true;
  }
  std::shared_ptr<Browser> browser_;
  size_t window_;
};

class WindowArray : public ScriptingElementArray {
 public:
  explicit WindowArray(std::shared_ptr<Browser> browser) : browser_(std::move(browser)) {}
  int count() override {
    // The zero alone looks like a browser with no windows; the caller can tell the two apart only
    // through the failure handler.
    if (browser_->windowCountFailure) return browser_->fail(browser_->windowCountFailure), 0;
    return int(browser_->windows.size());
  }
  std::shared_ptr<ScriptingObject> at(int index) override {
    // An entry with isObject off still counts in count() but comes back as null here, so callers
    // meet a gap in the list. objectWithID() ignores that flag.
    if (index < 0 || size_t(index) >= browser_->windows.size() || !browser_->windows[size_t(index)].isObject)
      return nullptr;
    return std::make_shared<WindowReference>(browser_, size_t(index));
  }
  std::shared_ptr<ScriptingObject> objectWithID(const QVariant& identifier) override {
    for (size_t i = 0; i < browser_->windows.size(); ++i)
      if (sameIdentifier(browser_->windows[i].id, identifier)) return std::make_shared<WindowReference>(browser_, i);
    return std::make_shared<GoneReference>(browser_);
  }
  QVariant valuesOf(const QString&) override { return {}; }

 private:
  std::shared_ptr<Browser> browser_;
};

}  // namespace

bool FakeScriptingBrowser::respondsTo(const QString& selector) const { return selector == "windows" && hasWindowList; }

QVariant FakeScriptingBrowser::value(const QString&) { return {}; }

std::shared_ptr<ScriptingObject> FakeScriptingBrowser::object(const QString&) { return nullptr; }

std::shared_ptr<ScriptingElementArray> FakeScriptingBrowser::elements(const QString& key) {
  if (key != "windows" || !hasWindowList) return nullptr;
  // Each reference shares ownership of the browser, so it stays alive while any is held. This
  // requires the browser itself to be owned by a shared_ptr; otherwise shared_from_this() throws.
  return std::make_shared<WindowArray>(shared_from_this());
}

void FakeScriptingBrowser::setValue(const QString&, const QVariant&) {}

void FakeScriptingBrowser::fail(int code) {
  // Without a handler the failure is silent, and callers see only the empty result.
  if (handler_) handler_->eventDidFail(code, QStringLiteral("Apple event failed (%1)").arg(code));
}

void FakeBrowserScriptHost::setConsentStatus(const QString& bundleID, qint32 status) {
  std::lock_guard lock(mutex_);
  consentStatuses_.insert(bundleID, status);
}

void FakeBrowserScriptHost::setConsentHandler(std::function<qint32(const QString&, bool)> handler) {
  std::lock_guard lock(mutex_);
  consentHandler_ = std::move(handler);
}

QStringList FakeBrowserScriptHost::consentChecks() const {
  std::lock_guard lock(mutex_);
  return consentChecks_;
}

qint32 FakeBrowserScriptHost::determinePermissionToAutomate(const QString& bundleID, bool promptIfNeeded) {
  std::function<qint32(const QString&, bool)> handler;
  qint32 status = 0;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler is called, so a check that blocks in the handler is already
    // visible in consentChecks().
    consentChecks_.append(bundleID + (promptIfNeeded ? QStringLiteral(" prompt") : QStringLiteral(" silent")));
    handler = consentHandler_;
    status = consentStatuses_.value(bundleID, 0);
  }
  // Called after the lock is released, so the handler may block or call back into this host; the
  // mutex is not recursive. A handler overrides any status set for the bundle.
  return handler ? handler(bundleID, promptIfNeeded) : status;
}
