// The tour over the main window's root view: the dimmed layer around each
// target with the card beside it, clicks through the cut-out, the card's
// buttons, the sidebar tabs through the event bridge, and a click on the
// dimmed area. Runs offscreen and under Xvfb; KELVO_GRAB_DIR=<folder> keeps
// the grabs for looking at.
#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "support/AnimationClock.h"
#include "support/AnimationTiming.h"
#include "support/ReduceMotion.h"
#include "support/ScreenGrabs.h"
#include "support/TextSizes.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoAccessibility.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoQml.h"
#include "ui/main/KelvoAppNavigationModel.h"
#include "ui/main/KelvoMainScreens.h"
#include "ui/tour/FirstRunTourController.h"
#include "ui/tour/TourOverlayModel.h"
#include "ui/tour/TourMenuBarPanel.h"
#include "ui/tour/TourTargets.h"

using ScreenGrabs::sceneRect;
using T = TourTargetID;

namespace {
// A home page with the current preset's card and the launch bar.
const char* homeStub = R"(
import QtQuick
import Kelvo.Tour
Item {
    property int cardClicks: 0
    Rectangle {
        objectName: "presetCard"
        TourTarget.id: "currentPreset"
        x: 40; y: 40; width: parent.width - 80; height: 180; radius: 20; color: "#ffffff"
        MouseArea { anchors.fill: parent; onClicked: cardClicks++ }
    }
    Rectangle {
        objectName: "launchBar"
        TourTarget.id: "launchControls"
        x: 40; y: parent.height - 120; width: parent.width - 80; height: 80; radius: 20; color: "#e6e9f2"
    }
}
)";
// What an assistive technology reads from the overlay's announcer: the name
// its Accessible attached object gives it.
QString announcerName(QQuickItem* announcer) {
  if (!announcer) return QStringLiteral("<no announcer>");
  for (QObject* child : announcer->children())
    if (child->inherits("QQuickAccessibleAttached")) {
      if (child->property("role").toInt() != QAccessible::AlertMessage) return QStringLiteral("<not an alert>");
      return child->property("name").toString();
    }
  return QStringLiteral("<not accessible>");
}

// The accessibility events raised, recorded where the platform's bridge would
// get them: the object, and its name and description at that moment.
struct HeardEvent {
  QAccessible::Event type;
  QObject* object;
  QString name;
  QString description;
};
QList<HeardEvent>& heard() {
  static QList<HeardEvent> events;
  return events;
}
void recordEvent(QAccessibleEvent& event) {
  QAccessibleInterface* iface = event.accessibleInterface();
  heard().append({event.type(), event.object(), iface ? iface->text(QAccessible::Name) : QString(),
                  iface ? iface->text(QAccessible::Description) : QString()});
}
// Records the events while it lives.
struct Listening {
  Listening() { KelvoAccessibility::setSink(recordEvent); }
  ~Listening() {
    KelvoAccessibility::setSink({});
    heard().clear();
  }
};
// The focus moved to `object` with that name and description, its name and
// description raised as changed before.
QString heardAs(QObject* object, const QString& name, const QString& description) {
  bool nameChanged = false, descriptionChanged = false;
  for (const HeardEvent& e : heard()) {
    if (e.object != object) continue;
    if (e.type == QAccessible::NameChanged) nameChanged = true;
    if (e.type == QAccessible::DescriptionChanged) descriptionChanged = true;
    if (e.type == QAccessible::Focus) {
      if (!nameChanged || !descriptionChanged) return QStringLiteral("focus before the name and description changed");
      if (e.name != name || e.description != description)
        return QStringLiteral("focus on \"%1\" / \"%2\"").arg(e.name, e.description);
      return QStringLiteral("ok");
    }
  }
  return QStringLiteral("no focus event");
}
}  // namespace

class TourOverlayTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  InMemoryUserDefaults defaults_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  NotificationCenter center_;
  QList<AnalyticsEvent> events_;
  std::unique_ptr<FirstRunTourController> tour_;
  std::unique_ptr<QQuickView> view_;
  std::optional<QRectF> iconFrame_;

  QQuickItem* item(const char* name) { return view_->rootObject()->findChild<QQuickItem*>(QLatin1String(name)); }
  TourOverlayModel* model() { return view_->rootObject()->findChild<TourOverlayModel*>(); }
  QImage grab(const QString& name) {
    return ScreenGrabs::grab(*view_, QStringLiteral("tour-") + name);
  }
  static QQuickView* menuBarPanelWindow() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (auto* v = qobject_cast<QQuickView*>(w);
          v && v->rootObject() && v->rootObject()->findChild<QQuickItem*>(QStringLiteral("tourPanelCard")))
        return v;
    return nullptr;
  }
  QColor pixel(const QImage& image, QPointF p) { return image.pixelColor((p * image.devicePixelRatio()).toPoint()); }
  void waitForShowing(TourPhase phase) {
    QTRY_COMPARE(tour_->phase(), phase);
    QTRY_VERIFY(model()->hasDisplay() && model()->display()->shown == phase.shown());
    QTRY_COMPARE(item("tourLayer")->opacity(), 1.0);
    QVERIFY(AnimationClock::settle());  // the spotlight's spring
  }

 private slots:
  void initTestCase() {
    QFile stub(dir_.filePath(QStringLiteral("HomeStub.qml")));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    stub.write(homeStub);
    stub.close();
    Clock::setShared(clock_);
  }

  void init() {
    FirstRunTourController::Collaborators c;
    c.steps = TourStep::firstRun();
    c.defaults = &defaults_;
    iconFrame_.reset();
    c.menuBarIconFrame = [this] { return iconFrame_; };
    c.clock = clock_.get();
    c.track = [this](const AnalyticsEvent& e) { events_ << e; };
    c.center = &center_;
    c.isMainWindow = [this](QWindow* w) { return w == view_.get(); };
    tour_ = std::make_unique<FirstRunTourController>(std::move(c));
    FirstRunTourController::setShared(tour_.get());
    events_.clear();

    KelvoMainScreens::shared().setHome(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("HomeStub.qml"))));
    KelvoMainScreens::shared().setTourEventBridge(
        QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Tour/FirstRunTourEventBridge.qml")));
    KelvoMainScreens::shared().setTourOverlay(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Tour/FirstRunTourOverlay.qml")));
    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(1000, 700);
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Main/KelvoRootView.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
    QTRY_VERIFY(item("presetCard") && item("tourOverlay") && model());
    QVERIFY(!item("tourLayer"));  // made when a tour first shows a step, not with the window
  }

  void cleanup() {
    view_.reset();
    tour_.reset();
  }

  void dimsAroundEachTargetWithTheCardBesideIt() {
    const QImage before = grab(QStringLiteral("before"));
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));

    const QRectF card = sceneRect(item("presetCard"));
    const QRectF overlayRect = sceneRect(item("tourOverlay"));
    QCOMPARE(model()->hole(), card.translated(-overlayRect.topLeft()).adjusted(-8, -8, 8, 8));
    QQuickItem* cardItem = item("tourCard");
    QVERIFY(cardItem->isVisible());
    // Below the cut-out, 14 points from it.
    QCOMPARE(sceneRect(cardItem).top(), overlayRect.top() + model()->hole().bottom() + 14);
    const QImage shown = grab(QStringLiteral("currentPreset"));
    // Inside the spotlight the window is as it was; outside it is dimmed.
    const QPointF inside = card.center();
    QCOMPARE(pixel(shown, inside), pixel(before, inside));
    const QPointF outside(overlayRect.right() - 4, overlayRect.top() + 4);
    QVERIFY(pixel(shown, outside).lightness() < pixel(before, outside).lightness() - 40);

    // A click in the cut-out reaches the card underneath.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, inside.toPoint());
    QTRY_COMPARE(item("presetCard")->parentItem()->property("cardClicks").toInt(), 1);
    QCOMPARE(tour_->phase(), TourPhase::showing({0, T::currentPreset}));

    // Next on the card: step 2 has no target, the launch bar follows.
    tour_->next();
    waitForShowing(TourPhase::showing({2, T::launchControls}));
    const QRectF bar = sceneRect(item("launchBar"));
    QCOMPARE(model()->cardAlignment(), 1);  // above the bar, kept to its bottom edge
    QVERIFY(sceneRect(cardItem).bottom() <= bar.top() - 8 - 14 + 0.5);
    grab(QStringLiteral("launchControls"));

    // The menu-bar step is passed over without a tray icon: the Schedule row.
    tour_->next();
    waitForShowing(TourPhase::showing({4, T::scheduleTab}));
    grab(QStringLiteral("scheduleTab"));
    // Clicking the row itself moves the tour on, through the event bridge.
    const QRectF hole = model()->hole().translated(overlayRect.topLeft());
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, hole.center().toPoint());
    waitForShowing(TourPhase::showing({5, T::settingsTab}));
    grab(QStringLiteral("settingsTab"));

    // A click on the dimmed area on the last step completes the tour.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, outside.toPoint());
    QVERIFY(tour_->phase().isInactive());
    QTRY_COMPARE(item("tourLayer")->isVisible(), false);
    QCOMPARE(events_.last().name, QStringLiteral("tour_completed"));
  }

  void cardButtonsAndADimClickBeforeTheLastStep() {
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    QQuickItem* cardItem = item("tourCard");
    // The card's surface swallows clicks: the tour stays.
    const QRectF cardRect = sceneRect(cardItem);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(int(cardRect.left() + 40), int(cardRect.top() + 60)));
    QCOMPARE(tour_->phase(), TourPhase::showing({0, T::currentPreset}));
    // Next, at the card's bottom right.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                      QPoint(int(cardRect.right() - 30), int(cardRect.bottom() - 16 - 13)));
    waitForShowing(TourPhase::showing({2, T::launchControls}));
    QVERIFY(model()->canGoBack());
    const QRectF overlayRect = sceneRect(item("tourOverlay"));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(int(overlayRect.right() - 4), int(overlayRect.top() + 4)));
    QVERIFY(tour_->phase().isInactive());
    QCOMPARE(events_.last().name, QStringLiteral("tour_skipped"));
  }

  // The card's buttons at 12.5 in the screen's pixels.
  void halfSizeTexts_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("pixels");
    QTest::newRow("primary button") << "tourCard" << "Next" << 12.5;
    QTest::newRow("quiet button") << "tourCard" << "Back" << 12.5;
  }
  void halfSizeTexts() {
    QFETCH(QString, object);
    QFETCH(QString, text);
    QFETCH(double, pixels);
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    tour_->next();  // the second step shown has Back too
    waitForShowing(TourPhase::showing({2, T::launchControls}));
    QQuickItem* shown = TextSizes::textItem(item(qPrintable(object)), text);
    QVERIFY(shown);
    QCOMPARE(TextSizes::pixels(shown), pixels);
  }

  // The primary button's fill: the pointer coming onto it and a press show at
  // once; only the release eases back, over 0.15 s (at once with reduce motion).
  void primaryButtonFillOnHoverAndPress_data() { ReduceMotion::addRows(); }
  void primaryButtonFillOnHoverAndPress() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    QQuickItem* next = nullptr;
    QList<QQuickItem*> under{item("tourCard")};
    for (int i = 0; i < under.size() && !next; ++i) {
      under += under[i]->childItems();
      if (QString(under[i]->metaObject()->className()).startsWith("TourButton") &&
          under[i]->property("text").toString() == QLatin1String("Next"))
        next = under[i];
    }
    QVERIFY(next);
    QQuickItem* fill = next->findChild<QQuickItem*>("tourButtonFill");
    QVERIFY(fill);
    const QPoint centre = next->mapToScene(QPointF(next->width() / 2, next->height() / 2)).toPoint();
    const QRectF card = sceneRect(item("tourCard"));
    const QPoint away(int(card.left() + 40), int(card.top() + 60));  // on the card, off the button
    QTest::mouseMove(view_.get(), away);
    QVERIFY(AnimationClock::settle());
    QCOMPARE(fill->opacity(), 1.0);
    AnimationClock clock;
    QTest::mouseMove(view_.get(), centre);
    QCOMPARE(fill->opacity(), 0.9);
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, centre);
    QCOMPARE(fill->opacity(), 0.78);
    // Let go away from the button: no click, and the fill eases back to plain.
    QTest::mouseMove(view_.get(), away);
    QCOMPARE(fill->opacity(), 0.78);
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, away);
    clock.advance(3 * AnimationClock::kFrameMs);
    if (reduceMotion)
      QCOMPARE(fill->opacity(), 1.0);
    else
      QVERIFY2(fill->opacity() > 0.78 && fill->opacity() < 1, qPrintable(QString::number(fill->opacity())));
    QVERIFY(clock.finish());
    QCOMPARE(fill->opacity(), 1.0);
    QCOMPARE(tour_->phase(), TourPhase::showing({0, T::currentPreset}));
    // The pointer coming back and leaving again.
    QTest::mouseMove(view_.get(), centre);
    QCOMPARE(fill->opacity(), 0.9);
    QTest::mouseMove(view_.get(), away);
    QCOMPARE(fill->opacity(), 1.0);
  }

  // The quiet Back button and the close button, like the primary one: the
  // pointer coming on and off and a press change their fill and their text or
  // glyph at once; the release eases them back over 0.15 s (at once with
  // reduce motion).
  void quietAndCloseButtonsEaseBackOnRelease_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("reduceMotion");
    for (const char* kind : {"quiet", "close"}) {
      QTest::addRow("%s", kind) << QString::fromLatin1(kind) << false;
      QTest::addRow("%s, reduce motion", kind) << QString::fromLatin1(kind) << true;
    }
  }
  void quietAndCloseButtonsEaseBackOnRelease() {
    QFETCH(QString, kind);
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    tour_->next();  // the second step shown has Back
    waitForShowing(TourPhase::showing({2, T::launchControls}));
    QQuickItem* button = nullptr;
    QList<QQuickItem*> under{item("tourCard")};
    for (int i = 0; i < under.size() && !button; ++i) {
      under += under[i]->childItems();
      if (QString(under[i]->metaObject()->className()).startsWith("TourButton") &&
          under[i]->property("kind").toString() == kind && under[i]->isVisible())
        button = under[i];
    }
    QVERIFY(button);
    QQuickItem* fill = button->findChild<QQuickItem*>("tourButtonFill");
    // The text of the quiet button, the glyph of the close button.
    QQuickItem* ink = nullptr;
    for (QQuickItem* at : button->findChildren<QQuickItem*>())
      if (at->isVisible() && at->inherits(kind == QLatin1String("close") ? "KelvoLineIcon" : "QQuickText")) ink = at;
    QVERIFY(fill && ink);
    const auto fillColour = [&] { return fill->property("color").value<QColor>(); };
    const auto inkColour = [&] { return ink->property("color").value<QColor>(); };
    // Strictly between two colours, channel by channel, and equal to neither.
    const auto between = [](const QColor& c, const QColor& a, const QColor& b) {
      const auto in = [](float v, float x, float y) { return v >= std::min(x, y) - 1e-4f && v <= std::max(x, y) + 1e-4f; };
      return c != a && c != b && in(c.redF(), a.redF(), b.redF()) && in(c.greenF(), a.greenF(), b.greenF()) &&
             in(c.blueF(), a.blueF(), b.blueF()) && in(c.alphaF(), a.alphaF(), b.alphaF());
    };
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    const QRectF card = sceneRect(item("tourCard"));
    const QPoint away(int(card.left() + 40), int(card.top() + 60));  // on the card, off every button
    // Two moves: Qt drops a move to where it last saw the pointer, and on an
    // X server the server's own pointer may rest on the button.
    QTest::mouseMove(view_.get(), away + QPoint(0, 4));
    QTest::mouseMove(view_.get(), away);
    QVERIFY(AnimationClock::settle());
    QVERIFY(!button->property("hovered").toBool());
    const QColor restFill = fillColour(), restInk = inkColour();
    AnimationClock clock;
    QTest::mouseMove(view_.get(), centre);
    const QColor hoverFill = fillColour(), hoverInk = inkColour();
    QVERIFY(hoverFill != restFill);
    QVERIFY(hoverInk != restInk);
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, centre);
    const QColor pressFill = fillColour(), pressInk = inkColour();
    QVERIFY(pressFill != hoverFill);
    QCOMPARE(pressInk, hoverInk);
    clock.advance(3 * AnimationClock::kFrameMs);
    QCOMPARE(fillColour(), pressFill);  // a press shows at once
    // Let go away from the button: no click, and both ease back to rest.
    QTest::mouseMove(view_.get(), away);
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, away);
    clock.advance(3 * AnimationClock::kFrameMs);
    if (reduceMotion) {
      QCOMPARE(fillColour(), restFill);
      QCOMPARE(inkColour(), restInk);
    } else {
      QVERIFY2(between(fillColour(), pressFill, restFill), qPrintable(fillColour().name(QColor::HexArgb)));
      QVERIFY2(between(inkColour(), pressInk, restInk), qPrintable(inkColour().name(QColor::HexArgb)));
    }
    QVERIFY(clock.finish());
    QCOMPARE(fillColour(), restFill);
    QCOMPARE(inkColour(), restInk);
    QCOMPARE(tour_->phase(), TourPhase::showing({2, T::launchControls}));
    // The pointer coming back and leaving again shows at once.
    QTest::mouseMove(view_.get(), centre);
    QCOMPARE(fillColour(), hoverFill);
    QCOMPARE(inkColour(), hoverInk);
    QTest::mouseMove(view_.get(), away);
    QCOMPARE(fillColour(), restFill);
    QCOMPARE(inkColour(), restInk);
  }

  void eachNewStepIsHeardByAssistiveTechnology() {
    QCOMPARE(announcerName(item("tourAnnouncer")), QString());
    Listening listening;
    QObject* announcer = item("tourAnnouncer");
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    QCOMPARE(announcerName(item("tourAnnouncer")), QStringLiteral("This is your preset"));
    TourCalloutContent content = tour_->calloutContent({0, T::currentPreset});
    // The step's message, then the card's buttons: a Back that comes with a step is heard with it.
    QCOMPARE(heardAs(announcer, QStringLiteral("This is your preset"), content.message + QStringLiteral(" Next.")),
             QStringLiteral("ok"));
    // Over the card, where a screen reader shows its focus.
    QCOMPARE(sceneRect(item("tourAnnouncer")).topLeft(), sceneRect(item("tourCard")).topLeft());
    heard().clear();
    tour_->next();
    waitForShowing(TourPhase::showing({2, T::launchControls}));
    QCOMPARE(announcerName(item("tourAnnouncer")), QStringLiteral("Pick a length and start"));
    content = tour_->calloutContent({2, T::launchControls});
    QCOMPARE(heardAs(announcer, QStringLiteral("Pick a length and start"), content.message + QStringLiteral(" Back, Next.")),
             QStringLiteral("ok"));
    // The keyboard focus stays where the user had it.
    QVERIFY(!item("tourAnnouncer")->hasActiveFocus());
    // Ended: cleared, so that a later tour's first step is a change again.
    tour_->skip();
    QTRY_COMPARE(announcerName(item("tourAnnouncer")), QString());
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    QCOMPARE(announcerName(item("tourAnnouncer")), QStringLiteral("This is your preset"));
  }

  // The menu-bar step's card is under the tray icon, outside the window; the
  // window's overlay is where it is heard from.
  void theMenuBarStepIsHeardFromTheWindow() {
    iconFrame_ = QRectF(300, 2, 24, 24);
    Listening listening;
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    tour_->next();
    waitForShowing(TourPhase::showing({2, T::launchControls}));
    heard().clear();
    tour_->next();
    waitForShowing(TourPhase::showing({3, T::menuBarIcon}));
    QVERIFY(!model()->hasCard());
    const TourCalloutContent content = tour_->calloutContent({3, T::menuBarIcon});
    QCOMPARE(heardAs(item("tourAnnouncer"), content.title, content.message + QStringLiteral(" Back, Next.")), QStringLiteral("ok"));
  }

  // The card's and the outline's shadows, each blurred once for its size; the
  // close button's tooltip; a new step's card entering as the last one leaves.
  void cardShadowsTooltipAndStepEntrance() {
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    QQuickItem* cardItem = item("tourCard");
    const auto shadowIs = [](QObject* shadow, double blur, double y, double strength) {
      QVERIFY(shadow);
      QCOMPARE(shadow->property("blurRadius").toDouble(), blur);
      QCOMPARE(shadow->property("offsetY").toDouble(), y);
      QCOMPARE(shadow->property("offsetX").toDouble(), 0.0);
      QCOMPARE(shadow->property("strength").toDouble(), strength);
      QObject* effect = shadow->findChild<QObject*>(QStringLiteral("shadowEffect"));
      QVERIFY(effect && effect->property("cached").toBool());
    };
    shadowIs(cardItem->findChild<QObject*>(QStringLiteral("tourCardShadow")), 24, 8, 0.2);
    QQuickItem* outline = item("tourOutline");
    shadowIs(outline, 14, 4, 0.28);
    QCOMPARE(outline->opacity(), 1.0);
    // The outline's box keeps the hole, as the spotlight shows it, 2 + 40 inside its edges.
    QQuickItem* overlay = item("tourOverlay");
    const QRectF hole(overlay->property("holeX").toReal(), overlay->property("holeY").toReal(),
                      overlay->property("holeW").toReal(), overlay->property("holeH").toReal());
    QVERIFY(std::abs(hole.x() - model()->hole().x()) < 1 && std::abs(hole.width() - model()->hole().width()) < 1);
    QCOMPARE(QRectF(outline->x(), outline->y(), outline->width(), outline->height()),
             hole.adjusted(-42, -42, 42, 42));
    const QImage shown = grab(QStringLiteral("shadows"));
    // Below the card its shadow darkens the dim: further out, the dim alone.
    const QRectF card = sceneRect(cardItem);
    const QRectF overlayRect = sceneRect(item("tourOverlay"));
    const QColor underCard = pixel(shown, QPointF(card.center().x(), card.bottom() + 6));
    const QColor farAway = pixel(shown, QPointF(card.center().x(), std::min(card.bottom() + 60, overlayRect.bottom() - 2)));
    if (view_->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
      QVERIFY2(underCard.lightness() < farAway.lightness(), qPrintable(QStringLiteral("%1 against %2").arg(underCard.name(), farAway.name())));

    // "Close tour" on the close button, said and shown on hover.
    QQuickItem* close = cardItem->findChild<QQuickItem*>(QStringLiteral("tourClose"));
    QVERIFY(close);
    QObject* tip = nullptr;
    for (QObject* child : close->children())
      if (child->inherits("QQuickToolTipAttached")) tip = child;
    QVERIFY(tip);
    QCOMPARE(tip->property("text").toString(), QStringLiteral("Close tour"));
    QCOMPARE(close->property("accessibleName").toString(), QStringLiteral("Close tour"));
    QTest::mouseMove(view_.get(), ScreenGrabs::centreOf(close));
    QTRY_VERIFY(tip->property("visible").toBool());
    QTest::mouseMove(view_.get(), QPoint(int(overlayRect.right() - 4), int(overlayRect.top() + 4)));
    QTRY_VERIFY(!tip->property("visible").toBool());

    // Next: the first step's card leaves where it was, shrinking and fading,
    // while the new one grows in from 0.96.
    const QPointF oldPlace = cardItem->position();
    AnimationClock clock;  // the change stays where the test looks at it
    tour_->next();
    QQuickItem* leaving = item("tourLeavingCard");
    QTRY_VERIFY(leaving->isVisible());
    clock.advance(5 * AnimationClock::kFrameMs);
    QCOMPARE(leaving->property("title").toString(), QStringLiteral("This is your preset"));
    QCOMPARE(leaving->position(), oldPlace);
    QVERIFY(leaving->isVisible());
    QVERIFY(cardItem->scale() < 1.0 && cardItem->opacity() < 1.0);
    QVERIFY(cardItem->scale() > 0.96 && cardItem->opacity() > 0.0);  // under way
    QCOMPARE(cardItem->property("title").toString(), QStringLiteral("Pick a length and start"));
    QVERIFY(clock.finish());
    QVERIFY(!leaving->isVisible());
    QCOMPARE(cardItem->scale(), 1.0);
    QCOMPARE(cardItem->opacity(), 1.0);
    QCOMPARE(leaving->scale(), 0.96);
  }

  void pausedForAModalTheLayerGoes() {
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    // A dialog marked as the tour's modal target.
    auto* modal = new QQuickItem(item("tourOverlay")->parentItem());
    modal->setSize(QSizeF(100, 100));
    TourTargetRegistry::shared().add(T::contentModal, modal);
    QTRY_VERIFY(tour_->isPaused());
    QTRY_COMPARE(item("tourLayer")->isVisible(), false);
    TourTargetRegistry::shared().remove(T::contentModal, modal);
    delete modal;
    QTRY_VERIFY(!tour_->isPaused());
    QTRY_COMPARE(item("tourLayer")->opacity(), 1.0);
    QCOMPARE(tour_->phase(), TourPhase::showing({0, T::currentPreset}));
  }

  // The card's buttons from the keys: Tab reaches each with its ring, in the
  // card's order, and Space presses the one that has the keys.
  void cardButtonsByTabAndSpace_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("stepAfter");  // -1: the tour ended; 3: any later step
    QTest::newRow("Close tour") << "Close tour" << 1 << -1;
    QTest::newRow("Back") << "Back" << 2 << 0;
    QTest::newRow("Next") << "Next" << 3 << 3;
  }
  void cardButtonsByTabAndSpace() {
    QFETCH(QString, name);
    QFETCH(int, tabs);
    QFETCH(int, stepAfter);
    tour_->start(TourMode::replay, {});
    waitForShowing(TourPhase::showing({0, T::currentPreset}));
    tour_->next();
    waitForShowing(TourPhase::showing({2, T::launchControls}));
    view_->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    for (int i = 0; i < tabs; ++i) QTest::keyClick(view_.get(), Qt::Key_Tab);
    auto* focused = view_->activeFocusItem();
    QVERIFY(focused);
    QVERIFY2(QString(focused->metaObject()->className()).startsWith("TourButton"), focused->metaObject()->className());
    QCOMPARE(focused->property("accessibleName").toString(), name);
    QQuickItem* ring = focused->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
    QVERIFY(ring && ring->isVisible());
    QTest::keyClick(view_.get(), Qt::Key_Space);
    if (stepAfter < 0)
      QTRY_VERIFY(tour_->phase().isInactive());
    else if (stepAfter == 0)
      QTRY_COMPARE(tour_->phase(), TourPhase::showing({0, T::currentPreset}));
    else  // on past the step, wherever the next one is
      QTRY_VERIFY(!tour_->phase().isInactive() && tour_->phase().stepIndex >= stepAfter);
  }

  // The tour's motion as each change shows it: the layer fades with an
  // ease-out of 0.2 s; a new step's card and cut-out move under the step's
  // spring (0.42 s, barely overshooting); a released button eases back over
  // 0.15 s; the tray's panel fades in over 0.2 s.
  void movesAlongItsCurves_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QEasingCurve>("curve");
    QEasingCurve step(QEasingCurve::OutBack);
    step.setOvershoot(0.5);
    QTest::newRow("layer fading out") << "fade" << 200 << KelvoMotion::easeOut();
    QTest::newRow("next step's card") << "card" << 420 << step;
    QTest::newRow("next step's cut-out") << "hole" << 420 << step;
    QTest::newRow("released button") << "button" << 150 << KelvoMotion::easeOut();
    QTest::newRow("tray panel fading in") << "panel" << 200 << KelvoMotion::easeOut();
  }
  void movesAlongItsCurves() {
    QFETCH(QString, change);
    QFETCH(int, durationMs);
    QFETCH(QEasingCurve, curve);
    std::unique_ptr<TourMenuBarPanel> panel;
    std::unique_ptr<AnimationClock> clock;
    std::function<double()> value;
    if (change == QLatin1String("fade")) {
      tour_->start(TourMode::replay, {});
      waitForShowing(TourPhase::showing({0, T::currentPreset}));
      clock = std::make_unique<AnimationClock>();
      tour_->skip();
      QQuickItem* layer = item("tourLayer");
      value = [layer] { return layer->opacity(); };
    } else if (change == QLatin1String("panel")) {
      panel = TourMenuBarPanel::live();
      clock = std::make_unique<AnimationClock>();
      panel->present(tour_->calloutContent({3, T::menuBarIcon}), QRectF(300, 2, 24, 24));
      QQuickView* window = menuBarPanelWindow();
      QVERIFY(window);
      value = [window] { return window->opacity(); };
    } else {
      tour_->start(TourMode::replay, {});
      waitForShowing(TourPhase::showing({0, T::currentPreset}));
      if (change == QLatin1String("button")) {
        QQuickItem* next = nullptr;
        for (QQuickItem* at : item("tourCard")->findChildren<QQuickItem*>())
          if (QString(at->metaObject()->className()).startsWith("TourButton") && at->property("text") == "Next") next = at;
        QVERIFY(next);
        const QPoint centre = next->mapToScene(QPointF(next->width() / 2, next->height() / 2)).toPoint();
        const QRectF card = sceneRect(item("tourCard"));
        const QPoint away(int(card.left() + 40), int(card.top() + 60));
        QTest::mouseMove(view_.get(), centre);
        QTest::mousePress(view_.get(), Qt::LeftButton, {}, centre);
        QTest::mouseMove(view_.get(), away);
        clock = std::make_unique<AnimationClock>();
        QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, away);
        QQuickItem* fill = next->findChild<QQuickItem*>("tourButtonFill");
        value = [fill] { return fill->opacity(); };
      } else {
        clock = std::make_unique<AnimationClock>();
        tour_->next();
        QTRY_VERIFY(item("tourLeavingCard")->isVisible());
        QQuickItem* card = item("tourCard");
        QQuickItem* overlay = item("tourOverlay");
        if (change == QLatin1String("card"))
          value = [card] { return card->scale(); };
        else
          value = [overlay] { return overlay->property("holeY").toReal(); };
      }
    }
    const QList<double> path = AnimationTiming::follow(*clock, value);
    const QString differences = AnimationTiming::differences(path, durationMs, curve);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
  }

  // The live panel under a tray icon: the card drawn, its Next reaching the tour.
  void menuBarPanelShowsTheCard() {
    auto panel = TourMenuBarPanel::live();
    int nexts = 0;
    TourCalloutContent content = tour_->calloutContent({3, T::menuBarIcon});
    content.onNext = [&] { ++nexts; };
    panel->present(content, QRectF(300, 2, 24, 24));
    QQuickView* window = menuBarPanelWindow();
    QVERIFY(window);
    QVERIFY(WindowWait::exposed(window));
    QCOMPARE(window->width(), 376);
    QVERIFY(window->height() > 36 + 100);
    QCOMPARE(window->y(), 34);
    QTRY_COMPARE(window->opacity(), 1.0);
    // A slow run may grab before the card's first full frame: wait for it.
    QImage image;
    const auto cardTop = [&] {
      image = window->grabWindow();
      return image.pixelColor(QPoint(28 + 160, 8) * image.devicePixelRatio());
    };
    QTRY_COMPARE(cardTop(), QColor(Qt::white));
    const QString folder = qEnvironmentVariable("KELVO_GRAB_DIR");
    if (!folder.isEmpty()) image.save(QStringLiteral("%1/tour-menubar-panel-%2.png").arg(folder, QGuiApplication::platformName()));
    QQuickItem* card = window->rootObject()->findChild<QQuickItem*>(QStringLiteral("tourPanelCard"));
    const QPointF nextButton = card->mapToScene(QPointF(card->width() - 30, card->height() - 16 - 13));
    QTest::mouseClick(window, Qt::LeftButton, {}, nextButton.toPoint());
    QCOMPARE(nexts, 1);
    panel->dismiss();
  }

  // The live panel stays above every window, so it goes while another
  // application is active and comes back with this one; one dismissed
  // meanwhile stays gone.
  void menuBarPanelHidesWhileTheProgramIsInactive() {
    auto panel = TourMenuBarPanel::live();
    panel->present(tour_->calloutContent({3, T::menuBarIcon}), QRectF(300, 2, 24, 24));
    QQuickView* window = menuBarPanelWindow();
    QVERIFY(window);
    QVERIFY(WindowWait::exposed(window));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(!window->isVisible());
    QVERIFY(panel->isShown());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(window->isVisible());
    QTRY_COMPARE(window->opacity(), 1.0);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(!window->isVisible());
    panel->dismiss();
    clock_->advance(0.2);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(!window->isVisible());
    // Presented again while inactive: shown regardless, as at any other time.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    panel->present(tour_->calloutContent({3, T::menuBarIcon}), QRectF(300, 2, 24, 24));
    QVERIFY(window->isVisible());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(window->isVisible());
  }
};

QTEST_MAIN(TourOverlayTest)
#include "tst_touroverlay.moc"
