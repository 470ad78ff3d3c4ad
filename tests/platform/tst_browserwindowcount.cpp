// The judgement of a browser's tab windows by count: the desktop's windows and
// the extensions' lists in, refusals and their reasons out, at times the test sets.
#include "platform/linux/BrowserWindowCount.h"

#include <QTest>

using BrowserExtensionProtocol::Window;

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");
using Count = BrowserWindowCount;
using Grace = Count::Grace;

// "1n 1m 2n": a tab window of instance 1 not minimised, one minimised, one of instance 2.
QList<Count::TabWindow> desktop(const QString& text) {
  QList<Count::TabWindow> windows;
  for (const QString& token : text.split(u' ', Qt::SkipEmptyParts))
    windows.append({token.left(1).toLongLong(), token.endsWith(u'm')});
  return windows;
}

// "nm": the windows instance 1's extension lists, as shown or minimised; "-": it lists none yet.
std::optional<QList<Window>> listed(const QString& text) {
  if (text == QLatin1String("-")) return std::nullopt;
  QList<Window> windows;
  for (const QChar state : text)
    windows.append({windows.size() + 1, QStringLiteral("normal"), false,
                    state == u'm' ? QStringLiteral("minimized") : QStringLiteral("normal"), 0, 0, 800, 600, 1});
  return windows;
}

Count::Scene scene(const QString& windows, const QString& list, bool seesPrivate = false,
                   std::optional<Grace> second = std::nullopt) {
  Count::Scene s;
  s.windows = desktop(windows);
  s.extensions = {{1, kChromium, listed(list), seesPrivate, 0}};
  if (second) s.instances.insert(2, {kChromium, *second, std::nullopt});
  return s;
}

// Counts every window check (half a second) up to `until`.
void run(Count& count, const Count::Scene& s, double from, double until) {
  for (double t = from; t <= until + 1e-9; t += 0.5) count.judge(s, t);
}

int reason(const std::optional<UnseenWindow>& why) { return why ? int(*why) : -1; }

}  // namespace

class TestBrowserWindowCount : public QObject {
  Q_OBJECT

 private slots:
  void theCountDecides_data() {
    QTest::addColumn<QString>("windows");  // on the desktop
    QTest::addColumn<QString>("listed");   // by instance 1's extension
    QTest::addColumn<bool>("seesPrivate");
    QTest::addColumn<int>("second");       // the grace of instance 2, without an extension; -1: none
    QTest::addColumn<double>("at");
    QTest::addColumn<int>("refused");      // the reason; -1: not refused
    const int none = -1;
    const int privateOrProfile = int(UnseenWindow::privateOrOtherProfile);
    const int profile = int(UnseenWindow::otherProfile);
    const int outdated = int(UnseenWindow::extensionOutdated);
    const double delay = Count::kUnseenWindowRefuseSeconds;
    const double grace = Count::kConnectGraceSeconds;
    QTest::newRow("a private window beside a normal window on another workspace")
        << "1n 1n" << "n" << false << none << delay << privateOrProfile;
    QTest::newRow("not before the short delay") << "1n 1n" << "n" << false << none << delay - 0.5 << none;
    QTest::newRow("every window listed") << "1n 1n" << "nn" << false << none << 30.0 << none;
    QTest::newRow("the private window minimised") << "1n 1m" << "n" << false << none << 30.0 << none;
    QTest::newRow("beside the user's minimised window") << "1m 1n" << "m" << false << none << delay << privateOrProfile;
    QTest::newRow("all minimised, one unlisted") << "1m 1m" << "m" << false << none << 30.0 << none;
    QTest::newRow("an extension that sees private windows: another profile's")
        << "1n 1n" << "n" << true << none << delay << profile;
    QTest::newRow("no window list yet, within the grace") << "1n" << "-" << false << none << grace - 0.5 << none;
    QTest::newRow("no window list past the grace") << "1n" << "-" << false << none << grace << outdated;
    QTest::newRow("another instance denied the grace") << "1n 2n" << "n" << false << int(Grace::denied) << delay
                                                       << profile;
    QTest::newRow("another instance denied, not before the delay")
        << "1n 2n" << "n" << false << int(Grace::denied) << delay - 0.5 << none;
    QTest::newRow("another instance denied, its window minimised")
        << "1n 2m" << "n" << false << int(Grace::denied) << 30.0 << none;
    QTest::newRow("another instance within its grace") << "1n 2n" << "n" << false << int(Grace::given) << grace - 0.5
                                                        << none;
    QTest::newRow("another instance past its grace") << "1n 2n" << "n" << false << int(Grace::given) << grace << profile;
    QTest::newRow("another instance whose records are being read")
        << "1n 2n" << "n" << false << int(Grace::unknown) << 5.0 << none;
    QTest::newRow("another instance and a private window") << "1n 1n 2n" << "n" << false << int(Grace::denied) << delay
                                                            << privateOrProfile;
  }
  void theCountDecides() {
    QFETCH(QString, windows);
    QFETCH(QString, listed);
    QFETCH(bool, seesPrivate);
    QFETCH(int, second);
    QFETCH(double, at);
    QFETCH(int, refused);
    Count count;
    const auto s = scene(windows, listed, seesPrivate, second < 0 ? std::nullopt : std::optional(Grace(second)));
    run(count, s, 0, at);
    QCOMPARE(reason(count.refusal(kChromium, at)), refused);
    if (refused >= 0) QCOMPARE(reason(count.unseenNow(kChromium)), refused);
  }

  // The session minimising the browser does not lift a refusal; the unlisted
  // window closing does, and so does the extension listing it.
  void aRefusalLiftsWhenNoUnlistedWindowIsLeft_data() {
    QTest::addColumn<QString>("after");   // the desktop after the session minimised it all
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("lifted");
    QTest::newRow("minimised by the session") << "1m 1m" << "m" << false;
    QTest::newRow("the private window closed") << "1m" << "m" << true;
    QTest::newRow("the extension lists it") << "1m 1m" << "mm" << true;
  }
  void aRefusalLiftsWhenNoUnlistedWindowIsLeft() {
    QFETCH(QString, after);
    QFETCH(QString, listed);
    QFETCH(bool, lifted);
    Count count;
    run(count, scene("1n 1n", "n"), 0, 4);
    QVERIFY(count.refusal(kChromium, 4));
    QCOMPARE(count.judge(scene(after, listed), 4.5), lifted);
    run(count, scene(after, listed), 5, 60);
    QCOMPARE(!count.refusal(kChromium, 60), lifted);
  }

  // Both windows on screen, every one listed, but the list still has the
  // second minimised (it was restored without the focus): no unseen window
  // until a fresh list, asked for at once, says so too, or none came in time.
  void aStaleStateWaitsForAFreshList_data() {
    QTest::addColumn<QString>("fresh");        // the list asked for, in half a second; "-": none comes
    QTest::addColumn<bool>("knowsRequest");    // false: an older extension, never asked
    QTest::addColumn<double>("refusedAt");     // -1: never in 30 s
    const double delay = Count::kUnseenWindowRefuseSeconds;
    QTest::newRow("the fresh list agrees") << "nn" << true << -1.0;
    QTest::newRow("the fresh list still disagrees") << "nm" << true << 0.5 + delay;
    QTest::newRow("no fresh list in time") << "-" << true << Count::kFreshListSeconds + delay;
    QTest::newRow("an extension that does not know the request") << "-" << false << delay;
  }
  void aStaleStateWaitsForAFreshList() {
    QFETCH(QString, fresh);
    QFETCH(bool, knowsRequest);
    QFETCH(double, refusedAt);
    Count count;
    Count::Scene s = scene("1n 1n", "nm");
    Count::Extension& extension = s.extensions.first();
    extension.listsWhenAsked = knowsRequest;
    std::optional<double> answerAt;
    std::optional<double> refused;
    int asked = 0;
    for (double t = 0; t <= 30; t += 0.5) {
      if (answerAt && t >= *answerAt) {
        extension.windows = listed(fresh);
        extension.freshListPending = false;
        answerAt.reset();
      }
      count.judge(s, t);
      if (count.freshListsWanted().contains(1)) {
        ++asked;
        extension.freshListAskedAt = t;
        extension.freshListPending = true;
        if (fresh != QLatin1String("-")) answerAt = t + 0.5;
      }
      // While it waits, nothing is unseen: a start is not refused either.
      if (t < 0.5 && knowsRequest) QVERIFY(!count.unseenNow(kChromium));
      if (!refused && count.refusal(kChromium, t)) refused = t;
    }
    QCOMPARE(asked, knowsRequest ? 1 : 0);
    QCOMPARE(refused.value_or(-1.0), refusedAt);
  }

  // A window minimised or restored again asks again; a refusal already there
  // neither lifts nor starts again while the fresh list is on its way.
  void aWindowRestoredAgainAsksAgain() {
    Count count;
    Count::Scene s = scene("1n 1n 1n", "nmm");
    Count::Extension& extension = s.extensions.first();
    count.judge(s, 0);
    QVERIFY(count.freshListsWanted().contains(1));
    extension.freshListAskedAt = 0;
    extension.windows = listed("nmm");  // still disagrees
    extension.freshListPending = false;
    run(count, s, 0.5, 4);
    QCOMPARE(count.refusal(kChromium, 4), UnseenWindow::privateOrOtherProfile);
    // The third window is minimised: the shown ones differ, so a fresh list is asked again.
    s.windows = desktop("1n 1n 1m");
    count.judge(s, 4.5);
    QVERIFY(count.freshListsWanted().contains(1));
    extension.freshListAskedAt = 4.5;
    extension.freshListPending = true;
    run(count, s, 5, 5);
    QVERIFY(count.refusal(kChromium, 5));
    extension.windows = listed("nnm");
    extension.freshListPending = false;
    count.judge(s, 5.5);
    QVERIFY(!count.refusal(kChromium, 5.5));
    run(count, s, 6, 30);
    QVERIFY(!count.refusal(kChromium, 30));
    QVERIFY(count.freshListsWanted().isEmpty());
  }

  // A relaunch goes on with the grace of the instance before it, and one
  // denied the grace is refused within the short delay at every launch.
  void theGraceIsNotRenewedByRelaunching_data() {
    QTest::addColumn<int>("grace");
    QTest::addColumn<double>("refusedWithin");  // of each launch's first window
    QTest::newRow("denied") << int(Grace::denied) << Count::kUnseenWindowRefuseSeconds;
    QTest::newRow("given") << int(Grace::given) << Count::kConnectGraceSeconds;
  }
  void theGraceIsNotRenewedByRelaunching() {
    QFETCH(int, grace);
    QFETCH(double, refusedWithin);
    Count count;
    double t = 0;
    for (int launch = 0; launch < 3; ++launch) {
      // Instance 2, 3, 4 in turn; each quits as soon as it is refused.
      Count::Scene s = scene(QStringLiteral("1n %1n").arg(2 + launch), "n");
      s.instances.insert(2 + launch, {kChromium, Grace(grace), std::nullopt});
      const double start = t;
      while (!count.refusal(kChromium, t)) {
        count.judge(s, t);
        t += 0.5;
        QVERIFY2(t - start <= refusedWithin + 0.5, qPrintable(QStringLiteral("launch %1 not refused").arg(launch + 1)));
      }
      if (launch == 0) refusedWithin = Count::kUnseenWindowRefuseSeconds;  // the grace is spent
      t += 1;
      count.judge(scene("1n", "n"), t);
      QVERIFY(!count.refusal(kChromium, t));
    }
  }

  // An instance whose extension went away is refused once that settled.
  void anInstanceWhoseExtensionWentAway() {
    Count count;
    Count::Scene s = scene("1n 2n", "n");
    s.instances.insert(2, {kChromium, Grace::given, 1.0});
    run(count, s, 0, 1 + Count::kDisconnectSettleSeconds - 0.5);
    QVERIFY(!count.refusal(kChromium, 2));
    count.judge(s, 1 + Count::kDisconnectSettleSeconds);
    QCOMPARE(count.refusal(kChromium, 3), UnseenWindow::otherProfile);
  }

  // A browser not connected at all is left to its grace as a whole.
  void aBrowserWithoutAnyExtensionIsNotCounted() {
    Count count;
    Count::Scene s;
    s.windows = desktop("2n");
    s.instances.insert(2, {kChromium, Grace::denied, std::nullopt});
    run(count, s, 0, 30);
    QVERIFY(!count.refusal(kChromium, 30));
    QCOMPARE(count.firstShownAt(2), std::optional(0.0));
  }
};

QTEST_GUILESS_MAIN(TestBrowserWindowCount)
#include "tst_browserwindowcount.moc"
