// The program's windows load and draw offscreen: the onboarding window's
// welcome step and the main window with its root view.
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/shell/MainWindowController.h"
#include "app/onboarding/OnboardingFlowWindow.h"
#include "platform/fake/ManualClock.h"
#include "ShellFixture.h"
#include "ui/main/KelvoReferenceSidebarPalette.h"

namespace {
bool hasContent(const QImage& image) {
  const QRgb background = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (image.pixel(x, y) != background) return true;
  return false;
}
// Items made by a repeater are not QObject children of it: walk the item tree.
QQuickItem* visualChild(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = visualChild(child, name)) return found;
  }
  return nullptr;
}
}  // namespace

class TestAppSmoke : public QObject {
  Q_OBJECT
 private slots:
  void onboardingWindowDrawsAndFinishes() {
    ManualClock clock;
    OnboardingFlowWindow window(QStringLiteral("Kelvo"), KelvoOnboardingAccount{}, clock);
    int finished = 0;
    window.screen().onFinished = [&finished] { ++finished; };
    window.showCentered();
    auto* quick = qobject_cast<QQuickView*>(window.window());
    QVERIFY(quick);
    QTRY_VERIFY(quick->isExposed());
    QCOMPARE(quick->size(), QSize(1176, 744));
    QCOMPARE(quick->minimumSize(), QSize(1080, 672));
    QCOMPARE(quick->title(), QStringLiteral("Welcome to Kelvo"));
    QVERIFY(quick->flags() & Qt::FramelessWindowHint);
    QVERIFY(quick->rootObject()->findChild<QQuickItem*>(QStringLiteral("welcomeStep")));
    const QImage image = quick->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(hasContent(image));
    // Without an account to set up, the flow goes through its later steps to the end, once.
    auto& flow = static_cast<OnboardingFlowWindow&>(window).flowScreen().flow();
    flow.letsGo();
    QCOMPARE(flow.step(), KelvoOnboardingFlowStep::permissions);
    flow.goTo(KelvoOnboardingFlowStep::preferences);
    flow.completePreferences();
    QCOMPARE(flow.step(), KelvoOnboardingFlowStep::intro);
    flow.finishOnboardingSequence();
    flow.finishOnboardingSequence();
    QCOMPARE(finished, 1);
  }

  // The sign-in over the main window: the card of the flow, pre-filled from
  // the prompt; Escape dismisses it once and the settings show the account page.
  void signInCardOverTheMainWindow() {
    ShellFixture f;
    f.completeOnboarding();
    QList<OnboardingFlowScreen*> made;
    // The shell's own maker for the embedded sign-in, over a silent account service.
    auto services = f.services();
    services.makeSignInScreen = [&f, &made](const std::optional<KelvoSignInPrompt>& prompt) {
      auto screen = std::make_unique<OnboardingFlowScreen>(
          OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly,
                                        KelvoOnboardingAccountSetup::accountless, prompt, QStringLiteral("Kelvo")},
          KelvoOnboardingAccount{}, f.clock);
      made << screen.get();
      return screen;
    };
    auto delegate = std::make_unique<AppDelegate>(AppDelegate::Dependencies{
        f.defaults, f.center, f.clock, f.tour, [](const QString&) -> std::optional<QString> { return std::nullopt; },
        services, QStringLiteral("Kelvo")});
    delegate->showAuthentication(KelvoSignInPrompt{QStringLiteral("ann@example.com")});
    QCOMPARE(made.size(), 1);
    auto& navigation = delegate->mainWindowController()->navigationModel();
    QCOMPARE(navigation.authenticationViewController(), made.first());
    QQuickWindow* window = delegate->mainWindowController()->window();
    QTRY_VERIFY(window->isExposed());
    QQuickItem* card = nullptr;
    QTRY_VERIFY((card = visualChild(window->contentItem(), QStringLiteral("signInCardView"))));
    QCOMPARE(made.first()->flow().email(), QStringLiteral("ann@example.com"));
    QCOMPARE(made.first()->flow().step(), KelvoOnboardingFlowStep::email);
    QTRY_COMPARE(window->contentItem()->findChild<QQuickItem*>(QStringLiteral("signInLayer"))->opacity(), 1.0);
    const QImage image = window->grabWindow();
    if (const QString dir = qEnvironmentVariable("KELVO_GRAB_DIR"); !dir.isEmpty())
      image.save(dir + QStringLiteral("/onboarding-card-over-main-window.png"));
    QVERIFY(hasContent(image));
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!navigation.authenticationViewController());
    QCOMPARE(navigation.tab(), KelvoAppNavigationModel::settings);
    QCOMPARE(navigation.settingsRoute(), KelvoSettingsRoute::account);
  }

  void mainWindowShows() {
    ShellFixture f;
    f.completeOnboarding();
    auto delegate = f.makeDelegate();
    delegate->showMainWindow();
    QQuickWindow* window = delegate->mainWindowController()->window();
    QTRY_VERIFY(window->isExposed());
    const QImage image = window->grabWindow();
    QVERIFY(!image.isNull());
    // The root view fills the window: its sidebar's ground at the top left.
    QCOMPARE(image.pixelColor(10, 10), KelvoReferenceSidebarPalette::background());
    QVERIFY(delegate->mainWindowController()->contentContainer());
    QCOMPARE(delegate->mainWindowController()->contentContainer()->size(), QSizeF(window->size()));
  }
};

QTEST_MAIN(TestAppSmoke)
#include "tst_appsmoke.moc"
