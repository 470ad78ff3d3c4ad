// The program's windows load and draw offscreen: the onboarding window's
// welcome step and the main window with its root view.
#include <QAccessible>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include "app/shell/MainWindowController.h"
#include "app/onboarding/OnboardingFlowWindow.h"
#include "app/onboarding/OnboardingSystemLive.h"
#include "platform/fake/ManualClock.h"
#include "support/DesktopEntryHome.h"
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

  // The permissions step of the program's own onboarding window: a browser
  // installed through its desktop entry shows that entry's icon (the live
  // lookup the app chooser uses), one without an entry its monogram; each
  // button names its browser for a screen reader; the progress bar is the
  // 9-point capsule with the blue-to-white fill.
  void browserRowsShowTheirDesktopIcon() {
    DesktopEntryHome home;
    QVERIFY(home.isValid());
    QVERIFY(home.addApp(QStringLiteral("chromium-browser"), QStringLiteral("Chromium"), QStringLiteral("chromium %U"),
                        QColor(217, 78, 43)));

    BrowserPermissionSnapshotState snapshot;
    snapshot.supportedBrowsers << BrowserPermissionSnapshot{
        {"Chromium", "org.chromium.Chromium", "Chromium", AutomationBrowser::Family::chromium},
        AutomationPermissionStatus::notDetermined()};
    snapshot.supportedBrowsers << BrowserPermissionSnapshot{
        {"Google Chrome", "com.google.Chrome", "Google Chrome", AutomationBrowser::Family::chromium},
        AutomationPermissionStatus::notDetermined()};
    snapshot.hasLoaded = true;
    KelvoOnboardingSystem system;
    system.browserSnapshot = [snapshot] { return snapshot; };
    system.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::allow; };
    system.browserIconSource = OnboardingSystemLive::make().browserIconSource;

    ManualClock clock;
    OnboardingFlowWindow window(QStringLiteral("Kelvo"), KelvoOnboardingAccount{}, clock, std::move(system));
    window.showCentered();
    auto* quick = qobject_cast<QQuickView*>(window.window());
    QVERIFY(quick);
    QTRY_VERIFY(quick->isExposed());
    window.flowScreen().flow().letsGo();
    QQuickItem* root = quick->rootObject();
    QTRY_VERIFY(visualChild(root, "browserRow_org.chromium.Chromium"));
    QQuickItem* chromium = visualChild(root, "browserRow_org.chromium.Chromium");
    QQuickItem* chrome = visualChild(root, "browserRow_com.google.Chrome");
    QVERIFY(chrome);
    QTRY_VERIFY(visualChild(chromium, "browserIcon")->isVisible());
    QVERIFY(!visualChild(chromium, "browserMonogramTile")->isVisible());
    QVERIFY(!visualChild(chrome, "browserIcon")->isVisible());
    QVERIFY(visualChild(chrome, "browserMonogramTile")->isVisible());
    // Without its icon a browser shows the two letters of its own, not the first of its name.
    QCOMPARE(visualChild(chrome, "browserMonogram")->property("text").toString(), QStringLiteral("Ch"));
    // The idle button's capsule: white at 0.16.
    const QColor idleFill = visualChild(chrome, "browserActionButton")->property("color").value<QColor>();
    QCOMPARE(idleFill.rgb(), QColor(Qt::white).rgb());
    QVERIFY2(qAbs(idleFill.alphaF() - 0.16) < 0.005, qPrintable(QString::number(idleFill.alphaF())));

    for (const auto& [row, name] : {std::pair{chromium, "Allow Chromium"}, std::pair{chrome, "Allow Google Chrome"}}) {
      QAccessibleInterface* button = QAccessible::queryAccessibleInterface(visualChild(row, "browserActionButton"));
      QVERIFY(button);
      QCOMPARE(button->role(), QAccessible::Button);
      QCOMPARE(button->text(QAccessible::Name), QString::fromLatin1(name));
    }

    // Past the step's fade, the icon and the bar as drawn.
    QQuickItem* content = visualChild(root, "stepContent");
    QTRY_COMPARE(content->opacity(), 1.0);
    const QImage image = quick->grabWindow();
    const QString dir = qEnvironmentVariable("KELVO_GRAB_DIR");
    if (!dir.isEmpty()) image.save(dir + QStringLiteral("/onboarding-browser-icons.png"));
    const qreal dpr = image.devicePixelRatio();
    const auto pixelAt = [&](QQuickItem* item, QPointF at) {
      const QPointF scene = item->mapToScene(at) * dpr;
      return image.pixelColor(scene.toPoint());
    };
    QQuickItem* icon = visualChild(chromium, "browserIcon");
    QCOMPARE(pixelAt(icon, {icon->width() / 2, icon->height() / 2}), QColor(217, 78, 43));

    QQuickItem* bar = visualChild(root, "progressBar");
    QQuickItem* fill = visualChild(bar, "progressFill");
    QCOMPARE(bar->height(), 9.0);
    const double progress = window.flowScreen().flow().property("progress").toDouble();
    QVERIFY(progress > 0 && progress < 1);
    QTRY_COMPARE(fill->width(), bar->width() * progress);
    const QImage settled = quick->grabWindow();
    const auto colourAt = [&](QQuickItem* item, QPointF at) {
      return settled.pixelColor((item->mapToScene(at) * dpr).toPoint());
    };
    const QColor start = colourAt(fill, {3, 4.5});
    const QColor end = colourAt(fill, {fill->width() - 3, 4.5});
    QVERIFY2(start.blue() > start.red() + 80, qPrintable(start.name()));  // the blue end
    QVERIFY2(end.red() > start.red() + 60 && end.blue() >= start.blue(), qPrintable(end.name()));  // towards white
    const QColor track = colourAt(bar, {bar->width() - 3, 4.5});
    QVERIFY2(track.lightness() < end.lightness(), qPrintable(track.name()));  // the faint track past the fill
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
