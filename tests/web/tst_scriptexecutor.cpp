// The serial script executor: one run at a time off the main thread, results
// on the main thread, the record of a run, and the rate-limited error log.
#include "platform/BrowserProfiles.h"
#include "platform/fake/FakeBrowserScriptHost.h"
#include "web/ChromeAutomation.h"
#include "web/PermissionsManager.h"
#include "web/ScriptExecutor.h"

#include "support/TestSupport.h"
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/linux/LiveBrowserScriptHost.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {

// Runs the main loop until `done` holds. Results arrive as posted events, so
// the loop wakes as each one is delivered; the timer only bounds a failure.
bool waitFor(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer bound;
  // The timer has no slot. Its event alone wakes the blocked loop, so the elapsed time is looked
  // at again when no result ever comes.
  bound.start(limitMs);
  while (!done() && elapsed.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Asks once more, so a result delivered just as the limit ran out still counts. The predicate is
  // called repeatedly and must have no side effects.
  return done();
}

using Row = PermissionsManager::AutomationBrowser;

// Dereferenced unchecked: the ID must be in the table of supported browsers.
Row row(const char* bundleID) { return *PermissionsManager::supportedAutomationBrowser(QString::fromUtf8(bundleID)); }

// Collects results handed back by the executor, with the thread they arrived on.
struct Results {
  QList<BrowserAutomationExecution> values;
  QList<QThread*> threads;
  // The handler keeps a pointer to this object, so the object has to stay where it is until the
  // awaited results have arrived. Several runs may share it; values and threads grow in step.
  BrowserExecutionHandler handler() {
    return [this](BrowserAutomationExecution e) {
      values.append(e);
      threads.append(QThread::currentThread());
    };
  }
};

// The executor refers to the host, the clock and the line list, so it is declared last: it is
// created after them and destroyed before them.
struct Fixture {
  TestSupport::FakePlatform platform;
  FakeBrowserScriptHost host;
  QStringList lines;
  BrowserAppleScriptExecutor executor{host, *platform.clock, [this](const QString& line) { lines.append(line); }};
};

// Sets the four fields independently, so a test can also build mixed records, such as an error
// together with a returned value.
AppleScriptRun runWith(bool created, std::optional<QVariantMap> errorInfo, bool hasResult,
                       std::optional<QString> text) {
  AppleScriptRun run;
  run.created = created;
  run.errorInfo = std::move(errorInfo);
  run.hasResult = hasResult;
  run.resultText = std::move(text);
  return run;
}

}  // namespace

class TestScriptExecutor : public QObject {
  Q_OBJECT

 private slots:
  // Environment variables belong to the whole process. Clearing the switch before and after every
  // test and data row keeps one case, or the calling shell, from deciding the outcome of another.
  void init() { qunsetenv("KELVO_DEBUG_WEBSITE_BLOCKER"); }
  void cleanup() { qunsetenv("KELVO_DEBUG_WEBSITE_BLOCKER"); }

  // Each run blocks in the host until the test lets it go; the next run must
  // not have started by then, whether it is a script or a per-process job.
  void runsOneAtATimeOffTheMainThread() {
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    // The semaphores keep the test and the runs in step: a run releases `started` once it is
    // inside and then waits on `gate` until the test lets it leave.
    QSemaphore started, gate;
    QList<QThread*> workThreads;
    Fixture f;
    // A failing check must not leave a run blocked while the executor waits for it.
    const auto unblock = qScopeGuard([&] { gate.release(3); });
    auto enter = [&] {
      const int now = ++inFlight;
      int seen = mostInFlight.load();
      // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop repeats
      // only while `now` is still larger: 2 against a seen 1 is stored, 1 against 2 ends the loop
      // at once.
      while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
      }
      workThreads.append(QThread::currentThread());
      // Comes after the counters and the thread are recorded, so the test reads up-to-date values
      // as soon as its acquire returns.
      started.release();
      gate.acquire();
      --inFlight;
    };
    // Upper-casing the source ties each result to its script: "one" has to come back as "ONE".
    f.host.setRunHandler([&](const QString& source) {
      enter();
      return FakeBrowserScriptHost::textResult(source.toUpper());
    });

    Results results;
    QList<QString> order;
    f.executor.execute("one", "Chrome", [&](BrowserAutomationExecution e) {
      order.append(*e.output);
      results.handler()(e);
    });
    // A job is given the host but sends no script, so it takes a turn in the queue without adding
    // to the host's list. Its return value goes to the second function on the main thread.
    f.executor.perform<QString>(
        [&](BrowserScriptHost&) {
          enter();
          return QStringLiteral("JOB");
        },
        [&](QString value) {
          order.append(value);
          results.threads.append(QThread::currentThread());
        });
    f.executor.execute("three", "Safari", [&](BrowserAutomationExecution e) {
      order.append(*e.output);
      results.handler()(e);
    });

    // All three runs are queued before the first is let go. The host has seen one script while
    // "one" runs, still one during the job, and two once "three" is in.
    for (int i = 0; i < 3; ++i) {
      started.acquire();
      QCOMPARE(inFlight.load(), 1);
      // Only the scripts before this point have reached the host.
      QCOMPARE(f.host.scripts().size(), i < 2 ? 1 : 2);
      gate.release();
    }
    // The main thread was blocked in the loop above and delivered nothing. The three results
    // arrive now, in the order of the calls.
    QVERIFY(waitFor([&] { return order.size() == 3; }));
    QCOMPARE(order, (QList<QString>{"ONE", "JOB", "THREE"}));
    // The peak over the whole test; it would also catch an overlap that fell between two of the
    // looks taken in the loop.
    QCOMPARE(mostInFlight.load(), 1);
    for (QThread* thread : workThreads) QVERIFY(thread != QThread::currentThread());
    for (QThread* thread : results.threads) QCOMPARE(thread, QThread::currentThread());
  }

  void resultIsNeverHandedBackBeforeTheCallReturns() {
    Fixture f;
    Results results;
    f.executor.execute("x", "Chrome", results.handler());
    // No events have been processed since the call, so even a run that has already finished cannot
    // have delivered its result yet.
    QVERIFY(results.values.isEmpty());
    QVERIFY(waitFor([&] { return results.values.size() == 1; }));
  }

  void resultForAContextThatIsGoneIsDropped() {
    Fixture f;
    bool firstDelivered = false, secondDelivered = false;
    auto* context = new QObject;
    f.executor.execute("first", "Chrome", [&](BrowserAutomationExecution) { firstDelivered = true; }, context);
    // The context goes before the event loop has run, so the result cannot have been delivered by
    // then, however fast the script was.
    delete context;
    f.executor.execute("second", "Chrome", [&](BrowserAutomationExecution) { secondDelivered = true; });
    // Results come back in order, so once the second is here the first was dropped.
    QVERIFY(waitFor([&] { return secondDelivered; }));
    QVERIFY(!firstDelivered);
    // Only the delivery is dropped. The script itself still reached the host, so losing the
    // context does not cancel a run.
    QCOMPARE(f.host.scripts(), (QStringList{"first", "second"}));
  }

  void executionRecord_data() {
    QTest::addColumn<AppleScriptRun>("run");
    QTest::addColumn<std::optional<QString>>("output");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<std::optional<int>>("number");
    const QString number = AppleScriptErrorKeys::kNumber;
    const QString message = AppleScriptErrorKeys::kMessage;
    using OptText = std::optional<QString>;
    using OptInt = std::optional<int>;
    // Without a script object the result fields are ignored, even though this row fills them in,
    // and the run does not count as failed because there is no error information.
    QTest::newRow("no script object") << runWith(false, {}, true, "x") << OptText() << false << OptInt();
    QTest::newRow("text result") << runWith(true, {}, true, "https://a.example/") << OptText("https://a.example/")
                                 << false << OptInt();
    // An empty string is a real answer and stays distinct from no output, which the next two rows
    // expect.
    QTest::newRow("empty text result") << runWith(true, {}, true, "") << OptText("") << false << OptInt();
    QTest::newRow("result without text form") << runWith(true, {}, true, {}) << OptText() << false << OptInt();
    QTest::newRow("nothing returned") << runWith(true, {}, false, {}) << OptText() << false << OptInt();
    QTest::newRow("refused") << runWith(true, QVariantMap{{number, -1743}, {message, "Not authorized"}}, false, {})
                             << OptText() << true << OptInt(-1743);
    // A number stored as a real is accepted and becomes the integer -1712, whereas the text
    // "-1743" in the next row is not parsed.
    QTest::newRow("number as real") << runWith(true, QVariantMap{{number, -1712.0}}, false, {}) << OptText() << true
                                    << OptInt(-1712);
    QTest::newRow("number as text is no number")
        << runWith(true, QVariantMap{{number, "-1743"}}, false, {}) << OptText() << true << OptInt();
    // Error information makes a run a failure even when it carries no number.
    QTest::newRow("no number entry") << runWith(true, QVariantMap{{message, "Syntax error"}}, false, {}) << OptText()
                                     << true << OptInt();
    // The error wins: the returned text is dropped, so a caller never sees output and failure
    // together.
    QTest::newRow("failure that also returned a value")
        << runWith(true, QVariantMap{{number, -1728}}, true, "redirected") << OptText() << true << OptInt(-1728);
  }

  void executionRecord() {
    QFETCH(AppleScriptRun, run);
    QFETCH(std::optional<QString>, output);
    QFETCH(bool, failed);
    QFETCH(std::optional<int>, number);
    Fixture f;
    // Has to be set before execute, because the run may start on its own thread straight away.
    f.host.setDefaultAnswer(run);
    Results results;
    f.executor.execute("source", "Chrome", results.handler());
    QVERIFY(waitFor([&] { return results.values.size() == 1; }));
    const BrowserAutomationExecution e = results.values.first();
    QCOMPARE(e.output, output);
    QCOMPARE(e.failed(), failed);
    QCOMPARE(e.errorNumber, number);
    // Every failing row carries error information, so both dereferences below have something to
    // point at.
    if (failed) {
      // The whole dictionary is described, not only the message.
      for (auto it = run.errorInfo->cbegin(); it != run.errorInfo->cend(); ++it)
        QVERIFY2(e.errorMessage->contains(it.key()), qPrintable(*e.errorMessage));
    }
  }

  void errorLogAtMostOncePerTenSeconds() {
    qputenv("KELVO_DEBUG_WEBSITE_BLOCKER", "1");
    Fixture f;
    f.host.setDefaultAnswer(FakeBrowserScriptHost::failure(-1712, "timed out"));
    Results results;
    // Advances are relative to the previous call, which puts the runs at 0, 4, 9.9, 10, 19.99 and
    // 49.99 s. Each call waits for its own result, so the clock never moves while a run is under
    // way.
    auto runAt = [&](double advance, const QString& label) {
      f.platform.clock->advance(advance);
      const qsizetype before = results.values.size();
      f.executor.execute("s", label, results.handler());
      QVERIFY(waitFor([&] { return results.values.size() == before + 1; }));
      QVERIFY(results.values.last().failed());  // suppressed or not, the caller sees the failure
    };
    runAt(0, "Chrome");
    // The first error prints straight away, since no earlier line has opened a window.
    QCOMPARE(f.lines.size(), 1);
    QVERIFY(f.lines[0].startsWith("Chrome error: {"));
    QVERIFY(f.lines[0].contains("timed out"));
    runAt(4, "Safari");  // another browser shares the limit
    // At 9.9 s the window opened at 0 s is still closed to new lines, for whichever browser fails.
    runAt(5.9, "Chrome");
    QCOMPARE(f.lines.size(), 1);
    runAt(0.1, "Safari");  // 10 s after the printed one
    QCOMPARE(f.lines.size(), 2);
    QVERIFY(f.lines[1].startsWith("Safari error: "));
    // At 19.99 s only 9.99 s have passed since the line printed at 10 s. The window counts from
    // the last printed line, not from the last error.
    runAt(9.99, "Chrome");
    QCOMPARE(f.lines.size(), 2);
    runAt(30, "Chrome");
    QCOMPARE(f.lines.size(), 3);
  }

  // Only the exact value "1" switches the log on; other values that look true, or a trailing
  // space, leave it off.
  void errorLogNeedsTheSwitchExactlyOn_data() {
    QTest::addColumn<QByteArray>("value");  // empty: unset
    QTest::newRow("unset") << QByteArray();
    QTest::newRow("zero") << QByteArray("0");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("one with space") << QByteArray("1 ");
  }

  void errorLogNeedsTheSwitchExactlyOn() {
    QFETCH(QByteArray, value);
    // Nothing to do for the unset row, as init has already removed the variable.
    if (!value.isEmpty()) qputenv("KELVO_DEBUG_WEBSITE_BLOCKER", value);
    Fixture f;
    f.host.setDefaultAnswer(FakeBrowserScriptHost::failure(-1743, "refused"));
    Results results;
    f.executor.execute("s", "Chrome", results.handler());
    QVERIFY(waitFor([&] { return results.values.size() == 1; }));
    // The switch governs the log alone; the caller gets the error number either way.
    QCOMPARE(results.values.first().errorNumber, std::optional<int>(-1743));
    QVERIFY(f.lines.isEmpty());
    // Switching on afterwards prints at once: a silent error does not start the 10 s window.
    qputenv("KELVO_DEBUG_WEBSITE_BLOCKER", "1");
    // The same executor now prints, so the switch is read when an error occurs and not once at
    // construction.
    f.executor.execute("s", "Chrome", results.handler());
    QVERIFY(waitFor([&] { return results.values.size() == 2; }));
    QCOMPARE(f.lines.size(), 1);
  }

  void errorTextsNeverCarryAQuery() {
    qputenv("KELVO_DEBUG_WEBSITE_BLOCKER", "1");
    Fixture f;
    // The address sits inside quotes in the middle of a sentence, as it would in a real error
    // text, so it has to be found within the message and not only when it stands alone.
    f.host.setDefaultAnswer(
        FakeBrowserScriptHost::failure(-2700, "Can't make \"https://bank.example/account?session=abc123#x\" into type"));
    Results results;
    f.executor.execute("s", "Edge", results.handler());
    QVERIFY(waitFor([&] { return results.values.size() == 1; }));
    QCOMPARE(f.lines.size(), 1);
    // Checks the logged line and the message given to the caller, since both leave the executor by
    // different ways.
    for (const QString& text : {f.lines.first(), *results.values.first().errorMessage}) {
      // Host and path must survive, or the text would no longer tell which page the error was
      // about.
      QVERIFY2(text.contains("https://bank.example/account"), qPrintable(text));
      QVERIFY2(!text.contains("abc123") && !text.contains("session="), qPrintable(text));
    }
  }

  void chromeRunnersBuildWithTheScriptNameAndLabelWithTheDisplayName() {
    qputenv("KELVO_DEBUG_WEBSITE_BLOCKER", "1");
    Fixture f;
    f.host.setDefaultAnswer(FakeBrowserScriptHost::failure(-1712, "timed out"));
    const Row brave = row("com.brave.Browser");
    // The script name deliberately differs from the display name "Brave", so mixing the two up
    // shows in either the scripts or the log.
    const ChromeAutomation::Environment environment{f.executor, [](const Row&) { return QStringLiteral("Brave Nightly"); }};
    const BrowserTab tab{"3", "44", "https://a.example/", std::nullopt};
    Results results;
    ChromeAutomation::getActiveTabURL(brave, environment, results.handler());
    ChromeAutomation::getAllTabs(brave, environment, results.handler());
    ChromeAutomation::redirectTab("T", "https://a.example/", brave, environment, results.handler());
    ChromeAutomation::redirectTab(tab, "T", brave, environment, results.handler());
    QVERIFY(waitFor([&] { return results.values.size() == 4; }));
    // Runs are serial, so the host's list has the order of the four calls, and each script must
    // equal the one its builder gives for "Brave Nightly".
    QCOMPARE(f.host.scripts(), (QStringList{ChromeAutomation::activeTabScript("Brave Nightly"),
                                            ChromeAutomation::allTabsScript("Brave Nightly"),
                                            ChromeAutomation::redirectTabScript("T", "https://a.example/", "Brave Nightly"),
                                            ChromeAutomation::redirectTabScript(tab, "T", "Brave Nightly")}));
    // Four failures give one line because the fake clock stands still, which keeps the last three
    // inside the ten-second limit.
    QCOMPARE(f.lines.size(), 1);
    QVERIFY(f.lines.first().startsWith("Brave error: "));
  }

  // Scripts address a browser by the name of its installed application when one is found.
  void liveEnvironmentNamesTheInstalledApplication() {
    auto installations = std::make_shared<FakeBrowserInstallations>();
    installations->locations.insert("com.google.Chrome", "/opt/browsers/Google Chrome Beta.app");
    BrowserInstallations::setShared(installations);
    const ChromeAutomation::Environment environment = ChromeAutomation::Environment::live();
    // Compares addresses: the live environment must use the one shared executor, or scripts from
    // different callers could run side by side.
    QCOMPARE(&environment.executor, &BrowserAppleScriptExecutor::shared());
    // The name comes from the bundle's file name without ".app", so a beta copy is addressed as
    // itself.
    QCOMPARE(environment.scriptApplicationName(row("com.google.Chrome")), "Google Chrome Beta");
    // No location is known for Brave here, so the name falls back to the browser's own entry.
    QCOMPARE(environment.scriptApplicationName(row("com.brave.Browser")), "Brave Browser");
  }

  void chromeRunnersRefuseOtherFamilies() {
    Fixture f;
    // The naming function is left empty. Calling it would throw, so the refusal has to come before
    // any name is looked up.
    const ChromeAutomation::Environment environment{f.executor, {}};
    Results results;
    ChromeAutomation::getActiveTabURL(row("com.apple.Safari"), environment, results.handler());
    ChromeAutomation::getAllTabs(row("com.apple.Safari"), environment, results.handler());
    // A refusal keeps the same promise as a real run: the handler is not called before the
    // function returns.
    QVERIFY(results.values.isEmpty());
    QVERIFY(waitFor([&] { return results.values.size() == 2; }));
    for (const auto& e : results.values)
      QCOMPARE(e, BrowserAutomationExecution::failure("Unsupported browser family"));
    // An unsupported family is turned away before a script is sent, so the host sees nothing.
    QVERIFY(f.host.scripts().isEmpty());
  }

  void linuxHostSendsNothingAndReportsAFailure() {
    TestSupport::FakePlatform platform;
    // This is the real Linux host in place of the fake, so the test shows what callers get on a
    // platform where browsers cannot be scripted.
    LiveBrowserScriptHost host;
    QStringList lines;
    BrowserAppleScriptExecutor executor(host, *platform.clock, [&](const QString& line) { lines.append(line); });
    Results results;
    executor.execute(ChromeAutomation::activeTabScript("Google Chrome"), "Chrome", results.handler());
    QVERIFY(waitFor([&] { return results.values.size() == 1; }));
    const BrowserAutomationExecution e = results.values.first();
    QVERIFY(e.failed());
    QVERIFY(e.errorMessage->contains(kScriptingUnavailableMessage));
    // Not a refused permission: that would send the user to a consent screen that cannot help.
    QVERIFY(!e.errorNumber.has_value());
    QVERIFY(!e.output.has_value());
    // The lookups report that nothing was found instead of failing, so callers can take their
    // ordinary path for a browser that is not there.
    QVERIFY(host.runningApplications("com.google.Chrome").empty());
    QVERIFY(!host.scriptingApplication(100));
  }
};

// Supplies the QCoreApplication whose event loop delivers the posted results; no GUI is needed.
// The moc output follows because the test class is defined in this source file.
QTEST_GUILESS_MAIN(TestScriptExecutor)
#include "tst_scriptexecutor.moc"
