// A desktop that gives no control over other apps' windows: an X server with
// no window manager, and one with a window manager in a session that says it
// is Wayland. The live Accessibility check answers no on both; a first launch
// still goes from the welcome step to the main window by clicks alone, a
// preset with websites only starts, and one with apps is refused, saying why.
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "ShellFixture.h"
#include "app/onboarding/OnboardingFlowWindow.h"
#include "platform/linux/x11/X11Accessibility.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Workspace.h"
#include "support/BuiltPaths.h"
#include "support/QuickClicks.h"
#include "support/SessionFixture.h"
#include "support/X11TestDesktop.h"
#include "support/WindowWait.h"
#include "support/MissingPart.h"

namespace {
// The engine's permissions over the live Accessibility check.
struct LivePermissions : FakePermissions {
  bool isAccessibilityTrusted() override { return Accessibility::shared().isProcessTrusted(); }
};
}  // namespace

class TestLimitedDesktop : public QObject {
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

  void withoutAppControl_data() {
    QTest::addColumn<bool>("wayland");
    QTest::newRow("X11 without a window manager") << false;
    QTest::newRow("Wayland session") << true;
  }
  void withoutAppControl() {
#ifdef KELVO_X11CLIENT
    QFETCH(bool, wayland);
    X11TestDesktop desktop{BuiltPaths::resolve(KELVO_X11CLIENT)};
    QVERIFY(desktop.startServer());
    // On Wayland even a window manager that allows it changes nothing.
    if (wayland) QVERIFY(desktop.startWindowManager());
    if (wayland) qputenv("XDG_SESSION_TYPE", "wayland");
    else qunsetenv("XDG_SESSION_TYPE");
    auto workspace = std::make_shared<X11Workspace>(std::make_shared<X11Connection>(desktop.display()),
                                                    X11WorkspaceOptions{});
    Accessibility::setShared(std::make_shared<X11Accessibility>(workspace, X11Accessibility::isWaylandSession()));
    QVERIFY(!Accessibility::shared().isProcessTrusted());

    // A first launch, clicked through.
    ShellFixture shell;
    OnboardingFlowWindow* onboarding = nullptr;
    auto services = shell.services();
    services.isAccessibilityTrusted = [] { return Accessibility::shared().isProcessTrusted(); };
    services.makeOnboardingWindow = [&shell, &onboarding] {
      KelvoOnboardingSystem system;
      system.isAccessibilityTrusted = [] { return Accessibility::shared().isProcessTrusted(); };
      system.setOpenAtLogin = [](bool) { return QString(); };
      auto window = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), KelvoOnboardingAccount{},
                                                           shell.clock, std::move(system));
      onboarding = window.get();
      return window;
    };
    auto delegate = std::make_unique<AppDelegate>(AppDelegate::Dependencies{
        shell.defaults, shell.center, shell.clock, shell.tour,
        [](const QString&) -> std::optional<QString> { return std::nullopt; }, services, QStringLiteral("Kelvo")});
    delegate->applicationDidFinishLaunching();
    QVERIFY(onboarding);
    auto* view = qobject_cast<QQuickView*>(onboarding->window());
    QVERIFY(WindowWait::exposed(view));
    const auto click = [view](const char* name) {
      return QuickClicks::click(view, QLatin1String(name), [view] { return QuickClicks::onboardingStepSettled(view); });
    };
    QVERIFY(click("letsGoButton"));
    QVERIFY(QTest::qWaitFor([&] { return QuickClicks::findItem(view->contentItem(), QStringLiteral("permissionsStep")); }));
    auto& flow = onboarding->flowScreen().flow();
    QTRY_COMPARE(flow.appControlUnavailableMessage(), KelvoOnboardingFlowView::kAppControlUnavailableMessage);
    QVERIFY(click("permissionsContinueButton"));
    QTRY_COMPARE(flow.step(), KelvoOnboardingFlowStep::preferences);
    QVERIFY(click("getStartedButton"));
    QTRY_COMPARE(flow.step(), KelvoOnboardingFlowStep::intro);
    // The intro ends by itself.
    shell.clock.advance(KelvoOnboardingFlowView::kIntroReadinessFallbackSeconds);
    shell.clock.advance(KelvoOnboardingFlowView::kIntroDurationSeconds + 1);
    QTRY_VERIFY(delegate->mainWindowController());
    QVERIFY(delegate->isOnboardingComplete());
    QTRY_VERIFY(delegate->mainWindowController()->window()->isVisible());

    // The session engine over the same check.
    Fixture sessions({}, false);
    sessions.permissions = std::make_shared<LivePermissions>();
    sessions.make();
    const auto websites = sessions.preset({}, {}, {QStringLiteral("news.example")});
    QVERIFY(sessions.manager->startSessionFromPreset(websites, 1500, true, FocusSessionManager::SessionStartOrigin::manual()));
    QCOMPARE(sessions.manager->currentState(), FocusSessionManager::State::active);
    QVERIFY(sessions.presented.isEmpty());
    sessions.manager->endSession(FocusSessionManager::SessionEndReason::userStopped);

    const auto apps = sessions.preset({QStringLiteral("chat.desktop")}, {QStringLiteral("Chat")});
    QVERIFY(!sessions.manager->startSessionFromPreset(apps, 1500, true, FocusSessionManager::SessionStartOrigin::manual()));
    QCOMPARE(sessions.manager->currentState(), FocusSessionManager::State::idle);
    QCOMPARE(sessions.presented, QStringList{FocusSessionManager::kGrantAccessibilityMessage});
    QVERIFY(FocusSessionManager::kGrantAccessibilityMessage.contains(QLatin1String("X11 session")));

    delegate.reset();
    Accessibility::setShared(nullptr);
    qunsetenv("XDG_SESSION_TYPE");
#endif
  }
};

QTEST_MAIN(TestLimitedDesktop)
#include "tst_limiteddesktop.moc"
