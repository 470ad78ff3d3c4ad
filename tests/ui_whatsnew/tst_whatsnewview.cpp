// The what's-new window as a user sees it: paged through its three slides
// with reduced motion off and on, each slide grabbed and checked for what it
// shows. The pictures' scenes run on the manual clock. KELVO_GRAB_DIR=<folder>
// keeps the grabs for looking at.
#include <QTest>

#include "enforcement/SessionAppIconCache.h"
#include "platform/DesktopAppearance.h"
#include "platform/fake/ManualClock.h"
#include "support/AnimationClock.h"
#include "support/AnimationTiming.h"
#include "support/PropertyTrace.h"
#include "support/ScreenGrabs.h"
#include "support/SoftShadow.h"
#include "support/TextSizes.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoAccessibility.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/whatsnew/KelvoWhatsNewWindowController.h"
#include "ui/whatsnew/WNIconItems.h"

#include <QAccessible>
#include <algorithm>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

using ScreenGrabs::coloursIn;

namespace {
// The accessibility events raised for one object, with its name then.
struct HeardEvent {
  QAccessible::Event type;
  QObject* object;
  QString name;
};
QList<HeardEvent>& heard() {
  static QList<HeardEvent> events;
  return events;
}
void recordEvent(QAccessibleEvent& event) {
  QAccessibleInterface* iface = event.accessibleInterface();
  heard().append({event.type(), event.object(), iface ? iface->text(QAccessible::Name) : QString()});
}
// Records the events while it lives.
struct Listening {
  Listening() { KelvoAccessibility::setSink(recordEvent); }
  ~Listening() {
    KelvoAccessibility::setSink({});
    heard().clear();
  }
};

// A mail program is installed here, nothing else of the samples' kinds.
const QColor kMailIconColour(40, 110, 220);
SessionAppIconCache::Platform samplePlatform() {
  return {[](const QString& id) -> std::optional<QUrl> {
            if (id != QLatin1String("thunderbird.desktop")) return std::nullopt;
            return QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/thunderbird.desktop"));
          },
          [](const QUrl&) {
            QPixmap pixmap(40, 40);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kMailIconColour);
            painter.drawRoundedRect(QRectF(2, 2, 36, 36), 9, 9);
            painter.end();
            return QIcon(pixmap);
          }};
}
}  // namespace

class TestWhatsNewView : public QObject {
  Q_OBJECT

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::unique_ptr<KelvoWhatsNewWindowController> controller_;

  QQuickItem* root() { return controller_->window()->rootObject(); }
  static void collect(QQuickItem* under, const QString& name, QList<QQuickItem*>& found) {
    for (QQuickItem* child : under->childItems()) {
      if (child->objectName() == name) found << child;
      collect(child, name, found);
    }
  }
  QList<QQuickItem*> all(const QString& name) {
    QList<QQuickItem*> found;
    collect(root(), name, found);
    return found;
  }
  QQuickItem* one(const QString& name) {
    const auto found = all(name);
    return found.isEmpty() ? nullptr : found.first();
  }
  // The item of that name on the current slide's part of the stage or text row.
  QQuickItem* onScreen(const QString& name) {
    const QRectF window(0, 0, controller_->window()->width(), controller_->window()->height());
    for (QQuickItem* item : all(name)) {
      const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      if (item->isVisible() && window.contains(rect.center())) return item;
    }
    return nullptr;
  }
  QImage grab(const QString& name) {
    return ScreenGrabs::grab(*controller_->window(), QStringLiteral("whatsnew-") + name);
  }
  static qreal effectiveOpacity(QQuickItem* item) {
    qreal opacity = 1;
    for (; item; item = item->parentItem()) opacity *= item->opacity();
    return opacity;
  }
  // True once both tracks rest on one slide, fully shown.
  bool settled() {
    for (const char* name : {"pictureTrack", "textTrack"})
      if (QQuickItem* track = one(QString::fromLatin1(name)); !track || track->property("isSliding").toBool())
        return false;
    const QRectF window(0, 0, controller_->window()->width(), controller_->window()->height());
    const KelvoWhatsNewPager& pager = controller_->pager();
    const QString current = pager.edition().items.at(pager.index()).title;
    int shown = 0;
    for (QQuickItem* title : all(QStringLiteral("whatsNewTitle"))) {
      const QRectF rect = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
      if (!title->isVisible() || !window.intersects(rect)) continue;
      const qreal opacity = effectiveOpacity(title);
      if (opacity > 0 && opacity < 1) return false;
      if (opacity == 1) {
        if (title->property("text").toString() != current) return false;
        ++shown;
      }
    }
    return shown == 1;
  }
  bool discsFlipping() {
    QList<QQuickItem*> pending{onScreen(QStringLiteral("sessionClock"))};
    while (!pending.isEmpty()) {
      QQuickItem* item = pending.takeFirst();
      if (!item) continue;
      if (item->property("animating").toBool()) return true;
      pending << item->childItems();
    }
    return false;
  }
  void settle() {
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
  }
  QString shownTitle() {
    QQuickItem* title = onScreen(QStringLiteral("whatsNewTitle"));
    return title ? title->property("text").toString() : QString();
  }
  qreal opacityOf(const QString& name) {
    QQuickItem* item = onScreen(name);
    return item ? item->opacity() : -1;
  }

 private slots:
  void initTestCase() {
    Clock::setShared(clock_);
    SessionAppIconCache::setPlatform(samplePlatform());
    WNSiteBadgeItem::setImageLookup([](const QString&) { return std::nullopt; });
  }
  void init() {
    controller_ = std::make_unique<KelvoWhatsNewWindowController>(KelvoWhatsNew::currentEdition(), [] {}, *clock_);
    QVERIFY2(controller_->window()->status() == QQuickView::Ready,
             qPrintable(QDebug::toString(controller_->window()->errors())));
  }
  void cleanup() {
    controller_.reset();
    DesktopAppearance::shared().setReduceMotion(false);
  }

  void pagesThroughTheSlides_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("reduced motion") << true;
  }
  void pagesThroughTheSlides() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    const QString mode = reduceMotion ? QStringLiteral("reduced") : QStringLiteral("motion");
    controller_->present(nullptr);
    QVERIFY(WindowWait::exposed(controller_->window()));
    KelvoWhatsNewPager& pager = controller_->pager();
    QQuickItem* back = one(QStringLiteral("whatsNewBack"));
    QQuickItem* primary = one(QStringLiteral("whatsNewPrimary"));
    QQuickItem* stage = one(QStringLiteral("whatsNewStage"));
    QVERIFY(back && primary && stage);
    const QRect stageRect = stage->mapRectToScene(QRectF(0, 0, stage->width(), stage->height())).toRect();
    QCOMPARE(stageRect.size(), QSize(480, 280));
    QCOMPARE(controller_->window()->width(), 520);

    // Slide 1: Back invisible and disabled, "Next", the first dot wide.
    settle();
    QCOMPARE(shownTitle(), QStringLiteral("Apps to block, not apps to allow"));
    QCOMPARE(back->opacity(), 0.0);
    QVERIFY(!back->isEnabled());
    QCOMPARE(primary->property("text").toString(), QStringLiteral("Next"));
    QTRY_COMPARE(one(QStringLiteral("whatsNewDot0"))->width(), 18.0);
    QCOMPARE(one(QStringLiteral("whatsNewDot1"))->width(), 6.0);
    const QPointF primaryAt = primary->mapToScene(QPointF());
    QImage image = grab(mode + QStringLiteral("-1-allow"));
    QVERIFY2(coloursIn(image, stageRect) > 20, "the pick-apps picture did not draw");
    // Step 1 of its scene: the old heading struck out.
    clock_->advance(1.31);
    QTRY_COMPARE_WITH_TIMEOUT(opacityOf(QStringLiteral("strikeLine")), 1.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(opacityOf(QStringLiteral("allowHeading")), 1.0, 10000);
    grab(mode + QStringLiteral("-1-struck"));
    // Step 3: the heading turned, the first app added.
    clock_->advance(1.54);
    QTRY_COMPARE_WITH_TIMEOUT(opacityOf(QStringLiteral("blockHeading")), 1.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(opacityOf(QStringLiteral("allowHeading")), 0.0, 10000);
    grab(mode + QStringLiteral("-1-block"));

    // Slide 2: Back shows without moving the footer; the ring pulses unless motion is reduced.
    pager.primary();
    settle();
    QCOMPARE(shownTitle(), QStringLiteral("Rebuilt presets"));
    QTRY_COMPARE_WITH_TIMEOUT(back->opacity(), 1.0, 10000);
    QVERIFY(back->isEnabled());
    QCOMPARE(primary->mapToScene(QPointF()), primaryAt);
    QCOMPARE(pager.currentSlideLabel(),
             QStringLiteral("Slide 2 of 3. Rebuilt presets. Presets open read-only. Press Edit to change them."));
    QCOMPARE(onScreen(QStringLiteral("presetSummary"))->property("text").toString(), QStringLiteral("4 apps · 3 sites"));
    clock_->advance(0.8);
    QTRY_COMPARE_WITH_TIMEOUT(opacityOf(QStringLiteral("editRing")), reduceMotion ? 0.0 : 1.0, 10000);
    image = grab(mode + QStringLiteral("-2-preset"));
    QVERIFY2(coloursIn(image, stageRect) > 20, "the preset picture did not draw");

    // Slide 3: "Continue"; the clock counts down while current, not with reduced motion.
    pager.primary();
    settle();
    QCOMPARE(shownTitle(), QStringLiteral("Websites-only sessions"));
    QCOMPARE(primary->property("text").toString(), QStringLiteral("Continue"));
    QCOMPARE(onScreen(QStringLiteral("sessionClock"))->property("text").toString(), QStringLiteral("25:00"));
    clock_->advance(3);
    QCOMPARE(onScreen(QStringLiteral("sessionClock"))->property("text").toString(),
             reduceMotion ? QStringLiteral("25:00") : QStringLiteral("24:57"));
    // The discs finish their flip before the grab.
    QTRY_VERIFY_WITH_TIMEOUT(!discsFlipping(), 10000);
    image = grab(mode + QStringLiteral("-3-session"));
    QVERIFY2(coloursIn(image, stageRect) > 20, "the session picture did not draw");

    // With reduced motion only the current slide exists.
    if (reduceMotion) QCOMPARE(all(QStringLiteral("whatsNewTitle")).size(), 1);
    else QCOMPARE(all(QStringLiteral("whatsNewTitle")).size(), 3);

    // A dot goes straight to its slide, and the scene there starts over.
    pager.select(0);
    settle();
    QCOMPARE(shownTitle(), QStringLiteral("Apps to block, not apps to allow"));
    QTRY_COMPARE_WITH_TIMEOUT(opacityOf(QStringLiteral("allowHeading")), 1.0, 10000);
  }

  // The half-size texts of the slides at their sizes in the screen's pixels.
  void halfSizeTexts_data() {
    QTest::addColumn<int>("slide");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");  // empty: the object's first text
    QTest::addColumn<double>("pixels");
    QTest::newRow("section title") << 0 << "blockHeading" << QString() << 13.5;
    QTest::newRow("chip") << 2 << "sessionSites" << "youtube.com" << 13.5;
    QTest::newRow("slide detail") << 0 << "whatsNewDetail" << QString() << 13.5;
  }
  void halfSizeTexts() {
    QFETCH(int, slide);
    QFETCH(QString, object);
    QFETCH(QString, text);
    QFETCH(double, pixels);
    controller_->present(nullptr);
    QVERIFY(WindowWait::exposed(controller_->window()));
    controller_->pager().select(slide);
    settle();
    QQuickItem* shown = TextSizes::textItem(onScreen(object), text);
    QVERIFY(shown);
    QCOMPARE(TextSizes::pixels(shown), pixels);
  }

  // Each page is heard, the first one too after the keys' place as the
  // window opens: the screen reader's focus moves to the slides, whose name
  // is then the page's label.
  void eachPageIsHeard() {
    Listening listening;
    controller_->present(nullptr);
    // Active focus needs an active window; on an X server that comes a little after it shows.
    QVERIFY(WindowWait::active(controller_->window()));
    QObject* slides = one(QStringLiteral("whatsNewSlides"));
    KelvoWhatsNewPager& pager = controller_->pager();
    const auto focusedAs = [&] {
      QStringList names;
      bool nameChanged = false;
      for (const HeardEvent& e : heard()) {
        if (e.object != slides) continue;
        if (e.type == QAccessible::NameChanged) nameChanged = true;
        if (e.type == QAccessible::Focus) names << (nameChanged ? e.name : QStringLiteral("<name not raised>"));
      }
      heard().clear();
      return names;
    };
    QStringList opening;
    QTRY_VERIFY(!(opening += focusedAs()).isEmpty());
    QCOMPARE(opening, QStringList{pager.currentSlideLabel()});
    QVERIFY(pager.currentSlideLabel().startsWith(QStringLiteral("Slide 1 of 3.")));
    // Said once.
    QTest::qWait(50);
    QCOMPARE(focusedAs(), QStringList());
    pager.primary();
    QCOMPARE(focusedAs(), QStringList{pager.currentSlideLabel()});
    QVERIFY(pager.currentSlideLabel().startsWith(QStringLiteral("Slide 2 of 3.")));
    pager.select(0);
    QCOMPARE(focusedAs(), QStringList{pager.currentSlideLabel()});
    QVERIFY(pager.currentSlideLabel().startsWith(QStringLiteral("Slide 1 of 3.")));
    // The keyboard focus stays with the window's content (Return, Escape).
    QQuickItem* keys = controller_->window()->activeFocusItem();
    QVERIFY(keys && (keys == root() || root()->isAncestorOf(keys)));
  }

  // The window opens with the keys on Next, its ring shown; Tab reaches Next
  // and Back (never a dot), the ring on the one with the keys and on no
  // other, and Space presses it. When a focused Back turns off on the first
  // slide, the keys go on to Next with its ring (not to the footer, which a
  // screen reader takes for no element), and Return and Escape still work.
  void tabReachesTheButtonsWithTheirRing() {
    controller_->present(nullptr);
    QVERIFY(WindowWait::active(controller_->window()));
    QQuickWindow* window = controller_->window();
    KelvoWhatsNewPager& pager = controller_->pager();
    QQuickItem* back = one(QStringLiteral("whatsNewBack"));
    QQuickItem* primary = one(QStringLiteral("whatsNewPrimary"));
    QVERIFY(back && primary);
    const auto ringsShown = [&] {
      QList<QQuickItem*> owners, pending{root()};
      while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible()) continue;
        if (QLatin1String(item->metaObject()->className()).startsWith(QLatin1String("KelvoFocusRing")))
          owners << item->parentItem();
        pending += item->childItems();
      }
      return owners;
    };
    QTRY_COMPARE(window->activeFocusItem(), primary);
    QCOMPARE(ringsShown(), QList<QQuickItem*>{primary});
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem(), primary);
    QCOMPARE(ringsShown(), QList<QQuickItem*>{primary});
    QTest::keyClick(window, Qt::Key_Space);
    QCOMPARE(pager.index(), 1);
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem(), back);
    QCOMPARE(ringsShown(), QList<QQuickItem*>{back});
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem(), primary);
    QTest::keyClick(window, Qt::Key_Backtab);
    QCOMPARE(window->activeFocusItem(), back);
    QTest::keyClick(window, Qt::Key_Space);
    QCOMPARE(pager.index(), 0);
    QCOMPARE(window->activeFocusItem(), primary);
    QCOMPARE(ringsShown(), QList<QQuickItem*>{primary});
    {
      // Back on the first slide, where Next is the one stop, Tab and Shift+Tab
      // say it again: a screen reader left on the slide's words hears where the keys are.
      Listening listening;
      for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QTest::keyClick(window, key);
        QCOMPARE(window->activeFocusItem(), primary);
        const auto said = [&] {
          return std::any_of(heard().cbegin(), heard().cend(), [&](const HeardEvent& e) {
            return e.type == QAccessible::Focus && e.object == primary;
          });
        };
        QTRY_VERIFY2(said(), key == Qt::Key_Tab ? "Tab said nothing" : "Shift+Tab said nothing");
        heard().clear();
      }
    }
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(pager.index(), 1);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
  }

  // Each dot is a button a screen reader finds by its slide's title and
  // presses to go to that slide.
  void eachDotIsPressedByItsSlidesTitle() {
    controller_->present(nullptr);
    QVERIFY(WindowWait::exposed(controller_->window()));
    KelvoWhatsNewPager& pager = controller_->pager();
    for (int i = pager.count() - 1; i >= 0; --i) {
      QQuickItem* dot = one(QStringLiteral("whatsNewDot") + QString::number(i));
      QVERIFY(dot);
      QVERIFY(!dot->activeFocusOnTab());
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(dot);
      QVERIFY(node);
      QCOMPARE(node->role(), QAccessible::Button);
      QCOMPARE(node->text(QAccessible::Name), pager.edition().items.at(i).title);
      QVERIFY(node->actionInterface());
      node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      QCOMPARE(pager.index(), i);
    }
  }

  // Whatever the pictures draw ends at the stage's rounded corners.
  void theStageIsClippedToItsRoundedShape() {
    controller_->present(nullptr);
    QVERIFY(WindowWait::exposed(controller_->window()));
    settle();
    QQuickItem* track = one(QStringLiteral("pictureTrack"));
    QQmlComponent flood(controller_->window()->engine());
    flood.setData("import QtQuick\nRectangle { color: \"red\" }", QUrl());
    std::unique_ptr<QQuickItem> red(qobject_cast<QQuickItem*>(flood.create()));
    QVERIFY2(red, qPrintable(flood.errorString()));
    red->setParentItem(track);
    red->setSize(track->size());
    const QRectF stage = ScreenGrabs::sceneRect(one(QStringLiteral("whatsNewStage")));
    const QImage image = grab(QStringLiteral("stage-clip"));
    const auto at = [&](QPointF p) { return image.pixelColor((p * image.devicePixelRatio()).toPoint()); };
    const QColor panel = controller_->window()->rootObject()->property("color").value<QColor>();
    for (const QPointF corner : {stage.topLeft() + QPointF(1, 1), stage.topRight() + QPointF(-2, 1),
                                 stage.bottomLeft() + QPointF(1, -2), stage.bottomRight() + QPointF(-2, -2)})
      QCOMPARE(at(corner), panel);
    QCOMPARE(at(stage.center()), QColor(Qt::red));
    QCOMPARE(at(QPointF(stage.left() + 2, stage.center().y())), QColor(Qt::red));
    QCOMPARE(at(QPointF(stage.center().x(), stage.top() + 2)), QColor(Qt::red));
  }

  // A sample app installed here shows its icon; the others the missing-app tile.
  void sampleAppsShowInstalledIcons() {
    controller_->present(nullptr);
    QVERIFY(WindowWait::exposed(controller_->window()));
    controller_->pager().primary();
    settle();
    QMap<QString, bool> hasIcon;
    QList<QQuickItem*> pending{one(QStringLiteral("whatsNewStage"))};
    while (!pending.isEmpty()) {
      QQuickItem* item = pending.takeFirst();
      if (item->inherits("WNAppIconItem") && item->isVisible())
        hasIcon[item->property("bundleID").toString()] = item->property("hasIcon").toBool();
      pending << item->childItems();
    }
    QCOMPARE(hasIcon.value(QStringLiteral("thunderbird.desktop")), true);
    QCOMPARE(hasIcon.value(QStringLiteral("org.gnome.Fractal.desktop"), true), false);
    QCOMPARE(hasIcon.value(QStringLiteral("org.gnome.Music.desktop"), true), false);
    const QImage image = grab(QStringLiteral("sample-icons"));
    QVERIFY(coloursIn(image, one(QStringLiteral("whatsNewStage"))) > 20);
  }

  // Back fades in as the first slide gives way, and out on the way back;
  // with reduced motion it is there and gone at once.
  void backFadesUnlessMotionIsReduced_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("reduced motion") << true;
  }
  void backFadesUnlessMotionIsReduced() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    controller_->present(nullptr);
    QVERIFY(WindowWait::exposed(controller_->window()));
    settle();
    QQuickItem* back = one(QStringLiteral("whatsNewBack"));
    QVERIFY(back);
    QCOMPARE(back->opacity(), 0.0);
    PropertyTrace fade(back, "opacity");
    AnimationClock clock;  // the fade's frames come from the test
    controller_->pager().primary();
    QVERIFY(clock.finish());
    QCOMPARE(back->opacity(), 1.0);
    QCOMPARE(fade.passedBetween(0, 1), !reduceMotion);

    fade.clear();
    controller_->pager().back();
    QVERIFY(clock.finish());
    QCOMPARE(back->opacity(), 0.0);
    QCOMPARE(fade.passedBetween(1, 0), !reduceMotion);
  }

  // The dot of the new page widens and takes the accent together: a spring
  // of 0.43 s, or an ease-out of 0.15 s with reduced motion.
  void dotsWidenAndColourTogether_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QEasingCurve>("curve");
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(0.8);
    QTest::newRow("motion") << false << 430 << spring;
    QTest::newRow("reduced motion") << true << 150 << KelvoMotion::easeOut();
  }
  void dotsWidenAndColourTogether() {
    QFETCH(bool, reduceMotion);
    QFETCH(int, durationMs);
    QFETCH(QEasingCurve, curve);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    controller_->present(nullptr);
    QVERIFY(WindowWait::exposed(controller_->window()));
    settle();
    QQuickItem* dot = one(QStringLiteral("whatsNewDot1"));
    QVERIFY(dot);
    QQuickItem* capsule = dot->findChild<QQuickItem*>(QStringLiteral("whatsNewDotCapsule"));
    QVERIFY(capsule);
    const QColor from = capsule->property("color").value<QColor>();
    AnimationClock clock;
    controller_->pager().primary();
    const auto colour = [capsule] { return capsule->property("color").value<QColor>(); };
    const QList<double> widths = AnimationTiming::follow(clock, [capsule] { return capsule->width(); });
    QString differences = AnimationTiming::differences(widths, durationMs, curve);
    QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("width: ") + differences));
    const QColor end = colour();
    const int spans[] = {std::abs(end.red() - from.red()), std::abs(end.green() - from.green()),
                         std::abs(end.blue() - from.blue())};
    // The colour is followed by its channel that changes most.
    const int channel = int(std::max_element(std::begin(spans), std::end(spans)) - std::begin(spans));
    // Again, back to the first page and on, following the colour.
    controller_->pager().back();
    QVERIFY(clock.finish());
    controller_->pager().primary();
    const QList<double> colours = AnimationTiming::follow(clock, [&] {
      const QColor c = colour();
      return double(channel == 0 ? c.red() : channel == 1 ? c.green() : c.blue());
    });
    differences = AnimationTiming::differences(colours, durationMs, curve);
    QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("colour: ") + differences));
  }

  // The sample chips cast a soft shadow: black at 0.035, blurred by 1, one point down.
  void chipsCastASoftShadow() {
    controller_->present(nullptr);
    QVERIFY(WindowWait::exposed(controller_->window()));
    settle();
    const QList<QQuickItem*> faces = all(QStringLiteral("chipFace"));
    QVERIFY(!faces.isEmpty());
    for (QQuickItem* face : faces) {
      if (!face->isVisible()) continue;  // on a slide not shown
      QQuickItem* shadow = face->parentItem()->findChild<QQuickItem*>(QStringLiteral("chipShadow"), Qt::FindDirectChildrenOnly);
      const QString differences = SoftShadow::differences(shadow, face, {0.035, 1, QPointF(0, 1)});
      QVERIFY2(differences.isEmpty(), qPrintable(differences));
    }
  }

  void turningReduceMotionOnWhileOpen() {
    controller_->present(nullptr);
    QVERIFY(WindowWait::exposed(controller_->window()));
    settle();
    QCOMPARE(all(QStringLiteral("whatsNewTitle")).size(), 3);
    DesktopAppearance::shared().setReduceMotion(true);
    QTRY_COMPARE(all(QStringLiteral("whatsNewTitle")).size(), 1);
    controller_->pager().primary();
    settle();
    QCOMPARE(shownTitle(), QStringLiteral("Rebuilt presets"));
  }
};

QTEST_MAIN(TestWhatsNewView)
#include "tst_whatsnewview.moc"
