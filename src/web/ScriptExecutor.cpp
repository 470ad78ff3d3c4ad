/*
 * Runs browser scripting jobs one at a time on a single worker thread and hands each result back
 * to the thread that owns the executor. A call such as execute wraps its work with perform, which
 * enqueues it; the worker runs it against the host, and deliver posts the result to the owner's
 * event loop. Log throttling is worker-side state, so it needs no lock as long as runSource stays
 * on that thread.
 */
#include "web/ScriptExecutor.h"

#include "platform/DebugLog.h"
#include "web/ChromeAutomationProcesses.h"

#include <QCoreApplication>
#include <QRunnable>

BrowserAppleScriptExecutor::BrowserAppleScriptExecutor(BrowserScriptHost& host, Clock& clock, LogSink log,
                                                       QObject* parent)
    : QObject(parent), host_(host), clock_(clock), log_(std::move(log)) {
  if (!log_)
    log_ = [](const QString& line) { DebugLog::print(DebugLog::kWebsiteBlocker, "BrowserAutomation", line); };
  // One thread, kept for the life of the executor: jobs run strictly one after another, in order.
  queue_.setMaxThreadCount(1);
  queue_.setExpiryTimeout(-1);
}

BrowserAppleScriptExecutor::~BrowserAppleScriptExecutor() {
  // Jobs not yet started are discarded first, so the wait covers just the one already running.
  // That job uses this object and its host, so the wait must end before the members are destroyed.
  queue_.clear();
  queue_.waitForDone();
}

BrowserAppleScriptExecutor& BrowserAppleScriptExecutor::shared() {
  // Never deleted, so the destructor and its wait do not run at process exit.
  static auto* executor = new BrowserAppleScriptExecutor(BrowserScriptHost::shared(), Clock::shared());
  return *executor;
}

void BrowserAppleScriptExecutor::enqueue(std::function<void()> job) {
  queue_.start(QRunnable::create(std::move(job)));
}

void BrowserAppleScriptExecutor::deliver(std::function<void()> fn) {
  // Queued onto this object's thread (the main thread); dropped if the executor is gone.
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void BrowserAppleScriptExecutor::execute(const QString& source, const QString& label, BrowserExecutionHandler done,
                                         QObject* context) {
  perform<BrowserAutomationExecution>(
      [this, source, label](BrowserScriptHost&) { return runSource(source, label); }, std::move(done), context);
}

void BrowserAppleScriptExecutor::chromiumAllTabs(const std::vector<qint32>& processIDs, const QString& bundleID,
                                                 BrowserListingHandler done, QObject* context) {
  perform<BrowserTabListing>(
      [processIDs, bundleID](BrowserScriptHost& host) {
        QList<BrowserTabListing> listings;
        // One process after another inside a single job, so no other script can run between the
        // listings that are merged.
        for (const qint32 processID : processIDs)
          listings.append(ChromiumProcessAutomation::allTabs(host, processID, bundleID));
        return ChromiumProcessAutomation::merge(listings);
      },
      std::move(done), context);
}

BrowserAutomationExecution BrowserAppleScriptExecutor::runSource(const QString& source, const QString& label) {
  const AppleScriptRun run = host_.runAppleScript(source);
  // A source that could not be turned into a script gives a default execution and no log line.
  if (!run.created) return {};
  if (run.errorInfo) {
    const QString description = describeErrorInfo(*run.errorInfo);
    logError(label, description);
    BrowserAutomationExecution execution;
    execution.errorMessage = description;
    // The number counts only when stored as a numeric type: a text value such as "12" leaves
    // errorNumber at its default, although toInt could parse it.
    const QVariant number = run.errorInfo->value(QString::fromUtf8(AppleScriptErrorKeys::kNumber));
    switch (number.typeId()) {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Long:
      case QMetaType::Short:
      case QMetaType::Double:
      case QMetaType::Float:
        execution.errorNumber = number.toInt();
        break;
      default:
        break;
    }
    // A failed run reports only the failure, even if it produced a value too.
    return execution;
  }
  if (!run.hasResult) return {};
  BrowserAutomationExecution execution;
  execution.output = run.resultText;
  return execution;
}

QString BrowserAppleScriptExecutor::describeErrorInfo(const QVariantMap& errorInfo) {
  // The map iterates in key order, so equal dictionaries print alike: a = 5 and b = "x" give {a =
  // 5; b = "x";}.
  QStringList entries;
  for (auto it = errorInfo.cbegin(); it != errorInfo.cend(); ++it) {
    const QVariant& value = it.value();
    const QString text = value.typeId() == QMetaType::QString
                             ? QLatin1Char('"') + value.toString() + QLatin1Char('"')
                             : value.toString();
    entries.append(it.key() + QStringLiteral(" = ") + text + QLatin1Char(';'));
  }
  return BrowserAutomationDiagnostics::redactURLs(QStringLiteral("{") + entries.join(QLatin1Char(' ')) +
                                                  QStringLiteral("}"));
}

void BrowserAppleScriptExecutor::logError(const QString& label, const QString& description) {
  if (!DebugLog::isEnabled(DebugLog::kWebsiteBlocker)) return;
  const double uptime = clock_.uptime();
  // A suppressed line does not move the timestamp. After a line at uptime 100, errors at 104 and
  // 109 are dropped and one at 110 is logged.
  if (lastErrorLogUptime_ && uptime - *lastErrorLogUptime_ < errorLogInterval) return;
  lastErrorLogUptime_ = uptime;
  log_(label + QStringLiteral(" error: ") + description);
}
