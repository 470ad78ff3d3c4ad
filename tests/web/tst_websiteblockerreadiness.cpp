// Whether website blocking may start: the answer from the browsers'
// Automation permissions, the installed browsers and the application in front,
// the refresh requests it makes, and the first status a start shows.
#include "support/WebsiteBlockerFixture.h"

#include <QTest>

using namespace WebsiteBlockerTest;

namespace {

// Turns the status word of a test row into a permission. Text that matches none of the five words
// is read as a number, so "-1712" gives an unknown status with code -1712. A misspelt word gives
// code 0, because toInt returns 0 for text that is no number, so a typo in a row quietly tests the
// unknown case instead of failing.
Permission permission(const QString& name) {
  if (name == "granted") return Permission::granted();
  if (name == "notDetermined") return Permission::notDetermined();
  if (name == "notRunning") return Permission::notRunning();
  if (name == "notInstalled") return Permission::notInstalled();
  if (name == "denied") return Permission::denied();
  return Permission::unknown(name.toInt());
}

// Shared by the decision rows and the refused start, which holds the readiness and the status
// posted for it to the same wording.
const QString kStillChecking = "Kelvo is still checking the Kelvo extension in your browsers. Try again in a moment.";

}  // namespace

// Most tests here fill in a fixture's automation snapshot and front application, ask the blocker
// for a Readiness and compare the whole value. The last two go through a real start instead and
// compare the complete list of posted statuses, so a surplus status fails them as much as a wrong
// one. Each test function run builds its own Fixture, so permissions and counters don't carry over
// from one row to the next.
class WebsiteBlockerReadinessTest : public QObject {
  Q_OBJECT

 private slots:
  // The streamed values of a row must follow the order of the columns below. Across the rows, a
  // refresh is expected exactly when the snapshot is loaded and the answer is a refusal: a
  // snapshot that has not loaded refuses without asking for one, and a ready or warning answer
  // needs none.
  void decision_data() {
    QTest::addColumn<QStringList>("supported");    // installed supported browsers as "bundleID=status", table order
    QTest::addColumn<QStringList>("unsupported");  // installed unsupported browsers
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("front");  // the front application's id; empty: nothing in front
    QTest::addColumn<bool>("mayProceed");
    QTest::addColumn<Readiness>("expected");
    QTest::addColumn<int>("refreshes");

    const QStringList firefox{kFirefox};
    const Readiness ready = Readiness::ready();
    const Readiness firefoxWarning = Readiness::warning("Firefox", switchBrowser("Firefox"));
    // Names "Browser" and carries no bundle ID, because before the snapshot has loaded no
    // particular browser can be blamed.
    const Readiness stillChecking = Readiness::unavailable("Browser", kStillChecking);
    const Readiness chromeDenied =
        Readiness::unavailable("Chrome", "Turn the Kelvo extension back on in Chrome, on its extensions page.", kChrome);

    // Firefox in front would earn a warning if something were granted. Without a grant the
    // unfinished check comes first.
    QTest::newRow("not loaded, nothing granted, unsupported browser in front")
        << QStringList{"com.apple.Safari=notDetermined"} << firefox << false << "firefox.desktop" << false
        << stillChecking << 0;
    // Being allowed to proceed doesn't help here, and Chrome's denial isn't reported either: until
    // the snapshot has loaded, a refusal says only that the check is still running.
    QTest::newRow("not loaded, nothing granted, ungranted browser in front")
        << QStringList{"com.google.Chrome=denied"} << QStringList{} << false << "google-chrome.desktop" << true
        << stillChecking << 0;
    QTest::newRow("not loaded, no browser at all") << QStringList{} << QStringList{} << false << "" << false
                                                   << stillChecking << 0;
    // A grant already in the snapshot is enough to decide before loading has finished, so this row
    // and the next two get a real answer rather than "still checking".
    QTest::newRow("remembered grant, unsupported browser in front")
        << QStringList{"com.apple.Safari=granted"} << firefox << false << "firefox.desktop" << false << firefoxWarning
        << 0;
    QTest::newRow("remembered grant, something else in front")
        << QStringList{"com.apple.Safari=granted"} << firefox << false << "org.example.Editor" << false << ready << 0;
    // The same browsers, front and mayProceed as the "may not proceed" row further down, which
    // refuses. Only the loaded flag differs: Chrome's denial isn't held against the start until
    // the snapshot has loaded.
    QTest::newRow("remembered grant, refusing browser in front")
        << QStringList{"com.apple.Safari=granted", "com.google.Chrome=denied"} << QStringList{} << false
        << "google-chrome.desktop" << false << ready << 0;
    // The warning depends on the snapshot's list of installed unsupported browsers, not on the
    // front id alone. Here that list is empty, so Firefox in front changes nothing.
    QTest::newRow("unsupported browser in front that is not installed")
        << QStringList{"com.apple.Safari=granted"} << QStringList{} << true << "firefox.desktop" << false << ready << 0;

    // This row and the next differ only in mayProceed. With Safari granted, a denied Chrome in
    // front is let through when it is true, and is a refusal with one refresh when it is false.
    QTest::newRow("refusing browser in front may proceed")
        << QStringList{"com.apple.Safari=granted", "com.google.Chrome=denied"} << QStringList{} << true
        << "google-chrome.desktop" << true << ready << 0;
    QTest::newRow("refusing browser in front may not proceed")
        << QStringList{"com.apple.Safari=granted", "com.google.Chrome=denied"} << QStringList{} << true
        << "google-chrome.desktop" << false << chromeDenied << 1;
    // mayProceed can't replace a missing grant. The refusal speaks of Chrome, which is in front,
    // although Safari comes first in the table, and the front id is a bundle ID here where other
    // rows use the desktop file name: both must lead to Chrome.
    QTest::newRow("refusing browser in front, nothing granted")
        << QStringList{"com.apple.Safari=notDetermined", "com.google.Chrome=denied"} << QStringList{} << true
        << "com.google.Chrome" << true << chromeDenied << 1;
    QTest::newRow("nothing granted, ungranted browser in front speaks of it")
        << QStringList{"com.apple.Safari=notDetermined", "com.google.Chrome=notRunning"} << QStringList{} << true
        << "google-chrome.desktop" << false
        << Readiness::unavailable("Chrome", "Open Chrome, let the Kelvo extension connect, then start the session again.",
                                  kChrome)
        << 1;
    // The same permissions as the row above. With no browser in front to speak of, the first entry
    // of the snapshot is named, so the order of the supported list matters.
    QTest::newRow("nothing granted, a non-browser in front speaks of the first browser")
        << QStringList{"com.apple.Safari=notDetermined", "com.google.Chrome=notRunning"} << QStringList{} << true
        << "org.example.Editor" << false
        << Readiness::unavailable("Safari", "Add and connect the Kelvo extension in Safari before starting this session.",
                                  kSafari)
        << 1;
    // "-1712" is no status word, so permission() makes it an unknown status, whose advice is to
    // check the connection.
    QTest::newRow("nothing granted, nothing in front")
        << QStringList{"com.google.Chrome=-1712"} << QStringList{} << true << "" << false
        << Readiness::unavailable("Chrome", "Check that the Kelvo extension is connected in Chrome before starting this session.",
                                  kChrome)
        << 1;
    // With no supported browser to name, this refusal and the next fall back to "Browser" without
    // a bundle ID. They differ in their advice, depending on whether an unsupported browser is
    // installed.
    QTest::newRow("no supported browser, an unsupported one installed")
        << QStringList{} << firefox << true << "firefox.desktop" << false
        << Readiness::unavailable("Browser", "Installed browsers need an extension before Kelvo can block websites.")
        << 1;
    QTest::newRow("no browser installed")
        << QStringList{} << QStringList{} << true << "org.example.Editor" << false
        << Readiness::unavailable("Browser",
                                  "Install a supported browser and let the Kelvo extension connect before blocking websites.")
        << 1;
    // Only the browser in front counts once it is granted: neither the denied Brave nor the
    // installed Firefox spoils the answer.
    QTest::newRow("granted browser in front") << QStringList{"com.google.Chrome=granted", "com.brave.Browser=denied"}
                                              << firefox << true << "google-chrome.desktop" << false << ready << 0;
    // An unsupported browser in front warns but doesn't refuse, and mayProceed doesn't silence the
    // warning.
    QTest::newRow("granted, unsupported browser in front")
        << QStringList{"com.apple.Safari=granted"} << firefox << true << "firefox.desktop" << true << firefoxWarning << 0;
    QTest::newRow("granted, nothing in front") << QStringList{"com.apple.Safari=granted"} << firefox << true << ""
                                               << false << ready << 0;
  }
  void decision() {
    QFETCH(QStringList, supported);
    QFETCH(QStringList, unsupported);
    QFETCH(bool, loaded);
    QFETCH(QString, front);
    QFETCH(bool, mayProceed);
    QFETCH(Readiness, expected);
    QFETCH(int, refreshes);

    Fixture f;
    // The fixture comes with browsers of its own, so the snapshot is emptied first and holds just
    // what the row lists.
    f.automation.snapshot = {};
    for (const QString& entry : supported) {
      // An entry needs its "=": without it there is no parts[1] to read.
      const QStringList parts = entry.split('=');
      f.automation.snapshot.supportedBrowsers.append({browser(parts[0].toUtf8().constData()), permission(parts[1])});
    }
    // The rows are copied from the real table, in its order. An id in the "unsupported" column
    // that the table lacks would be dropped without a word.
    for (const UnsupportedWebsiteBrowser& row : PermissionsManager::unsupportedWebsiteBrowsers())
      if (unsupported.contains(row.bundleID)) f.automation.snapshot.unsupportedBrowsers.append(row);
    f.automation.snapshot.hasLoaded = loaded;
    if (front.isEmpty()) {
      f.workspace.setFrontmost(std::nullopt);
    } else {
      // The application is added under a process id of its own before that id is put in front.
      f.workspace.add(99, front);
      f.workspace.setFrontmost(99);
    }

    QCOMPARE(f.blocker->startReadiness({"example.com"}, mayProceed), expected);
    // Counted after a single call, so this is the number of refreshes one decision asks for.
    QCOMPARE(f.automation.refreshRequests, refreshes);
    // The decision starts nothing.
    QVERIFY(!f.blocker->isBlocking());
    QCOMPARE(f.blocker->protectionStatus(), Status::inactive());
    QCOMPARE(f.automation.calls.size(), 0);
  }

  // An empty string, a text with spaces and a wildcard are all rejected as domains. With nothing
  // left to block the answer is ready even though the snapshot is empty, and the zero snapshot
  // count shows that the domains are checked before the browsers are read.
  void noValidDomainIsReadyWithoutLookingAtBrowsers() {
    Fixture f;
    f.automation.snapshot = {};
    QCOMPARE(f.blocker->startReadiness({"", "not a domain", "*.example.com"}, false), Readiness::ready());
    QCOMPARE(f.automation.snapshotRequests, 0);
    QCOMPARE(f.automation.refreshRequests, 0);
  }

  // One row for each status permission() can produce, with Brave as the example, so the text of
  // every case is pinned down apart from the choice of browser.
  void unavailableReadinessPerStatus_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");  // empty: ready
    QTest::newRow("granted") << "granted" << "";
    QTest::newRow("not determined") << "notDetermined"
                                    << "Add and connect the Kelvo extension in Brave before starting this session.";
    QTest::newRow("not running") << "notRunning" << "Open Brave, let the Kelvo extension connect, then start the session again.";
    QTest::newRow("not installed") << "notInstalled" << "Install Brave before starting a session that blocks websites.";
    QTest::newRow("denied") << "denied" << "Turn the Kelvo extension back on in Brave, on its extensions page.";
    QTest::newRow("unknown") << "-1" << "Check that the Kelvo extension is connected in Brave before starting this session.";
  }
  void unavailableReadinessPerStatus() {
    QFETCH(QString, status);
    QFETCH(QString, message);
    const Readiness readiness = WebsiteBlocker::unavailableReadiness({browser("com.brave.Browser"), permission(status)});
    // An empty message stands for ready. Otherwise the result must also carry Brave's bundle ID
    // beside the display name and text.
    QCOMPARE(readiness, message.isEmpty() ? Readiness::ready() : Readiness::unavailable("Brave", message, kBrave));
  }

  // While the runtime folder is open to others the extension cannot reach Kelvo: the refusal names the folder.
  void aRuntimeFolderThatIsNotPrivateIsNamedInTheRefusal() {
    Fixture f;
    // The problem is supplied through a function, so the blocker asks for it when it builds the
    // refusal. The path and mode given here must reappear word for word in the message.
    f.runtimeFolder = [] { return RuntimeFolderProblem{QStringLiteral("/run/user/1000"), QStringLiteral("0755")}; };
    f.setPermission(kSafari, Permission::notDetermined());
    f.setPermission(kChrome, Permission::notDetermined());
    // The editor is no browser, so the refusal names Safari, the first entry. The folder sentence
    // is added after Safari's usual advice and doesn't replace it.
    f.workspace.setFrontmost(editorPid);
    const Readiness readiness = f.blocker->startReadiness({"example.com"}, false);
    QCOMPARE(readiness,
             Readiness::unavailable(
                 "Safari",
                 "Add and connect the Kelvo extension in Safari before starting this session. The runtime "
                 "folder /run/user/1000 has mode 0755, so Kelvo keeps its connection to the browser extension closed: "
                 "the folder must be private to you (mode 0700). Fix its mode (or the desktop session that made it), "
                 "then start Kelvo again.",
                 kSafari));
  }

  // A tab window of a granted browser that nobody reads (a private window,
  // another profile's) is not protected, whatever is in front: a start is
  // refused with what to do, a resume goes ahead (the session keeps such a
  // browser away itself). A browser refused for such a window is refused for
  // that reason, not with the words of an extension that is off.
  void aWindowNobodyReads_data() {
    QTest::addColumn<qint32>("front");
    QTest::addColumn<bool>("mayProceed");
    QTest::addColumn<bool>("refusedByBridge");  // it stayed on screen long enough: Chrome's consent is refused
    QTest::addColumn<bool>("refused");
    QTest::newRow("start") << qint32(chromePid) << false << false << true;
    QTest::newRow("resume") << qint32(chromePid) << true << false << false;
    QTest::newRow("another application in front") << qint32(editorPid) << false << false << true;
    QTest::newRow("another browser in front") << qint32(safariPid) << false << false << true;
    QTest::newRow("Kelvo in front") << qint32(ownPid) << false << false << true;
    QTest::newRow("a refused browser's start") << qint32(ownPid) << false << true << true;
    QTest::newRow("a refused browser's resume, nothing else granted") << qint32(ownPid) << true << true << true;
  }
  void aWindowNobodyReads() {
    QFETCH(qint32, front);
    QFETCH(bool, mayProceed);
    QFETCH(bool, refusedByBridge);
    QFETCH(bool, refused);
    Fixture f;
    if (refusedByBridge) {
      // Nothing may be granted in this case: Chrome is denied and Safari undecided, so even a
      // resume is refused. Chrome must be named although Safari comes first and Kelvo itself is in
      // front, because Chrome has the recorded window refusal.
      f.automation.unseenWindowRefusals.insert(kChrome, UnseenWindow::otherProfile);
      f.setPermission(kChrome, Permission::denied());
      f.setPermission(kSafari, Permission::notDetermined());
    } else {
      // Chrome keeps its grant here and only has a window that can't be read. That refuses a start
      // but lets a resume through.
      f.automation.unseenTabWindows.insert(kChrome, UnseenWindow::otherProfile);
    }
    f.workspace.setFrontmost(front);
    Readiness unseen = Readiness::unavailable(
        "Chrome",
        "Kelvo can't see a Chrome window on screen. Add the Kelvo extension to the other instance or profile it belongs to.",
        kChrome);
    unseen.refusal = BrowserRefusal::otherProfile;  // which names its fix wherever it is shown
    QCOMPARE(f.blocker->startReadiness({"example.com"}, mayProceed), refused ? unseen : Readiness::ready());
  }

  // ---------------------------------------------------------------- the first status of a start

  void aStartShowsTheReadiness() {
    Fixture f;
    // The test counts on Firefox being the first row of the table. If it weren't, the snapshot
    // wouldn't list the browser in front and no warning would be posted.
    f.automation.snapshot.unsupportedBrowsers = {PermissionsManager::unsupportedWebsiteBrowsers().first()};
    f.workspace.setFrontmost(firefoxPid);
    QVERIFY(f.start());
    // A warning is shown in place of the monitoring status, yet the start succeeds and blocking is
    // on.
    QCOMPARE(f.posted, QList<Status>{Status::warning("Firefox", switchBrowser("Firefox"))});
    QVERIFY(f.blocker->isBlocking());

    Fixture g;
    g.workspace.setFrontmost(editorPid);
    QVERIFY(g.start());
    // A ready answer has no text of its own, so the first status is monitoring, under the general
    // name "Browser" because the editor is in front.
    QCOMPARE(g.posted, QList<Status>{Status::monitoring("Browser")});
  }

  void aRefusedStartShowsWhatTheUserMustDo() {
    Fixture f;
    f.automation.snapshot.hasLoaded = false;
    // Taken by reference so that the snapshot itself changes. Each grant has to go, since a single
    // remembered one would let the start succeed before loading has finished.
    for (auto& entry : f.automation.snapshot.supportedBrowsers) entry.status = Permission::notDetermined();
    QVERIFY(!f.start());
    QCOMPARE(f.posted, QList<Status>{Status::unavailable("Browser", kStillChecking)});
  }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(WebsiteBlockerReadinessTest)
#include "tst_websiteblockerreadiness.moc"
