// The program itself, launched for the first time on a desktop (Xvfb, openbox)
// in a fresh home: the user clicks through onboarding and makes a preset with
// a website, and two seconds later the program is killed (SIGKILL, as at a
// power cut or an out-of-memory kill). The next launch opens the main window,
// not onboarding, and shows the preset with its website.
// The test runs itself as the program, with a driver that works the real
// windows from inside the program's main loop and says what it saw on stdout.
// Skipped, with the reason, when Xvfb or openbox is missing.
#include "app/shell/MainWindowController.h"
#include "platform/linux/PrivateFolder.h"
#include "support/BuiltPaths.h"
#include "support/ProgramDriver.h"
#include "support/QuickClicks.h"
#include "support/MissingPart.h"

#include <QThread>
#include <csignal>

namespace {
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
const char* kChildMode = "KELVO_KILLED_FIRST_LAUNCH_CHILD";
using ProgramDriver::driverLine;
using ProgramDriver::say;
const QString kPresetName = QStringLiteral("Reading hour");
const QString kWebsite = QStringLiteral("news.example");

QQuickWindow* shownMainWindow() {
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (auto* main = qobject_cast<KelvoMainWindow*>(w); main && main->isVisible()) return main;
  return nullptr;
}

QQuickItem* findChip(QQuickItem* from, const QString& title) {
  for (QQuickItem* child : from->childItems()) {
    if (child->isVisible() && child->objectName() == QLatin1String("websiteChip") &&
        child->property("title").toString() == title)
      return child;
    if (QQuickItem* found = findChip(child, title)) return found;
  }
  return nullptr;
}

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The tour's card is shown, and is not over the item of that name; the last
// step's card, which leaves where it stood, is gone.
bool cardRestsBeside(const QString& name) {
  const QuickClicks::Found card = QuickClicks::findShown(QStringLiteral("tourCard"));
  const QuickClicks::Found item = QuickClicks::findShown(name);
  const QuickClicks::Found leaving = QuickClicks::findShown(QStringLiteral("tourLeavingCard"));
  return card && item && card.window == item.window && !sceneRect(card.item).intersects(sceneRect(item.item)) &&
         !(leaving && leaving.item->isVisible());
}

// A control a user can press: enabled, and neither it nor what holds it still
// fading or growing in (a dialog opening).
bool settled(const QString& name) {
  const QuickClicks::Found found = QuickClicks::findShown(name);
  if (!found || !found.item->isEnabled()) return false;
  for (const QQuickItem* i = found.item; i; i = i->parentItem())
    if (i->opacity() != 1 || i->scale() != 1) return false;
  return true;
}

// Clicks the control once a user could press it.
bool clickSettled(const QString& name) {
  if (!QTest::qWaitFor([&] { return settled(name); }, kTimeoutMs)) return false;
  const QuickClicks::Found found = QuickClicks::findShown(name);
  return found && QuickClicks::click(found.window, name, [name] { return settled(name); }, kTimeoutMs);
}

// The main window shows the preset by its name and its website.
bool mainWindowShowsPreset() {
  QQuickWindow* main = shownMainWindow();
  return main && QuickClicks::findText(main->contentItem(), kPresetName) && findChip(main->contentItem(), kWebsite);
}

// What a user does at a first launch, by clicks and keys in the real windows.
QByteArray firstLaunch() {
  using namespace QuickClicks;
  for (const char* step : {"letsGoButton", "permissionsContinueButton", "getStartedButton", "skipIntroButton"}) {
    Found onboarding;
    if (!QTest::qWaitFor([&] { return bool(onboarding = findShown(QLatin1String(step))); }, kTimeoutMs))
      return QByteArray("no ") + step;
    const auto settled = [window = onboarding.window] { return onboardingStepSettled(window); };
    if (!click(onboarding.window, QLatin1String(step), settled, kTimeoutMs)) return QByteArray("no click on ") + step;
  }
  if (!QTest::qWaitFor([] { return shownMainWindow() && findShown(QStringLiteral("createEmptyPreset")); }, kTimeoutMs))
    return "no main window with createEmptyPreset";
  // The first-run tour comes over the main window and points at the button to
  // make a preset: the click goes through its cut-out.
  if (!QTest::qWaitFor([] { return bool(findShown(QStringLiteral("tourCard"))); }, kTimeoutMs)) return "no tour";
  if (!clickShown(QStringLiteral("createEmptyPreset"), kTimeoutMs)) return "no createEmptyPreset";
  // Its next step spotlights the new preset's form: the new card grows in
  // beside the form while the last one shrinks and fades where it stood, over
  // the form's controls. A click on a card does nothing, so the user works in
  // the form once the cards have settled.
  if (!QTest::qWaitFor([] { return cardRestsBeside(QStringLiteral("presetEditor")); }, kTimeoutMs))
    return "the tour's card does not come to rest beside the preset's form";
  if (!typeInto(QStringLiteral("presetNameField"), kPresetName, kTimeoutMs)) return "no presetNameField";
  if (!clickSettled(QStringLiteral("addWebsiteButton"))) return "no addWebsiteButton";
  if (!typeInto(QStringLiteral("websiteEntry"), kWebsite, kTimeoutMs)) return "no websiteEntry";
  if (!clickSettled(QStringLiteral("websiteAddButton"))) return "no websiteAddButton";
  if (!QTest::qWaitFor([] { return shownMainWindow() && findChip(shownMainWindow()->contentItem(), kWebsite); },
                       kTimeoutMs))
    return "the website is not in the draft";
  if (!clickSettled(QStringLiteral("saveButton"))) return "no saveButton";
  // Saved once the form is gone and the main window shows the preset.
  if (!QTest::qWaitFor([] { return !findShown(QStringLiteral("saveButton")) && mainWindowShowsPreset(); }, kTimeoutMs))
    return "the preset is not shown after its save";
  return "saved";
}

// The relaunch: the main window with the preset, or onboarding again.
QByteArray relaunch() {
  QByteArray seen;
  (void)QTest::qWaitFor([&] {
    if (QuickClicks::findShown(QStringLiteral("welcomeStep"))) seen = "onboarding";
    else if (mainWindowShowsPreset()) seen = "main window with the preset";
    return !seen.isEmpty();
  }, kTimeoutMs);
  return seen.isEmpty() ? QByteArray("neither onboarding nor the preset") : seen;
}

// Runs beside the program's own launch, once its event loop runs, says what it
// saw, and leaves the first launch running for the kill.
void drive() {
  if (QThread::currentThread()->loopLevel() < 1) {
    QMetaObject::invokeMethod(qApp, &drive, Qt::QueuedConnection);
    return;
  }
  const bool first = qgetenv(kChildMode) == "first";
  say(first ? firstLaunch() : relaunch());
  if (!first) QCoreApplication::exit(0);
}

void startDriver() { QMetaObject::invokeMethod(qApp, &drive, Qt::QueuedConnection); }

}  // namespace

class TestKilledFirstLaunch : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
#ifndef KELVO_X11CLIENT
    QSKIP("the test client kelvo_x11client was not built");
#else
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty())
      KELVO_MISSING(QStringLiteral("the desktop test needs Xvfb and openbox: ") + missing);
#endif
  }

  void onboardingAndAPresetSurviveAKillTwoSecondsLater() {
#ifdef KELVO_X11CLIENT
    X11TestDesktop desktop{BuiltPaths::resolve(KELVO_X11CLIENT)};
    QVERIFY(desktop.startServer());
    QVERIFY(desktop.startWindowManager());
    QVERIFY(PrivateFolder::ensure(desktop.homePath(QStringLiteral("runtime"))));

    QProcess first;
    QVERIFY(startChild(desktop, "first", first));
    QCOMPARE(driverLine(first, 4 * kTimeoutMs), QByteArray("saved"));
    QTest::qWait(2000);
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(kTimeoutMs));
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);

    QProcess second;
    QVERIFY(startChild(desktop, "relaunch", second));
    QCOMPARE(driverLine(second, 2 * kTimeoutMs), QByteArray("main window with the preset"));
    QVERIFY(second.waitForFinished(kTimeoutMs));
#endif
  }

 private:
  static bool startChild(const X11TestDesktop& desktop, const char* mode, QProcess& child) {
    const QProcessEnvironment env = ProgramDriver::environment(desktop, kChildMode, QString::fromLatin1(mode));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    return child.waitForStarted(kTimeoutMs);
  }
};

int main(int argc, char** argv) {
  return ProgramDriver::main<TestKilledFirstLaunch>(argc, argv, kChildMode, &startDriver);
}
#include "tst_killedfirstlaunch.moc"
