// Loads the design kit's gallery page, grabs it and checks what a user would
// see and do: the controls drew, an inactive-looking primary button still
// clicks, a hoverable card lifts, Escape presses the close control.
// KELVO_GRAB_DIR=<folder> keeps the grabs for looking at.
#include "platform/DesktopAppearance.h"
#include "support/AnimationClock.h"
#include "support/DigitWidths.h"
#include "support/AnimationTiming.h"
#include "support/PropertyTrace.h"
#include "support/ScreenGrabs.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoUI.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using ScreenGrabs::centreOf;
using ScreenGrabs::coloursIn;

class TestKitGallery : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickView> view_;

  QQuickItem* item(const char* name) { return view_->rootObject()->findChild<QQuickItem*>(QLatin1String(name)); }

  QImage grab(const QString& name) {
    return ScreenGrabs::grab(*view_, name);
  }

 private slots:
  void init() {
    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    view_->setSource(QUrl(QStringLiteral("qrc:/kelvo/tests/KitGallery.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
  }
  void cleanup() {
    view_.reset();
    DesktopAppearance::shared().setReduceMotion(false);
  }

  void everyComponentDraws() {
    const QImage image = grab(QStringLiteral("gallery"));
    QVERIFY(!image.isNull());
    for (const char* name : {"primary", "primaryInactive", "secondary", "close", "hoverCard", "popover", "clock",
                             "pausedClock"}) {
      QQuickItem* target = item(name);
      QVERIFY2(target, name);
      QVERIFY2(target->width() > 0 && target->height() > 0, name);
      QVERIFY2(coloursIn(image, target) > 2, name);
    }
  }

  // The duration's readout keeps its width as its digits change, also in a
  // font whose digits differ in width.
  void durationReadoutKeepsItsWidthAsDigitsChange() {
    const QString family = DigitWidths::proportionalFamily();
    if (family.isEmpty()) QSKIP("no font here whose digits differ in width");
    QQuickItem* readout = nullptr;
    for (QQuickItem* candidate : item("popover")->findChildren<QQuickItem*>())
      if (candidate->objectName() == QLatin1String("durationReadout")) readout = candidate;
    QVERIFY(readout);
    const QString differences = DigitWidths::differences(readout, family, {"10 min", "11 min", "45 min"});
    QVERIFY2(differences.isEmpty(), qPrintable(family + ": " + differences));
  }

  void durationReadoutShowsAtOnceInItsInk() {
    QQuickItem* readout = nullptr;
    for (QQuickItem* candidate : item("popover")->findChildren<QQuickItem*>())
      if (candidate->property("text").toString() == QStringLiteral("25 min")) readout = candidate;
    QVERIFY(readout);
    // No roll-in for the first length: the darkest pixel of the readout is its full ink.
    const QImage image = grab(QStringLiteral("readout"));
    const qreal dpr = image.devicePixelRatio();
    const QRect rect = readout->mapRectToScene(QRectF(0, 0, readout->width(), readout->height())).toRect();
    int darkest = 255;
    for (int y = rect.top(); y < rect.bottom(); ++y)
      for (int x = rect.left(); x < rect.right(); ++x) darkest = qMin(darkest, qGray(image.pixel(QPoint(x, y) * dpr)));
    QVERIFY2(qAbs(darkest - qGray(KelvoUI::productStrong().rgb())) <= 3, qPrintable(QString::number(darkest)));
  }

  void primaryButtonLooksAccentAndInactiveOneStillClicks() {
    const QImage image = grab(QStringLiteral("buttons"));
    const qreal dpr = image.devicePixelRatio();
    QQuickItem* primary = item("primary");
    QQuickItem* inactive = item("primaryInactive");
    // Sampled near the left edge, inside the fill and clear of the label.
    const auto fillOf = [&](QQuickItem* button) {
      return image.pixelColor(button->mapToScene(QPointF(5, button->height() / 2)).toPoint() * dpr);
    };
    QCOMPARE(fillOf(primary).rgb(), KelvoUI::shared().logoBlueColour().rgb());
    QVERIFY(fillOf(inactive).rgb() != KelvoUI::shared().logoBlueColour().rgb());

    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(inactive));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(primary));
    QCOMPARE(view_->rootObject()->property("inactiveClicks").toInt(), 1);
    QCOMPARE(view_->rootObject()->property("primaryClicks").toInt(), 1);
  }

  void hoverableCardLiftsUnderThePointer() {
    QQuickItem* plain = item("plainCard");
    QTest::mouseMove(view_.get(), centreOf(plain));
    QCoreApplication::processEvents();
    QCOMPARE(plain->property("isHovered").toBool(), false);

    QQuickItem* card = item("hoverCard");
    QCOMPARE(card->property("isHovered").toBool(), false);
    QTest::mouseMove(view_.get(), centreOf(card));
    QTRY_COMPARE(card->property("isHovered").toBool(), true);
    QQuickItem* close = item("close");
    QTest::mouseMove(view_.get(), centreOf(close));
    QTRY_COMPARE(card->property("isHovered").toBool(), false);
    QTRY_COMPARE(close->property("hovered").toBool(), true);
    QVERIFY(AnimationClock::settle());  // the hover colours, before the grab
    grab(QStringLiteral("close-hover"));
    QTest::mouseMove(view_.get(), centreOf(card));
    QTRY_COMPARE(card->property("isHovered").toBool(), true);
    QVERIFY(AnimationClock::settle());  // the lift, before the grab
    grab(QStringLiteral("card-hover"));
  }

  // The card's lift and shadow ease in under the pointer, with reduce motion
  // too: the card is a view, not a button style.
  void cardLiftEasesIn_data() {
    ReduceMotion::addRows();
  }
  void cardLiftEasesIn() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    QQuickItem* card = item("hoverCard");
    QVERIFY(card && !card->childItems().isEmpty());
    QQuickItem* surface = nullptr;
    for (QQuickItem* child : card->childItems())
      if (QByteArray(child->metaObject()->className()).startsWith("QQuickRectangle")) surface = child;
    QVERIFY(surface);
    QCOMPARE(surface->y(), 0.0);
    PropertyTrace lift(surface, "y");
    AnimationClock clock;  // the frames come from the test
    QTest::mouseMove(view_.get(), QPoint(1, 1));
    QTest::mouseMove(view_.get(), centreOf(card) + QPoint(1, 1));
    QTest::mouseMove(view_.get(), centreOf(card));
    QTRY_COMPARE(card->property("isHovered").toBool(), true);
    QVERIFY(clock.finish());
    QCOMPARE(surface->y(), -1.0);
    QVERIFY(lift.passedBetween(0, -1));
  }

  // The popover's duration chip of that title.
  QQuickItem* durationChip(const QString& title) {
    // Repeated chips are not QObject children of their grid: walk the item tree.
    QList<QQuickItem*> pending{item("popover")};
    while (!pending.isEmpty()) {
      QQuickItem* candidate = pending.takeFirst();
      if (candidate->metaObject()->indexOfProperty("isOn") >= 0 && candidate->property("text").toString() == title)
        return candidate;
      pending << candidate->childItems();
    }
    return nullptr;
  }

  // A duration chip's fill eases in and out over 0.2 s as it turns on or off
  // and eases out over 0.12 s under the pointer, with reduce motion too (the
  // chip is a view, not a button style).
  void durationChipFillTimings_data() {
    QTest::addColumn<QString>("change");  // on, off or hover
    QTest::addColumn<bool>("reduceMotion");
    for (const char* change : {"on", "off", "hover"})
      for (const bool reduce : {false, true})
        QTest::addRow("%s, %s", change, reduce ? "reduce motion" : "motion") << QString::fromLatin1(change) << reduce;
  }
  void durationChipFillTimings() {
    QFETCH(QString, change);
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    QVERIFY(AnimationClock::settle());
    QQuickItem* chip = durationChip(change == QLatin1String("off") ? QStringLiteral("25 min") : QStringLiteral("45 min"));
    QVERIFY(chip);
    QCOMPARE(chip->property("isOn").toBool(), change == QLatin1String("off"));
    QQuickItem* fill = chip->findChild<QQuickItem*>(change == QLatin1String("hover") ? "hoverFill" : "selectedFill");
    QVERIFY(fill);

    AnimationClock clock;  // the frames come from the test
    if (change == QLatin1String("hover")) {
      QTest::mouseMove(view_.get(), centreOf(chip) + QPoint(1, 1));
      QTest::mouseMove(view_.get(), centreOf(chip));
      QTRY_VERIFY(chip->property("hovered").toBool());
    } else {
      QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(durationChip(QStringLiteral("45 min"))));
      QCOMPARE(item("popover")->property("selectedSeconds").toInt(), 45 * 60);
    }
    // The chip itself changes: one made afresh in its place would show no change at all.
    const QPointer<QQuickItem> kept(fill);
    const auto path = AnimationTiming::follow(clock, [kept] { return kept ? kept->opacity() : -1.0; });
    QCOMPARE(path.last(), change == QLatin1String("off") ? 0.0 : 1.0);
    const QString timing = change == QLatin1String("hover")
                               ? AnimationTiming::differences(path, 120, KelvoMotion::easeOut())
                               : AnimationTiming::differences(path, 200, KelvoMotion::easeInOut());
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
  }

  // Assistive technologies read the chips as one set of radio buttons, the
  // one on checked (the control hands its checked state to the element once a
  // screen reader listens: tst_screenreaderbus reads it there).
  void durationChipsReadAsRadioButtons() {
    for (const char* title : {"15 min", "25 min", "2 h", "No limit"}) {
      QQuickItem* chip = durationChip(QString::fromLatin1(title));
      QVERIFY2(chip, title);
      QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(chip);
      QVERIFY2(reading, title);
      QCOMPARE(reading->role(), QAccessible::RadioButton);
      QCOMPARE(chip->property("checked").toBool(), chip->property("isOn").toBool());
      QCOMPARE(chip->property("checked").toBool(), QByteArray(title) == "25 min");
    }
  }

  // A click, or Space, on a length chooses it and only it; on the chosen one
  // it leaves it chosen (a radio button is never unticked by its own press).
  void aChipPressedIsTheOnlyOneChecked() {
    QQuickItem* chosen = durationChip(QStringLiteral("25 min"));
    QQuickItem* other = durationChip(QStringLiteral("15 min"));
    QVERIFY(chosen && other);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(chosen));
    QVERIFY(chosen->property("isOn").toBool() && chosen->property("checked").toBool());
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    other->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QTRY_VERIFY(other->property("isOn").toBool());
    QVERIFY(other->property("checked").toBool());
    QVERIFY(!chosen->property("isOn").toBool() && !chosen->property("checked").toBool());
    // And back, for the tests after.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(chosen));
    QTRY_VERIFY(chosen->property("checked").toBool());
    QVERIFY(!other->property("checked").toBool());
  }

  void escapePressesTheCloseControl() {
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QCOMPARE(view_->rootObject()->property("closeClicks").toInt(), 1);
  }

  void popoverStepsFromItsReadout() {
    QQuickItem* popover = item("popover");
    QCOMPARE(popover->property("selectedSeconds").toInt(), 1500);
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    QTest::keyClick(view_.get(), Qt::Key_Up);
    // The popover's chooser went from 25 to 30 minutes; the one at no limit ignores the arrow.
    QCOMPARE(popover->property("selectedSeconds").toInt(), 1800);
    QCOMPARE(item("modalChooser")->property("selectedSeconds").toInt(), 0);
    QCOMPARE(view_->rootObject()->property("chosenSeconds").toInt(), 1800);
  }

  // A new length rolls in from below while it fades in, as counting up,
  // reduce motion or not.
  void steppedLengthFadesIn_data() {
    ReduceMotion::addRows();
  }
  void steppedLengthFadesIn() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    QQuickItem* popover = item("popover");
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    QVERIFY(AnimationClock::settle());
    QQuickItem* readout = nullptr;
    for (QQuickItem* candidate : popover->findChildren<QQuickItem*>())
      if (candidate->property("text").toString() == QStringLiteral("25 min")) readout = candidate;
    QVERIFY(readout);
    const qreal restingY = readout->mapToScene(QPointF(0, 0)).y();

    AnimationClock clock;  // the roll's frames come from the test
    QTest::keyClick(view_.get(), Qt::Key_Up);
    QCOMPARE(readout->property("text").toString(), QStringLiteral("30 min"));
    clock.advance(AnimationClock::kFrameMs);
    QVERIFY2(readout->opacity() > 0.35 && readout->opacity() < 1, qPrintable(QString::number(readout->opacity())));
    QVERIFY(readout->mapToScene(QPointF(0, 0)).y() > restingY);
    QVERIFY(clock.finish());
    QCOMPARE(readout->opacity(), 1.0);
    QCOMPARE(readout->mapToScene(QPointF(0, 0)).y(), restingY);
  }

  void typedMinutesInThePopoverAndReturn() {
    QQuickItem* popover = item("popover");
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    // Clicking the readout opens the minutes field with the keyboard in it.
    QQuickItem* readout = nullptr;
    for (QQuickItem* candidate : popover->findChildren<QQuickItem*>())
      if (candidate->property("text").toString() == QStringLiteral("25 min")) readout = candidate;
    QVERIFY(readout);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(readout));
    QTRY_COMPARE(popover->property("isEditingMinutes").toBool(), true);
    QTRY_VERIFY(view_->activeFocusItem() && view_->activeFocusItem()->inherits("QQuickTextInput"));
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    for (const char key : {'1', '2', 'a', '3'}) QTest::keyClick(view_.get(), key);
    QCOMPARE(popover->property("selectedSeconds").toInt(), 123 * 60);
    grab(QStringLiteral("popover-editing"));
    // Return ends the typing and keeps the popover; a second Return closes it.
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(popover->property("isEditingMinutes").toBool(), false);
    QCOMPARE(view_->rootObject()->property("popoverDismissals").toInt(), 0);
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(view_->rootObject()->property("popoverDismissals").toInt(), 1);
    QCOMPARE(popover->property("selectedSeconds").toInt(), 123 * 60);
  }
};

QTEST_MAIN(TestKitGallery)
#include "tst_kitgallery.moc"
