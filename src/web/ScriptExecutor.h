#pragma once
// The one place where browser scripting happens. Every AppleScript run and
// every per-process scripting-bridge call goes through one serial queue on a
// thread of its own, so at most one conversation with any browser is in flight
// in the whole process and the main thread never waits on a browser. Results
// come back on the main thread.
#include "platform/BrowserScriptHost.h"
#include "platform/Clock.h"
#include "web/BrowserAutomation.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <optional>
#include <vector>

class BrowserAppleScriptExecutor : public QObject {
  Q_OBJECT

 public:
  // Receives one diagnostic line without its tag.
  using LogSink = std::function<void(const QString& line)>;

  // At most one error line per this many seconds of uptime, across all browsers.
  static constexpr double errorLogInterval = 10.0;

  // Created on the main thread; results are delivered there.
  BrowserAppleScriptExecutor(BrowserScriptHost& host, Clock& clock, LogSink log = {}, QObject* parent = nullptr);
  // Waits for the run in progress; undelivered results are dropped.
  ~BrowserAppleScriptExecutor() override;

  static BrowserAppleScriptExecutor& shared();

  // Runs one source; `label` names the browser in the error log. When a
  // context is given, the result is dropped if the context is gone by then.
  void execute(const QString& source, const QString& label, BrowserExecutionHandler done, QObject* context = nullptr);

  // Lists several processes of one Chromium-family browser, one after the
  // other, and merges the listings.
  void chromiumAllTabs(const std::vector<qint32>& processIDs, const QString& bundleID, BrowserListingHandler done,
                       QObject* context = nullptr);

  // Runs `work` isolated to the executor and hands its result to `done` on the main thread.
  template <class Result>
  void perform(std::function<Result(BrowserScriptHost&)> work, std::function<void(Result)> done,
               QObject* context = nullptr) {
    enqueue([this, work = std::move(work), done = std::move(done), guard = QPointer<QObject>(context),
             guarded = context != nullptr]() mutable {
      Result result = work(host_);
      deliver([done = std::move(done), result = std::move(result), guard, guarded]() mutable {
        if (guarded && !guard) return;
        done(std::move(result));
      });
    });
  }

  // Hands a result that needs no scripting to `done` on a later turn of the main loop.
  template <class Result>
  void deliverLater(Result result, std::function<void(Result)> done, QObject* context = nullptr) {
    deliver([done = std::move(done), result = std::move(result), guard = QPointer<QObject>(context),
             guarded = context != nullptr]() mutable {
      if (guarded && !guard) return;
      done(std::move(result));
    });
  }

  // The run itself, on the executor's thread.
  BrowserAutomationExecution runSource(const QString& source, const QString& label);

  // The printed form of an error-information dictionary: every key, URLs cut
  // to scheme, host and path.
  static QString describeErrorInfo(const QVariantMap& errorInfo);

 private:
  void enqueue(std::function<void()> job);
  void deliver(std::function<void()> fn);
  void logError(const QString& label, const QString& description);

  BrowserScriptHost& host_;
  Clock& clock_;
  LogSink log_;
  QThreadPool queue_;
  // Touched only on the executor's thread.
  std::optional<double> lastErrorLogUptime_;
};
