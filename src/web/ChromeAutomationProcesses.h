#pragma once
// Chromium-family browsers that run as several processes of one bundle
// identifier: deciding whether to script the browser by name or process by
// process, and the four tab operations against one process through the
// scripting bridge.
#include "platform/BrowserScriptHost.h"
#include "web/BrowserAutomation.h"

#include <QSet>
#include <optional>
#include <vector>

struct ChromiumProcessTargeting {
  ChromiumProcessTargeting() = delete;

  struct Instance {
    qint32 processID = 0;
    bool isRegular = false;
  };

  struct Plan {
    enum class Kind { applicationScript, processes };
    Kind kind = Kind::applicationScript;
    std::vector<qint32> processIDs;  // in scripting order; only for `processes`

    static Plan applicationScript() { return {}; }
    static Plan processes(std::vector<qint32> ids) { return {Kind::processes, std::move(ids)}; }
    bool operator==(const Plan&) const = default;
  };

  static Plan plan(const std::vector<Instance>& instances, std::optional<qint32> frontmostProcessID);
  // The plan for the processes running now (main thread).
  static Plan currentPlan(BrowserScriptHost& host, const QString& bundleID);
};

struct ChromiumProcessAutomation {
  ChromiumProcessAutomation() = delete;

  // Keeps the first failed event reported by a scripting-bridge application
  // since it was last cleared. One trap per operation, never shared.
  class ErrorTrap : public ScriptingEventFailureHandler {
   public:
    struct Error {
      int code = 0;
      QString description;
    };
    void eventDidFail(int code, const QString& description) override;
    const std::optional<Error>& error() const { return error_; }
    void clear() { error_.reset(); }

   private:
    std::optional<Error> error_;
  };

  // No such object; invalid index: the window or tab is gone.
  static const QSet<int>& goneErrorCodes();
  static constexpr int replyTimeoutTicks = 60;
  static QString noBrowserProcessMessage(qint32 processID);
  static inline const QString noWindowListMessage = QStringLiteral("No window list");

  // Each blocks until its events are answered or time out; called only on the script executor.
  static BrowserAutomationExecution activeTabURL(BrowserScriptHost& host, qint32 processID, const QString& bundleID);
  static BrowserAutomationExecution redirectActiveTab(BrowserScriptHost& host, qint32 processID,
                                                      const QString& bundleID, const QString& target,
                                                      const QString& expectedCurrentURL);
  static BrowserAutomationExecution redirectTab(BrowserScriptHost& host, const BrowserTab& tab, qint32 processID,
                                                const QString& bundleID, const QString& target);
  static BrowserTabListing allTabs(BrowserScriptHost& host, qint32 processID, const QString& bundleID);

  // The tabs of every listing that worked, in order; the first listing when all failed.
  static BrowserTabListing merge(const QList<BrowserTabListing>& listings);
};
