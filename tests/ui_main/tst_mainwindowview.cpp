// Loads the main window's root view offscreen (and under Xvfb), grabs it and
// checks what a user sees: the sidebar with Home selected and the empty
// content card; Settings opens its card over the dim layer, which keeps the
// pointer from the sidebar, and a click on the dim layer closes it; a start
// failure shows its alert.
// KELVO_GRAB_DIR=<folder> keeps the grabs for looking at.
#include "platform/DesktopAppearance.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/FakeAccessibility.h"
#include "session/SessionFeedbackRouter.h"
#include "support/AnimationClock.h"
#include "support/AnimationTiming.h"
#include "support/PropertyTrace.h"
#include "support/ScreenGrabs.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoQml.h"
#include "ui/main/KelvoAppNavigationModel.h"
#include "ui/main/KelvoReferenceSidebarPalette.h"
#include "ui/main/KelvoMainScreens.h"
#include "ui/main/KelvoRootViewModel.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using ScreenGrabs::centreOf;

class TestMainWindowView : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickView> view_;

  QQuickItem* item(const char* name) { return view_->rootObject()->findChild<QQuickItem*>(QLatin1String(name)); }
  // The alert lives in the window's overlay, outside the root item.
  QQuickItem* alertItem(const char* name) {
    auto* alert = view_->rootObject()->findChild<QObject*>(QStringLiteral("startErrorAlert"));
    auto* content = alert ? qvariant_cast<QQuickItem*>(alert->property("contentItem")) : nullptr;
    return content ? content->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
  }
  // A focus ring: a bordered rectangle over the control, shown.
  static bool ringShownOn(QQuickItem* control) {
    for (QQuickItem* child : control->childItems()) {
      const QObject* border = child->inherits("QQuickRectangle") ? child->property("border").value<QObject*>() : nullptr;
      if (border && child->isVisible() && border->property("width").toReal() >= 2) return true;
    }
    return false;
  }
  KelvoRootViewModel* rules() {
    return qvariant_cast<KelvoRootViewModel*>(view_->rootObject()->property("viewModel"));
  }
  KelvoAppNavigationModel* navigation() {
    return qvariant_cast<KelvoAppNavigationModel*>(view_->rootObject()->property("navigationModel"));
  }
  QImage grab(const QString& name) {
    return ScreenGrabs::grab(*view_, name);
  }
  QColor pixelAt(const QImage& image, QPointF scenePoint) {
    return image.pixelColor((scenePoint * image.devicePixelRatio()).toPoint());
  }
  // Waits out the card and tab animations.
  void settle() {
    const qreal shown = rules()->isSettingsShown() ? 1.0 : 0.0;
    QTRY_COMPARE(item("settingsLayer")->opacity(), shown);
    QTRY_COMPARE(item("settingsCard")->scale(), shown > 0 ? 1.0 : 0.965);
    QVERIFY(AnimationClock::settle());  // the sidebar's fills
  }

 private slots:
  void initTestCase() {
    // An X11 session whose window manager does not let one program control another's windows.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    auto accessibility = std::make_shared<FakeAccessibility>();
    accessibility->trusted = false;
    Accessibility::setShared(accessibility);
  }
  void cleanupTestCase() { Accessibility::setShared(nullptr); }

  void init() {
    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(1000, 680);
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Main/KelvoRootView.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
  }
  void cleanup() { view_.reset(); }

  void homeIsSelectedInTheSidebarBesideTheContentCard() {
    QImage image = grab(QStringLiteral("home"));
    QQuickItem* sidebar = item("sidebar");
    QVERIFY(sidebar);
    QCOMPARE(sidebar->width(), 240.0);
    // The Home row wears the selected fill, Schedule the sidebar ground.
    const auto rowFill = [&](const char* name) {
      QQuickItem* row = item(name);
      return pixelAt(image, row->mapToScene(QPointF(row->width() - 4, 4))).rgb();
    };
    QCOMPARE(rowFill("sidebarHome"), KelvoReferenceSidebarPalette::selected().rgb());
    QCOMPARE(rowFill("sidebarSchedule"), KelvoReferenceSidebarPalette::background().rgb());
    QCOMPARE(item("sidebarAI")->opacity(), 0.46);
    QCOMPARE(item("sidebarAI")->property("tooltip").toString(), QStringLiteral("AI time tracker coming soon"));
    // The content card: white, 8 points in from the top, the right and the bottom.
    QQuickItem* card = item("contentCard");
    const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    QCOMPARE(cardRect, QRectF(240, 8, 1000 - 240 - 8, 680 - 16));
    QCOMPARE(pixelAt(image, cardRect.center()).rgb(), QColor(Qt::white).rgb());
    QVERIFY(!item("settingsLayer")->isVisible());
  }

  void aPageSetFromTheProgramLoadsInItsSlot() {
    QTemporaryDir dir;
    QFile page(dir.filePath("Page.qml"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("import QtQuick\nItem { objectName: \"pluggedAnalytics\" }\n");
    page.close();
    KelvoMainScreens::shared().setAnalytics(QUrl::fromLocalFile(page.fileName()));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item("sidebarAnalytics")));
    QTRY_VERIFY(item("pluggedAnalytics"));
    KelvoMainScreens::shared().setAnalytics({});
  }

  void settingsCardOpensOverTheDimLayerAndClosesBackToTheLastTab() {
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item("sidebarAnalytics")));
    QCOMPARE(navigation()->tab(), KelvoAppNavigationModel::analytics);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item("sidebarSettings")));
    QCOMPARE(navigation()->tab(), KelvoAppNavigationModel::settings);
    QCOMPARE(rules()->visibleContentTab(), KelvoAppNavigationModel::analytics);
    settle();
    const QImage image = grab(QStringLiteral("settings"));
    QQuickItem* card = item("settingsCard");
    QCOMPARE(card->width(), 860.0);
    QCOMPARE(card->height(), 570.0);
    const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    // White; the card's shadow under it may show through its last bit of
    // fade by a level.
    const QColor centre = pixelAt(image, cardRect.center());
    QVERIFY2(centre.red() >= 253 && centre.green() >= 253 && centre.blue() >= 253, qPrintable(centre.name()));
    // The sidebar shows dimmed (black at 0.34 over the grey ground).
    const QColor dimmed = pixelAt(image, QPointF(4, 4));
    QVERIFY2(qAbs(dimmed.red() - int(0xF3 * 0.66)) <= 3, qPrintable(dimmed.name()));
    // A click on the dim layer closes the card and returns to Analytics.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(4, 340));
    QCOMPARE(navigation()->tab(), KelvoAppNavigationModel::analytics);
    settle();
    QVERIFY(!item("settingsLayer")->isVisible());
  }

  // The dim layer is the card's modal ground: the rows under it neither light
  // up nor show their tooltip, so nothing invites a click that only closes
  // the card; once it is closed the first click on a row counts.
  void theSidebarUnderTheSettingsCardStaysStill_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("closedByClick");
    QTest::newRow("Home, closed by a click") << "sidebarHome" << int(KelvoAppNavigationModel::focus) << true;
    QTest::newRow("Schedule, closed by a click")
        << "sidebarSchedule" << int(KelvoAppNavigationModel::schedule) << true;
    QTest::newRow("Analytics, closed by a click")
        << "sidebarAnalytics" << int(KelvoAppNavigationModel::analytics) << true;
    // As Escape or the close button on the screen close it.
    QTest::newRow("Analytics, closed from the card")
        << "sidebarAnalytics" << int(KelvoAppNavigationModel::analytics) << false;
  }
  void theSidebarUnderTheSettingsCardStaysStill() {
    QFETCH(QString, row);
    QFETCH(int, tab);
    QFETCH(bool, closedByClick);
    navigation()->showSettings(KelvoSettingsRoute::account);
    settle();
    QQuickItem* target = item(row.toLatin1().constData());
    // Left of the card, over the dim layer only.
    const QPoint over = target->mapToScene(QPointF(20, target->height() / 2)).toPoint();
    QVERIFY(!item("settingsCard")->contains(item("settingsCard")->mapFromScene(over)));
    QTest::mouseMove(view_.get(), QPoint(over.x() + 1, over.y()));
    QTest::mouseMove(view_.get(), over);
    QVERIFY(!target->property("isHovered").toBool());
    if (closedByClick) {
      // That click belongs to the dim layer: it closes the card, the tab stays.
      QTest::mouseClick(view_.get(), Qt::LeftButton, {}, over);
    } else {
      rules()->closeSettingsOverlay();
    }
    QVERIFY(!rules()->isSettingsShown());
    QCOMPARE(navigation()->tab(), KelvoAppNavigationModel::focus);
    settle();
    QTest::mouseMove(view_.get(), QPoint(over.x() + 1, over.y()));
    QTRY_VERIFY(target->property("isHovered").toBool());
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, over);
    QCOMPARE(int(navigation()->tab()), tab);
  }

  // A sidebar row's fills follow the pointer and the selection with the
  // row's own springs (response 0.16 s and 0.18 s, so 192 and 216 ms), with
  // reduced motion too. Read millisecond by millisecond.
  void sidebarRowFillsFollowTheirSprings_data() {
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("reduceMotion");
    for (const bool reduce : {false, true}) {
      QTest::addRow("hover%s", reduce ? ", reduce motion" : "") << false << reduce;
      QTest::addRow("selection%s", reduce ? ", reduce motion" : "") << true << reduce;
    }
  }
  void sidebarRowFillsFollowTheirSprings() {
    QFETCH(bool, selection);
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    settle();
    QQuickItem* row = item("sidebarSchedule");
    QVERIFY(row);
    QQuickItem* fill = row->findChild<QQuickItem*>(selection ? "selectionFill" : "hoverFill");
    QVERIFY(fill);
    QCOMPARE(fill->opacity(), 0.0);
    QList<double> path;
    {
      AnimationClock clock;  // the frames come from the test
      if (selection) {
        navigation()->showSchedule();
      } else {
        QTest::mouseMove(view_.get(), centreOf(row) + QPoint(1, 1));
        QTest::mouseMove(view_.get(), centreOf(row));
        QTRY_VERIFY(row->property("isHovered").toBool());
      }
      path = AnimationTiming::follow(clock, [fill] { return fill->opacity(); });
      QVERIFY(clock.finish());
    }
    QCOMPARE(fill->opacity(), 1.0);
    const QString timing =
        AnimationTiming::differences(path, selection ? 216 : 192, QEasingCurve(QEasingCurve::OutCubic), 0.01);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
    if (selection) {
      navigation()->showFocus();
      settle();
    }
  }

  // The sign-in card comes in on the tab switch's quick ease-out, growing from
  // 0.985; with reduced motion it only fades, easing in and out over 0.16 s,
  // so a quarter of the way in it has barely begun.
  void theSignInCardsEntrance_data() {
    ReduceMotion::addRows();
  }
  void theSignInCardsEntrance() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    settle();
    QQuickItem* layer = item("signInLayer");
    QQuickItem* card = item("signInCard");
    QVERIFY(layer && card);
    QCOMPARE(layer->opacity(), 0.0);
    PropertyTrace grow(card, "scale");
    auto* controller = new OnboardingViewController(navigation());  // no page: the card's frame alone
    AnimationClock clock;  // the frames come from the test
    navigation()->presentAuthentication(controller);
    clock.advance(4 * AnimationClock::kFrameMs);
    QVERIFY2((layer->opacity() < 0.5) == reduceMotion, qPrintable(QString::number(layer->opacity())));
    QVERIFY(clock.finish());
    QCOMPARE(layer->opacity(), 1.0);
    QCOMPARE(card->scale(), 1.0);
    QCOMPARE(grow.passedBetween(0.985, 1), !reduceMotion);
    navigation()->dismissAuthentication();
    QVERIFY(clock.finish());
    QCOMPARE(layer->opacity(), 0.0);
  }

  void aClickOnTheSettingsCardKeepsItOpen() {
    navigation()->showSettings(KelvoSettingsRoute::support);
    settle();
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item("settingsCard")));
    QCOMPARE(navigation()->tab(), KelvoAppNavigationModel::settings);
  }

  void aStartFailureShowsItsAlertWithItsButtons() {
    SessionFeedbackRouter::shared().presentStartError(KelvoRootViewModel::kAccessibilitySentence);
    QVERIFY(rules()->hasStartError());
    QVERIFY(!rules()->keyboardNavigationIsActive());
    settle();
    grab(QStringLiteral("start-error"));
    // No desktop settings page can change this: the alert says why and offers no button that opens nothing.
    QTRY_VERIFY(alertItem("startErrorButton0"));
    QCOMPARE(alertItem("startErrorButton0")->property("text").toString(), QStringLiteral("OK"));
    QVERIFY(!alertItem("startErrorButton1")->isVisible());
    QVERIFY(alertItem("startErrorMessage")->property("text").toString().contains(
        QStringLiteral("This window manager doesn't let Kelvo hide and switch apps")));
    // OK holds the keys as the alert opens, its ring waiting for Tab; Tab
    // keeps them there and shows the ring; Space answers it.
    QQuickItem* ok = alertItem("startErrorButton0");
    QTRY_COMPARE(view_->activeFocusItem(), ok);
    QVERIFY(!ringShownOn(ok));
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QTRY_COMPARE(view_->activeFocusItem(), ok);
    QVERIFY(ringShownOn(ok));
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QVERIFY(!rules()->hasStartError());
    // Again: Return, with nothing pressed before, answers it.
    SessionFeedbackRouter::shared().presentStartError(KelvoRootViewModel::kAccessibilitySentence);
    settle();
    QTRY_COMPARE(view_->activeFocusItem(), alertItem("startErrorButton0"));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QVERIFY(!rules()->hasStartError());
    // Again, answered by a click.
    SessionFeedbackRouter::shared().presentStartError(KelvoRootViewModel::kAccessibilitySentence);
    settle();
    QTRY_VERIFY(alertItem("startErrorButton0") && alertItem("startErrorButton0")->isVisible());
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(alertItem("startErrorButton0")));
    QVERIFY(!rules()->hasStartError());
    QVERIFY(rules()->keyboardNavigationIsActive());
  }
};

QTEST_MAIN(TestMainWindowView)
#include "tst_mainwindowview.moc"
