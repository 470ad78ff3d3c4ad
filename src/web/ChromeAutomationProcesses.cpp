/*
 * Decides from the running instances of a bundle identifier whether one application script is
 * enough or the processes must be scripted one by one, then reads, lists or redirects tabs inside
 * a single process. The four tab operations put an error trap and a connection on the stack, walk
 * from windows to tabs, and consult the trap, because failed events are reported there and not
 * through return values. Redirecting the active tab first reads its window and tab ids, then hands
 * over to the redirect by ids. Listings from several processes are combined at the end.
 */
#include "web/ChromeAutomationProcesses.h"

#include <algorithm>

using Plan = ChromiumProcessTargeting::Plan;
using ErrorTrap = ChromiumProcessAutomation::ErrorTrap;

// ------------------------------------------------------------------ planning

Plan ChromiumProcessTargeting::plan(const std::vector<Instance>& instances, std::optional<qint32> frontmostProcessID) {
  if (instances.empty()) return Plan::applicationScript();
  if (instances.size() == 1 && instances.front().isRegular) return Plan::applicationScript();
  std::vector<qint32> ids;
  // Only regular instances are scripted, but the others still count above: one regular and one
  // non-regular instance give a process plan with a single id. When none is regular, the plan has
  // an empty list.
  for (const Instance& instance : instances)
    if (instance.isRegular) ids.push_back(instance.processID);
  // The frontmost process comes first and the rest follow by ascending id: 30, 10, 20 with 20 in
  // front becomes 20, 10, 30. Without a frontmost id, or with one that is not listed, the order is
  // purely ascending.
  std::stable_sort(ids.begin(), ids.end(), [&](qint32 a, qint32 b) {
    const bool aFront = frontmostProcessID && a == *frontmostProcessID;
    const bool bFront = frontmostProcessID && b == *frontmostProcessID;
    if (aFront != bFront) return aFront;
    return a < b;
  });
  return Plan::processes(std::move(ids));
}

Plan ChromiumProcessTargeting::currentPlan(BrowserScriptHost& host, const QString& bundleID) {
  std::vector<Instance> instances;
  // Terminated processes are dropped before counting, so one that has just quit does not turn a
  // single running browser into a process plan.
  for (const BrowserProcessInfo& process : host.runningApplications(bundleID))
    if (!process.isTerminated) instances.push_back({process.processID, process.isRegular});
  return plan(instances, host.frontmostProcessID());
}

// ------------------------------------------------------------------ scripting one process

void ErrorTrap::eventDidFail(int code, const QString& description) {
  // Later failures are ignored until clear(), so the error returned is the one that came first.
  // URLs are redacted here, before the description can reach a result or a listing.
  if (!error_) error_ = Error{code, BrowserAutomationDiagnostics::redactURLs(description)};
}

const QSet<int>& ChromiumProcessAutomation::goneErrorCodes() {
  static const QSet<int> codes{-1728, -1719};
  return codes;
}

QString ChromiumProcessAutomation::noBrowserProcessMessage(qint32 processID) {
  return QStringLiteral("No browser process ") + QString::number(processID);
}

namespace {

constexpr int kAutomationRefused = -1743;
constexpr int kAutomationNeedsConsent = -1744;

// A scripting-bridge application for one process, reporting to one trap for as long as it is held.
class Connection {
 public:
  Connection(BrowserScriptHost& host, qint32 processID, const QString& bundleID, ErrorTrap& trap) {
    // Time may pass between planning and running, and the system can reuse a process id. The id
    // must still belong to a live process of the same bundle; otherwise the connection stays empty
    // and tests false.
    const auto process = host.runningApplication(processID);
    if (!process || process->isTerminated || process->bundleID.isEmpty() || process->bundleID != bundleID) return;
    application_ = host.scriptingApplication(processID);
    if (!application_) return;
    // The application gets a plain pointer to the trap, so callers declare the trap before the
    // connection, which makes it outlive the connection.
    application_->setFailureHandler(&trap);
    application_->setTimeoutTicks(ChromiumProcessAutomation::replyTimeoutTicks);
  }
  ~Connection() {
    // The application is shared and may live on elsewhere; detaching keeps it from reporting to a
    // trap that no longer exists.
    if (application_) application_->setFailureHandler(nullptr);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ScriptingApplication* operator->() const { return application_.get(); }
  explicit operator bool() const { return application_ != nullptr; }

 private:
  std::shared_ptr<ScriptingApplication> application_;
};

// Properties are read only where the object answers to their name.
std::shared_ptr<ScriptingObject> readObject(ScriptingObject* object, const QString& key) {
  // A null object gives a null result, so callers can chain these reads and check once at the end.
  return object && object->respondsTo(key) ? object->object(key) : nullptr;
}

std::shared_ptr<ScriptingElementArray> readElements(ScriptingObject* object, const QString& key) {
  return object && object->respondsTo(key) ? object->elements(key) : nullptr;
}

QVariant readValue(ScriptingObject* object, const QString& key) {
  return object && object->respondsTo(key) ? object->value(key) : QVariant();
}

std::optional<QString> asText(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return value.toString();
  return std::nullopt;
}

bool isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// A number gives its decimal text, a non-empty text stays as it is, anything else is absent.
std::optional<QString> identifierText(const QVariant& value) {
  if (isNumber(value)) {
    // A whole double loses its fraction, so 12.0 gives "12", the same text as the integer 12, and
    // can later be parsed back by decimalInteger.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
      const double d = value.toDouble();
      if (d == double(qint64(d))) return QString::number(qint64(d));
      return QString::number(d);
    }
    return value.toString();
  }
  if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) return value.toString();
  return std::nullopt;
}

// A decimal integer with an optional leading sign, ASCII digits only.
std::optional<qint64> decimalInteger(const QString& text) {
  QStringView digits(text);
  if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-')))
    digits = digits.mid(1);
  if (digits.isEmpty()) return std::nullopt;
  for (const QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  // The digits can still exceed 64 bits: 9223372036854775808 fails here and counts as no integer.
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

QVariant specifier(const QString& identifier, bool numberMode) {
  if (numberMode)
    if (const auto number = decimalInteger(identifier)) return QVariant::fromValue<qint64>(*number);
  return identifier;
}

BrowserAutomationExecution trapFailure(const ErrorTrap::Error& error) {
  return BrowserAutomationExecution::failure(error.description, error.code);
}

BrowserAutomationExecution skipped() { return BrowserAutomationExecution::withOutput(kSkippedOutput); }

}  // namespace

BrowserAutomationExecution ChromiumProcessAutomation::activeTabURL(BrowserScriptHost& host, qint32 processID,
                                                                   const QString& bundleID) {
  ErrorTrap trap;
  Connection app(host, processID, bundleID, trap);
  if (!app) return BrowserAutomationExecution::failure(noBrowserProcessMessage(processID));
  const auto windows = readElements(app.operator->(), QStringLiteral("windows"));
  if (!windows) {
    if (trap.error()) return trapFailure(*trap.error());
    return BrowserAutomationExecution::failure(noWindowListMessage);
  }
  const int count = windows->count();
  // Checked before the count is used, so that a failed request is not taken for a browser without
  // windows.
  if (trap.error()) return trapFailure(*trap.error());
  if (count <= 0) return {};
  const auto window = windows->at(0);
  const auto tab = readObject(window.get(), QStringLiteral("activeTab"));
  const auto url = asText(readValue(tab.get(), QStringLiteral("URL")));
  if (trap.error()) return trapFailure(*trap.error());
  BrowserAutomationExecution execution;
  execution.output = url;
  return execution;
}

BrowserAutomationExecution ChromiumProcessAutomation::redirectActiveTab(BrowserScriptHost& host, qint32 processID,
                                                                        const QString& bundleID, const QString& target,
                                                                        const QString& expectedCurrentURL) {
  // These outlive the block below, whose trap and connection are gone before redirectTab sets up
  // its own. Passing ids instead of "the active tab" means that a tab switch in between cannot
  // move the redirect to another tab.
  std::optional<QString> windowID, tabID;
  {
    ErrorTrap trap;
    Connection app(host, processID, bundleID, trap);
    if (!app) return BrowserAutomationExecution::failure(noBrowserProcessMessage(processID));
    const auto windows = readElements(app.operator->(), QStringLiteral("windows"));
    if (!windows) {
      if (trap.error()) return trapFailure(*trap.error());
      return BrowserAutomationExecution::failure(noWindowListMessage);
    }
    const int count = windows->count();
    if (trap.error()) return trapFailure(*trap.error());
    const auto window = count > 0 ? windows->at(0) : nullptr;
    if (!window) return skipped();
    windowID = identifierText(readValue(window.get(), QStringLiteral("id")));
    const auto tab = readObject(window.get(), QStringLiteral("activeTab"));
    tabID = identifierText(readValue(tab.get(), QStringLiteral("id")));
    if (trap.error()) return goneErrorCodes().contains(trap.error()->code) ? skipped() : trapFailure(*trap.error());
  }
  if (!windowID || !tabID) return skipped();
  // The listed-tab redirect re-checks that the tab still shows the expected URL.
  return redirectTab(host, BrowserTab{*windowID, *tabID, expectedCurrentURL, processID}, processID, bundleID, target);
}

BrowserAutomationExecution ChromiumProcessAutomation::redirectTab(BrowserScriptHost& host, const BrowserTab& tab,
                                                                  qint32 processID, const QString& bundleID,
                                                                  const QString& target) {
  ErrorTrap trap;
  Connection app(host, processID, bundleID, trap);
  if (!app) return BrowserAutomationExecution::failure(noBrowserProcessMessage(processID));
  const auto windows = readElements(app.operator->(), QStringLiteral("windows"));
  if (!windows) return skipped();

  // Browsers differ in whether they find numeric ids by text or by number: try both.
  std::vector<bool> numberModes{false};
  // Ids "12" and "7" are tried as text, then as numbers; if either is not an integer, only the
  // text attempt is made.
  if (decimalInteger(tab.windowID) && decimalInteger(tab.tabID)) numberModes.push_back(true);

  for (const bool numberMode : numberModes) {
    // An error left by the text attempt would otherwise be taken for a failure of the number
    // attempt.
    trap.clear();
    const auto window = windows->objectWithID(specifier(tab.windowID, numberMode));
    if (!window) continue;
    const auto tabs = readElements(window.get(), QStringLiteral("tabs"));
    if (!tabs) continue;
    const auto found = tabs->objectWithID(specifier(tab.tabID, numberMode));
    if (!found) continue;
    const auto url = asText(readValue(found.get(), QStringLiteral("URL")));
    if (trap.error()) {
      if (goneErrorCodes().contains(trap.error()->code)) continue;
      return trapFailure(*trap.error());
    }
    // The comparison is exact: a tab that has moved on to any other address is left alone.
    if (!url || *url != tab.url) return skipped();
    // The setter is asked for by its own name, since answering to "URL" shows only that the
    // property can be read.
    if (!found->respondsTo(QStringLiteral("setURL:"))) return skipped();
    found->setValue(QStringLiteral("URL"), target);
    // Setting the value returns nothing, so the trap is the only sign that it failed. No second id
    // form is tried after a write.
    if (trap.error()) return goneErrorCodes().contains(trap.error()->code) ? skipped() : trapFailure(*trap.error());
    return BrowserAutomationExecution::withOutput(kRedirectedOutput);
  }
  return skipped();
}

BrowserTabListing ChromiumProcessAutomation::allTabs(BrowserScriptHost& host, qint32 processID,
                                                     const QString& bundleID) {
  ErrorTrap trap;
  Connection app(host, processID, bundleID, trap);
  const auto windows = app ? readElements(app.operator->(), QStringLiteral("windows")) : nullptr;
  if (!windows) return {{}, noBrowserProcessMessage(processID)};
  const int count = windows->count();
  if (trap.error()) return {{}, trap.error()->description};

  QList<BrowserTab> tabs;
  for (int index = 0; index < count; ++index) {
    // Starting each window with an empty trap confines an ordinary failure to that window.
    trap.clear();
    const auto window = windows->at(index);
    if (!window) continue;
    const auto windowID = identifierText(readValue(window.get(), QStringLiteral("id")));
    QVariantList ids, urls;
    if (!trap.error()) {
      const auto windowTabs = readElements(window.get(), QStringLiteral("tabs"));
      const int tabCount = windowTabs ? windowTabs->count() : 0;
      if (tabCount > 0) {
        const auto first = windowTabs->at(0);
        // The first tab stands in for the rest when checking that a property exists; its values
        // are then fetched for the whole array in one call.
        if (first && first->respondsTo(QStringLiteral("id")))
          ids = windowTabs->valuesOf(QStringLiteral("id")).toList();
        if (!trap.error() && first && first->respondsTo(QStringLiteral("URL")))
          urls = windowTabs->valuesOf(QStringLiteral("URL")).toList();
      }
    }
    if (trap.error()) {
      const int code = trap.error()->code;
      // A refusal holds for the whole browser: report it rather than a partial listing.
      if (code == kAutomationRefused || code == kAutomationNeedsConsent) return {{}, trap.error()->description};
      // The window is left out entirely, even if its ids were read before the URLs failed.
      continue;
    }
    if (!windowID) continue;
    // Ids and URLs are matched by position. They come from two separate reads and may differ in
    // length: three ids and two URLs give two pairs.
    const qsizetype pairs = std::min(ids.size(), urls.size());
    for (qsizetype k = 0; k < pairs; ++k) {
      const auto tabID = identifierText(ids.at(k));
      const auto url = asText(urls.at(k));
      if (!tabID || !url || url->isEmpty()) continue;
      tabs.append(BrowserTab{*windowID, *tabID, *url, processID});
    }
  }
  return {tabs, std::nullopt};
}

BrowserTabListing ChromiumProcessAutomation::merge(const QList<BrowserTabListing>& listings) {
  if (listings.isEmpty()) return {};
  BrowserTabListing merged;
  bool anySucceeded = false;
  for (const BrowserTabListing& listing : listings) {
    if (listing.errorMessage) continue;
    anySucceeded = true;
    merged.tabs.append(listing.tabs);
  }
  // A listing that worked but holds no tabs still counts as success, so one failed and one empty
  // listing merge into an empty result without an error message.
  return anySucceeded ? merged : listings.first();
}
