#pragma once
// Test double of the browser scripting host: records every source it is given
// and answers from a table; lists scripted processes; and hands out fake
// scripting-bridge browsers whose windows and tabs tests lay out and whose
// events tests can make fail.
#include "platform/BrowserScriptHost.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <mutex>

class FakeBrowserScriptHost : public BrowserScriptHost {
 public:
  // Answers for exact sources; any other source gets the default answer
  // (by default: ran, no result).
  void answer(const QString& source, AppleScriptRun run);
  void setDefaultAnswer(AppleScriptRun run);
  // When set, called for every run (on the executor's thread) instead of the table.
  void setRunHandler(std::function<AppleScriptRun(const QString&)> handler);
  // Every source run so far, in order.
  QStringList scripts() const;

  void setProcesses(std::vector<BrowserProcessInfo> processes);
  void setFrontmostProcessID(std::optional<qint32> processID);
  void setScriptingApplication(qint32 processID, std::shared_ptr<ScriptingApplication> application);
  // The process identifiers a scripting-bridge application was asked for, in order.
  std::vector<qint32> connectedProcesses() const;
  // Consent checks: a status per bundle identifier (default: 0, allowed), or a
  // handler called instead (on the checking thread). Every check is recorded.
  void setConsentStatus(const QString& bundleID, qint32 status);
  void setConsentHandler(std::function<qint32(const QString&, bool)> handler);
  // The consent checks made so far as "bundleID prompt|silent", in order.
  QStringList consentChecks() const;

  AppleScriptRun runAppleScript(const QString& source) override;
  std::vector<BrowserProcessInfo> runningApplications(const QString& bundleID) override;
  std::optional<BrowserProcessInfo> runningApplication(qint32 processID) override;
  std::optional<qint32> frontmostProcessID() override;
  std::shared_ptr<ScriptingApplication> scriptingApplication(qint32 processID) override;
  qint32 determinePermissionToAutomate(const QString& bundleID, bool promptIfNeeded) override;

  // Shorthands for answers.
  static AppleScriptRun textResult(const QString& text);
  static AppleScriptRun failure(int number, const QString& message);

 private:
  mutable std::mutex mutex_;
  QHash<QString, AppleScriptRun> answers_;
  AppleScriptRun defaultAnswer_;
  std::function<AppleScriptRun(const QString&)> runHandler_;
  QStringList scripts_;
  std::vector<BrowserProcessInfo> processes_;
  std::optional<qint32> frontmost_;
  QHash<qint32, std::shared_ptr<ScriptingApplication>> applications_;
  std::vector<qint32> connected_;
  QHash<QString, qint32> consentStatuses_;
  std::function<qint32(const QString&, bool)> consentHandler_;
  QStringList consentChecks_;
};

// A browser process as the scripting bridge sees it. Identifiers are kept with
// their type (a number as qint64, a text as QString); a lookup by identifier
// matches only an identifier of the same type and value, like browsers that
// keep numeric window and tab ids. A lookup that finds nothing gives a
// reference whose every read fails with -1728 (no such object).
class FakeScriptingBrowser : public ScriptingApplication,
                             public std::enable_shared_from_this<FakeScriptingBrowser> {
 public:
  struct Tab {
    QVariant id;
    QString url;
    bool respondsToID = true;
    bool respondsToURL = true;
    bool respondsToSetURL = true;
    int readFailure = 0;   // error code of every read of this tab, 0 for none
    int writeFailure = 0;  // error code of a URL write, 0 for none
  };
  struct Window {
    QVariant id;
    std::vector<Tab> tabs;
    int activeTab = 0;
    bool isObject = true;
    int readFailure = 0;  // error code of every read of this window, 0 for none
    // Overrides of the array-wide reads ("id" and "URL" of all tabs); unset: from `tabs`.
    std::optional<QVariantList> tabIDs;
    std::optional<QVariantList> tabURLs;
  };

  std::vector<Window> windows;
  bool hasWindowList = true;
  int windowCountFailure = 0;

  // Written URLs as "windowID/tabID <- url", in order.
  QStringList writes;
  int timeoutTicks = 0;

  // ScriptingApplication
  void setFailureHandler(ScriptingEventFailureHandler* handler) override { handler_ = handler; }
  void setTimeoutTicks(int ticks) override { timeoutTicks = ticks; }
  bool respondsTo(const QString& selector) const override;
  QVariant value(const QString& key) override;
  std::shared_ptr<ScriptingObject> object(const QString& key) override;
  std::shared_ptr<ScriptingElementArray> elements(const QString& key) override;
  void setValue(const QString& key, const QVariant& value) override;

  // Reports one failed event to the handler, as the bridge does.
  void fail(int code);

 private:
  ScriptingEventFailureHandler* handler_ = nullptr;
};
