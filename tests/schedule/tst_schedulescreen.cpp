// Loads the Schedule screen with three presets (one scheduled and running),
// grabs it and uses it as a user would: the switch, a refused switch, a drag
// of the time range, and the empty state's way back to Home.
// KELVO_GRAB_DIR=<folder> keeps the grabs for looking at.
#include "platform/DesktopAppearance.h"
#include "schedule/screen/KelvoScheduleViewModel.h"
#include "schedule/screen/ScheduleTimeRangeSlider.h"
#include "support/AnimationClock.h"
#include "support/DigitWidths.h"
#include "support/PropertyTrace.h"
#include "support/ScheduleScreenFixture.h"
#include "support/ScreenGrabs.h"
#include "support/SoftShadow.h"
#include "support/TextSizes.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoQml.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using ScreenGrabs::centreOf;
using ScreenGrabs::coloursIn;

using namespace ScheduleScreenTesting;

// The keys that press a focused button.
static void pressKeys() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
  QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

class TstScheduleScreen : public QObject {
  Q_OBJECT

  std::unique_ptr<ScreenFixture> f_;
  std::unique_ptr<QQuickView> view_;
  FocusSessionPreset deepWork_, evening_, reading_;

  // Walks the visual tree: delegates and flickable content are not always QObject children.
  static QList<QQuickItem*> itemsNamed(QQuickItem* in, const QString& name) {
    QList<QQuickItem*> found;
    for (QQuickItem* child : in->childItems()) {
      if (child->objectName() == name) found << child;
      found << itemsNamed(child, name);
    }
    return found;
  }
  QQuickItem* item(const QString& name, QQuickItem* in = nullptr) {
    const QList<QQuickItem*> found = itemsNamed(in ? in : view_->rootObject(), name);
    return found.value(0);
  }
  QImage grab(const QString& name) {
    return ScreenGrabs::grab(*view_, QStringLiteral("schedule-") + name);
  }
  void load(QSize size = {1000, 760}) {
    f_->open();
    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(f_->screen.get())}});
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(size);
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Schedule/KelvoScheduleView.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
  }

 private slots:
  void init() {
    f_ = std::make_unique<ScreenFixture>();
    deepWork_ = preset("Deep Work");
    evening_ = preset("Evening Writing", {}, {"news.example.com"});
    reading_ = preset("Reading");
  }
  void cleanup() {
    view_.reset();
    f_.reset();
  }

  void threePresetsOneRunning() {
    f_->presets.presets = {deepWork_, evening_, reading_};
    const FocusScheduleRule running = rule(deepWork_);
    f_->seed(running);
    f_->seed(rule(evening_, true, {2, 3, 4, 5}, 1140, 1260));
    f_->sessions.state = FocusSessionManager::State::active;
    f_->sessions.origin = FocusSessionManager::SessionStartOrigin::schedule(running.id);
    load();
    const QImage image = grab(QStringLiteral("three-presets"));
    QVERIFY(!image.isNull());

    QCOMPARE(item("scheduleStatus")->property("text").toString(), QStringLiteral("2 presets active while Kelvo is open"));
    const QStringList expected{"Running now", "Scheduled", "Inactive"};
    for (int i = 0; i < 3; ++i) {
      QQuickItem* row = item(QStringLiteral("row%1").arg(i));
      QVERIFY(row);
      QVERIFY(coloursIn(image, row) > 2);
      QCOMPARE(item("statusLabel", row)->property("text").toString(), expected[i]);
    }
    int separators = 0;
    for (QQuickItem* separator : itemsNamed(view_->rootObject(), QStringLiteral("separator")))
      if (separator->isVisible()) ++separators;
    QCOMPARE(separators, 2);
    QVERIFY(!item("missingPresetsState")->isVisible());
  }

  // Tab walks the day chips with a ring on the one that has the keys, and
  // Space, Return and the keypad's Enter press it as a click would.
  void dayChipsFromTheKeyboard_data() { pressKeys(); }
  void dayChipsFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    f_->presets.presets = {deepWork_};
    f_->seed(rule(deepWork_));
    load();
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    const auto nameOf = [](QQuickItem* at) {
      QAccessibleInterface* node = at ? QAccessible::queryAccessibleInterface(at) : nullptr;
      return node ? node->text(QAccessible::Name) : QString();
    };
    for (int i = 0; i < 20 && nameOf(view_->activeFocusItem()) != QLatin1String("Saturday"); ++i) {
      QTest::keyClick(view_.get(), Qt::Key_Tab);
      // Wherever the keys are on a day chip, its ring shows, and only its.
      QQuickItem* focused = view_->activeFocusItem();
      for (QQuickItem* ring : itemsNamed(view_->rootObject(), QStringLiteral("dayFocusRing"))) {
        const bool onFocused = focused && (ring->parentItem() == focused || focused->isAncestorOf(ring));
        QCOMPARE(ring->isVisible(), onFocused);
      }
    }
    QCOMPARE(nameOf(view_->activeFocusItem()), QStringLiteral("Saturday"));
    int shown = 0;
    for (QQuickItem* ring : itemsNamed(view_->activeFocusItem(), QStringLiteral("dayFocusRing"))) shown += ring->isVisible();
    QCOMPARE(shown, 1);
    QVERIFY(!f_->store->rule(deepWork_.id)->weekdays.contains(7));
    QTest::keyClick(view_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(f_->store->rule(deepWork_.id)->weekdays.contains(7));
    // Pressed again, the day goes again: one press a key.
    QTest::keyClick(view_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!f_->store->rule(deepWork_.id)->weekdays.contains(7));
  }

  // A screen reader reads each day chip as a check box, checked as the chip
  // shows it (a state it speaks, and never said again in a description); its
  // press or toggle toggles the day, and a refused one leaves it as it was.
  void dayChipsReadAsCheckBoxes_data() {
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("checkedBefore");
    QTest::addColumn<qint64>("weekday");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("refused");
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    QTest::newRow("Monday, checked, pressed") << QStringLiteral("Monday") << true << qint64(2) << press << false;
    QTest::newRow("Saturday, not checked, toggled") << QStringLiteral("Saturday") << false << qint64(7) << toggle << false;
    // Another enabled schedule holds Saturday at the same hours.
    QTest::newRow("Saturday, refused") << QStringLiteral("Saturday") << false << qint64(7) << press << true;
  }
  void dayChipsReadAsCheckBoxes() {
    QFETCH(QString, day);
    QFETCH(bool, checkedBefore);
    QFETCH(qint64, weekday);
    QFETCH(QString, action);
    QFETCH(bool, refused);
    // As a screen reader turns it on: the controls then say their own role and state.
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    f_->presets.presets = {deepWork_, evening_};
    f_->seed(rule(deepWork_));
    if (refused) f_->seed(rule(evening_, true, {7}));
    load();
    QQuickItem* row = nullptr;
    for (int i = 0; i < 2 && !row; ++i)
      if (QQuickItem* r = item(QStringLiteral("row%1").arg(i));
          r && item("presetName", r)->property("text").toString() == deepWork_.name)
        row = r;
    QVERIFY(row);
    const auto chips = [&] { return itemsNamed(row, QStringLiteral("dayChip")); };
    const auto reading = [&](const QString& name) -> QAccessibleInterface* {
      for (QQuickItem* chip : chips()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(chip);
        if (node && node->text(QAccessible::Name) == name) return node;
      }
      return nullptr;
    };
    const auto check = [&](bool checked) {
      QStringList faults;
      for (QQuickItem* chip : chips()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(chip);
        const QString name = node->text(QAccessible::Name);
        const QAccessible::State state = node->state();
        if (node->role() != QAccessible::CheckBox) faults << name + QStringLiteral(": not a check box");
        if (bool(state.checked) != chip->property("selected").toBool())
          faults << name + QStringLiteral(": chosen on screen is not what is read");
        if (!node->text(QAccessible::Description).isEmpty())
          faults << name + QStringLiteral(": says \"") + node->text(QAccessible::Description) + QStringLiteral("\" too");
      }
      QAccessibleInterface* node = reading(day);
      if (!node) faults << day + QStringLiteral(": no chip");
      else if (bool(node->state().checked) != checked) faults << day + QStringLiteral(": wrong state");
      return faults.join(QStringLiteral("; "));
    };
    QString faults = check(checkedBefore);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    QAccessibleInterface* node = reading(day);
    QVERIFY(node && node->actionInterface());
    // Each action the role lists once, as a screen reader reads the list.
    const QStringList actions = node->actionInterface()->actionNames();
    QCOMPARE(actions.count(action), 1);
    node->actionInterface()->doAction(action);
    const bool after = refused ? checkedBefore : !checkedBefore;
    if (refused) QTRY_VERIFY(item("conflictMessage", row)->isVisible());
    QCOMPARE(f_->store->rule(deepWork_.id)->weekdays.contains(weekday), after);
    QTRY_VERIFY2((faults = check(after)).isEmpty(), qPrintable(faults));
  }

  void refusedSwitchFlipsBackWithTheReason() {
    f_->presets.presets = {deepWork_, evening_, reading_};
    f_->seed(rule(deepWork_));
    load();
    QQuickItem* row = item("row2");
    QQuickItem* toggle = item("activeSwitch", row);
    // Reading's default weekday slot overlaps the enabled Deep Work schedule.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(toggle));
    QVERIFY(!f_->store->rule(reading_.id));
    QCOMPARE(toggle->property("checked").toBool(), false);
    QTRY_VERIFY(item("conflictMessage", row)->isVisible());
    grab(QStringLiteral("refused"));

    // Evening has no rule either: its switch stores an enabled rule once Deep Work is off.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item("activeSwitch", item("row0"))));
    QVERIFY(!f_->store->rule(deepWork_.id)->isEnabled);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(toggle));
    QVERIFY(f_->store->rule(reading_.id)->isEnabled);
    QCOMPARE(toggle->property("checked").toBool(), true);
    QTRY_VERIFY(!item("conflictMessage", row)->isVisible());
  }

  // The switch's track fades to its new colour as the knob slides over; with
  // reduced motion the track still fades and the knob is at once in place.
  void switchFadesItsTrack_data() {
    ReduceMotion::addRows();
  }
  void switchFadesItsTrack() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    f_->presets.presets = {deepWork_};
    load();
    QQuickItem* toggle = item("activeSwitch", item("row0"));
    QVERIFY(toggle && !toggle->property("checked").toBool());
    QQuickItem* track = toggle->property("indicator").value<QQuickItem*>();
    QVERIFY(track && !track->childItems().isEmpty());
    QQuickItem* knob = track->childItems().first();
    const QColor off = track->property("color").value<QColor>();
    const qreal knobOff = knob->x();
    PropertyTrace slide(knob, "x");

    AnimationClock clock;  // the frames come from the test
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(toggle));
    QVERIFY(toggle->property("checked").toBool());
    clock.advance(AnimationClock::kFrameMs);
    const QColor between = track->property("color").value<QColor>();
    QVERIFY(clock.finish());
    const QColor on = track->property("color").value<QColor>();
    QVERIFY(on != off);
    QVERIFY2(between != off && between != on, qPrintable(between.name(QColor::HexArgb)));
    QVERIFY(knob->x() > knobOff);
    QCOMPARE(slide.passedBetween(knobOff, knob->x()), !reduceMotion);
  }

  // Each handle casts a soft shadow: black at 0.18, blurred by 2.5, a point down.
  void handlesCastASoftShadow_data() {
    QTest::addColumn<QString>("thumb");
    QTest::newRow("start") << "startThumb";
    QTest::newRow("end") << "endThumb";
  }
  void handlesCastASoftShadow() {
    QFETCH(QString, thumb);
    f_->presets.presets = {deepWork_};
    f_->seed(rule(deepWork_));
    load();
    QQuickItem* handle = item(thumb, item("row0"));
    QVERIFY(handle);
    QQuickItem* shadow = item(QStringLiteral("thumbShadow"), handle);
    QQuickItem* face = nullptr;
    for (QQuickItem* candidate : itemsNamed(handle, QString()))
      if (candidate->inherits("QQuickRectangle") && candidate->property("color").value<QColor>() == Qt::white)
        face = candidate;
    QVERIFY(face);
    const QString differences = SoftShadow::differences(shadow, face, {0.18, 2.5, QPointF(0, 1)});
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
  }

  // The range's times and length keep their width as their digits change,
  // also in a font whose digits differ in width.
  void rangeLabelsKeepTheirWidthAsDigitsChange_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("start") << "startLabel" << QStringList{"10:00 AM", "11:11 AM", "12:47 AM"};
    QTest::newRow("end") << "endLabel" << QStringList{"10:00 PM", "11:11 PM", "12:35 PM"};
    QTest::newRow("length") << "durationLabel" << QStringList{"10h 30m", "11h 11m", "14h 45m"};
  }
  void rangeLabelsKeepTheirWidthAsDigitsChange() {
    QFETCH(QString, label);
    QFETCH(QStringList, texts);
    const QString family = DigitWidths::proportionalFamily();
    if (family.isEmpty()) QSKIP("no font here whose digits differ in width");
    f_->presets.presets = {deepWork_};
    f_->seed(rule(deepWork_));
    load();
    QQuickItem* shown = item(label, item("row0"));
    QVERIFY(shown);
    const QString differences = DigitWidths::differences(shown, family, texts);
    QVERIFY2(differences.isEmpty(), qPrintable(family + ": " + differences));
  }

  void draggingTheEndHandleCommitsOnRelease() {
    f_->presets.presets = {deepWork_};
    f_->seed(rule(deepWork_));
    load();
    QQuickItem* row = item("row0");
    QQuickItem* endThumb = item("endThumb", row);
    QQuickItem* slider = item("timeRange", row);
    const double minutesPerPoint = 1440.0 / (slider->width() - 32);
    const QPoint from = centreOf(endThumb);
    const int points = int(std::ceil(120 / minutesPerPoint));  // two hours
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view_.get(), from + QPoint(points / 2, 0));
    QTest::mouseMove(view_.get(), from + QPoint(points, 0));
    QCOMPARE(f_->store->rule(deepWork_.id)->endMinuteOfDay, 1020);  // nothing stored mid-drag
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, from + QPoint(points, 0));
    QCOMPARE(f_->store->rule(deepWork_.id)->endMinuteOfDay, 1140);
    QTRY_COMPARE(item("endLabel", row)->property("text").toString(), FocusScheduleRule::timeLabel(1140, Calendar::current()));
    grab(QStringLiteral("dragged"));
  }

  // A screen reader reads each handle as a slider with its time and moves it
  // by 30 minutes with the increase and decrease actions; a refused step moves nothing.
  void assistiveStepsMoveAHandle_data() {
    QTest::addColumn<QString>("thumb");
    QTest::addColumn<bool>("increase");
    QTest::addColumn<bool>("otherSchedule");  // Evening from 17:00 on the same days
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("start later") << "startThumb" << true << false << 570 << 1020;
    QTest::newRow("start earlier") << "startThumb" << false << false << 510 << 1020;
    QTest::newRow("end later") << "endThumb" << true << false << 540 << 1050;
    QTest::newRow("end earlier") << "endThumb" << false << false << 540 << 990;
    QTest::newRow("end into another schedule: refused") << "endThumb" << true << true << 540 << 1020;
  }
  void assistiveStepsMoveAHandle() {
    QFETCH(QString, thumb);
    QFETCH(bool, increase);
    QFETCH(bool, otherSchedule);
    QFETCH(int, start);
    QFETCH(int, end);
    f_->presets.presets = {deepWork_, evening_};
    f_->seed(rule(deepWork_));
    if (otherSchedule) f_->seed(rule(evening_, true, {2, 3, 4, 5, 6}, 1020, 1260));
    load();
    QQuickItem* row = item("row0");
    QQuickItem* handle = item(thumb, row);
    QVERIFY(handle);
    const bool isStart = thumb == QLatin1String("startThumb");
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(handle);
    QVERIFY(a11y && a11y->valueInterface() && a11y->actionInterface());
    QVERIFY(a11y->textInterface());
    QCOMPARE(a11y->role(), QAccessible::SpinBox);
    QCOMPARE(a11y->text(QAccessible::Description), QStringLiteral("Adjusts in 30-minute increments"));
    QCOMPARE(a11y->valueInterface()->currentValue().toInt(), isStart ? 540 : 1020);
    QCOMPARE(a11y->valueInterface()->minimumValue().toInt(), 0);
    QCOMPARE(a11y->valueInterface()->maximumValue().toInt(), 1440);
    QCOMPARE(a11y->valueInterface()->minimumStepSize().toInt(), 30);
    const QString label = isStart ? QStringLiteral("Start time") : QStringLiteral("End time");
    QCOMPARE(a11y->text(QAccessible::Name), label);
    QCOMPARE(a11y->textInterface()->text(0, -1), FocusScheduleRule::timeLabel(isStart ? 540 : 1020, Calendar::current()));
    const QString action =
        increase ? QAccessibleActionInterface::increaseAction() : QAccessibleActionInterface::decreaseAction();
    QCOMPARE(a11y->actionInterface()->actionNames().count(action), 1);

    a11y->actionInterface()->doAction(action);
    QCOMPARE(f_->store->rule(deepWork_.id)->startMinuteOfDay, start);
    QCOMPARE(f_->store->rule(deepWork_.id)->endMinuteOfDay, end);
    const int shownMinute = isStart ? start : end;
    QTRY_COMPARE(a11y->valueInterface()->currentValue().toInt(), shownMinute);
    QTRY_COMPARE(a11y->textInterface()->text(0, -1), FocusScheduleRule::timeLabel(shownMinute, Calendar::current()));
  }

  // A value a screen reader sets moves the handle as a drag to that minute and
  // its release would: to the half-hour grid, within the track and an hour
  // from the other handle, stored, and back where it was when refused.
  void assistiveValueMovesAHandle_data() {
    QTest::addColumn<QString>("thumb");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("otherSchedule");  // Evening from 17:00 on the same days
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("start to 10:00") << "startThumb" << 600.0 << false << 600 << 1020;
    QTest::newRow("start between: the grid") << "startThumb" << 605.0 << false << 600 << 1020;
    QTest::newRow("start past the end: an hour before it") << "startThumb" << 1100.0 << false << 960 << 1020;
    QTest::newRow("start before midnight: midnight") << "startThumb" << -90.0 << false << 0 << 1020;
    QTest::newRow("end to 20:00") << "endThumb" << 1200.0 << false << 540 << 1200;
    QTest::newRow("end past the day: its end") << "endThumb" << 2000.0 << false << 540 << 1440;
    QTest::newRow("end into another schedule: refused") << "endThumb" << 1200.0 << true << 540 << 1020;
  }
  void assistiveValueMovesAHandle() {
    QFETCH(QString, thumb);
    QFETCH(double, value);
    QFETCH(bool, otherSchedule);
    QFETCH(int, start);
    QFETCH(int, end);
    f_->presets.presets = {deepWork_, evening_};
    f_->seed(rule(deepWork_));
    if (otherSchedule) f_->seed(rule(evening_, true, {2, 3, 4, 5, 6}, 1020, 1260));
    load();
    QQuickItem* row = item("row0");
    QQuickItem* handle = item(thumb, row);
    QVERIFY(handle);
    const bool isStart = thumb == QLatin1String("startThumb");
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(handle);
    QVERIFY(a11y && a11y->valueInterface());
    const double xBefore = handle->x();
    AnimationClock clock;  // the handle's settling spring, to its end

    a11y->valueInterface()->setCurrentValue(value);
    QCOMPARE(f_->store->rule(deepWork_.id)->startMinuteOfDay, start);
    QCOMPARE(f_->store->rule(deepWork_.id)->endMinuteOfDay, end);
    const int shownMinute = isStart ? start : end;
    QCOMPARE(a11y->valueInterface()->currentValue().toInt(), shownMinute);
    QVERIFY(a11y->textInterface());
    QCOMPARE(a11y->textInterface()->text(0, -1), isStart ? ScheduleTimeRange::startLabel(start, Calendar::current())
                                                         : ScheduleTimeRange::endLabel(end, Calendar::current()));
    // The handle is drawn where the minute is, as after a drag.
    QQuickItem* slider = item("timeRange", row);
    const double expectedX = ScheduleTimeRange::position(shownMinute, slider->width()) - 16;
    QVERIFY(clock.finish());
    QVERIFY2(qAbs(handle->x() - expectedX) < 0.5, qPrintable(QString::number(handle->x())));
    QCOMPARE(qAbs(handle->x() - xBefore) > 0.5, shownMinute != (isStart ? 540 : 1020));
  }

  void needsAttentionOffersItsFix() {
    const FocusSessionPreset empty = preset("Social Detox", {});
    f_->presets.presets = {empty};
    f_->seed(rule(empty, true, {7}));
    load();
    QQuickItem* row = item("row0");
    QCOMPARE(item("statusLabel", row)->property("text").toString(), QStringLiteral("Needs attention"));
    QVERIFY(item("failureLine", row)->isVisible());
    grab(QStringLiteral("needs-attention"));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item("fixButton", row)));
    QCOMPARE(f_->navigation.log, QStringList{"presets"});
  }

  // The reason is as wide as its words, its fix right after it, and wraps
  // only where the two would not fit side by side; laying it out settles at once.
  void theReasonKeepsItsFixBesideIt_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("wide") << QSize(1000, 760) << false;
    QTest::newRow("narrow") << QSize(400, 760) << true;
  }
  void theReasonKeepsItsFixBesideIt() {
    QFETCH(QSize, size);
    QFETCH(bool, wraps);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Polish loop")));
    const FocusSessionPreset empty = preset("Social Detox", {});
    f_->presets.presets = {empty};
    f_->seed(rule(empty, true, {7}));
    load(size);
    QCoreApplication::processEvents();
    QQuickItem* row = item("row0");
    QQuickItem* line = item("failureLine", row);
    QQuickItem* text = item("failureText", row);
    QQuickItem* fix = item("fixButton", row);
    QVERIFY(line->isVisible() && fix->isVisible());
    QCOMPARE(text->property("lineCount").toInt() > 1, wraps);
    QCOMPARE(qRound(fix->x()), qRound(text->x() + text->width() + 10));
    QVERIFY2(fix->x() + fix->width() <= line->width() + 0.5, qPrintable(QString::number(fix->x() + fix->width())));
  }

  // The fix is reached with Tab, shows the ring while it has the keys, and
  // Space, Return and the keypad's Enter press it.
  void needsAttentionFixFromTheKeyboard_data() { pressKeys(); }
  void needsAttentionFixFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const FocusSessionPreset empty = preset("Social Detox", {});
    f_->presets.presets = {empty};
    f_->seed(rule(empty, true, {7}));
    load();
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    QQuickItem* fix = item("fixButton", item("row0"));
    QQuickItem* ring = item("fixFocusRing", item("row0"));
    QVERIFY(fix && ring);
    QVERIFY(!ring->isVisible());
    for (int i = 0; i < 30 && view_->activeFocusItem() != fix; ++i) QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(view_->activeFocusItem(), fix);
    QVERIFY(ring->isVisible());
    QTest::keyClick(view_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f_->navigation.log, QStringList{"presets"});
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QVERIFY(view_->activeFocusItem() != fix);
    QVERIFY(!ring->isVisible());
  }

  // The row's and the range's half-size texts are drawn at their sizes in the
  // screen's pixels, not rounded to whole pixel sizes.
  void halfSizeTexts_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");  // empty: the object's first text
    QTest::addColumn<double>("pixels");
    QTest::newRow("status") << "row0" << "statusLabel" << QString() << 12.5;
    QTest::newRow("Days") << "row0" << "days" << "Days" << 12.5;
    QTest::newRow("day chip") << "row0" << "days" << "M" << 11.5;
    QTest::newRow("start time") << "row0" << "startLabel" << QString() << 12.5;
    QTest::newRow("end time") << "row0" << "endLabel" << QString() << 12.5;
    QTest::newRow("failure line") << "row1" << "failureLine" << QString() << 12.5;
    QTest::newRow("fix button") << "row1" << "fixButton" << QString() << 12.5;
    QTest::newRow("refusal") << "row2" << "conflictMessage" << QString() << 12.5;
  }
  void halfSizeTexts() {
    QFETCH(QString, row);
    QFETCH(QString, object);
    QFETCH(QString, text);
    QFETCH(double, pixels);
    // Deep Work is on; Social Detox blocks nothing; Reading's first switch overlaps Deep Work.
    const FocusSessionPreset empty = preset("Social Detox", {});
    f_->presets.presets = {deepWork_, empty, reading_};
    f_->seed(rule(deepWork_));
    f_->seed(rule(empty, true, {7}));
    load();
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item("activeSwitch", item("row2"))));
    QTRY_VERIFY(item("conflictMessage", item("row2"))->isVisible());
    QQuickItem* shown = TextSizes::textItem(item(object, item(row)), text);
    QVERIFY(shown);
    QCOMPARE(TextSizes::pixels(shown), pixels);
  }

  // On Wayland there is no settings page to send the user to: the row says why, with no button.
  void accessibilityFailureOnWaylandShowsNoButton() {
    f_->presets.presets = {deepWork_};
    const FocusScheduleRule r = rule(deepWork_);
    f_->seed(r);
    f_->engineFailure = AutoFailure{r.id, FocusSessionManager::StartFailure::accessibilityPermission, kInSlot};
    f_->accessibilityPlace =
        SettingsPlaces::meaning(SettingsPlaces::Place::accessibility, SettingsPlaces::Desktop{true, false});
    load();
    QQuickItem* row = item("row0");
    QVERIFY(item("failureLine", row)->isVisible());
    QVERIFY(!item("fixButton", row)->isVisible());
    QVERIFY(f_->row(0).failureExplanation().startsWith(QStringLiteral("Wayland doesn't let one app")));
    grab(QStringLiteral("accessibility-wayland"));
  }

  // A preset without a name has no row, so no switch to turn its schedule
  // off: showing the screen drops its rule, and the header counts what is left.
  void anUnnamedPresetsRuleGoesWhenTheScreenShows() {
    const FocusSessionPreset unnamed = preset(" ");
    f_->presets.presets = {deepWork_, unnamed};
    f_->seed(rule(deepWork_));
    f_->seed(rule(unnamed, true, {7}, 600, 660));
    load();
    QCOMPARE(item("scheduleStatus")->property("text").toString(), QStringLiteral("1 preset active while Kelvo is open"));
    QVERIFY(item("row0"));
    QVERIFY(!item("row1"));
    QVERIFY(!f_->store->rule(unnamed.id));
    QVERIFY(f_->store->rule(deepWork_.id));
  }

  void emptyStateLeadsHome() {
    f_->presets.presets = {preset(" ")};
    load();
    QVERIFY(item("missingPresetsState")->isVisible());
    QVERIFY(!item("scheduleList")->isVisible());
    grab(QStringLiteral("empty"));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(item("goHome")));
    QCOMPARE(f_->navigation.log, QStringList{"focus"});
  }

  void narrowWindowStacksTheControls() {
    f_->presets.presets = {deepWork_, evening_};
    f_->seed(rule(deepWork_, true, {4}, 540, 630));
    f_->engineFailure.reset();
    load({600, 700});
    QQuickItem* row = item("row0");
    QQuickItem* days = item("days", row);
    QQuickItem* slider = item("timeRange", row);
    QVERIFY(slider->mapToScene({0, 0}).y() > days->mapToScene({0, 0}).y() + days->height());
    QVERIFY(slider->width() >= 320);
    grab(QStringLiteral("narrow"));
  }
};

QTEST_MAIN(TstScheduleScreen)
#include "tst_schedulescreen.moc"
