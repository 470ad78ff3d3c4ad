// Loads the statistics screen over a year of made-up history, wide and
// narrow, grabs it and checks what a user sees and does: every section drew,
// rows stack when the window is narrow, a range change and a goal step reach
// the model, and an empty history shows the empty texts. While a session
// writes the history, the screen changes only the rows that changed (a
// hovered bar keeps its tooltip) and reads each application's name and icon
// once, again only when the installed applications change or it starts.
// KELVO_GRAB_DIR=<folder> keeps the grabs for looking at.
#include "support/FocusHistoryYear.h"
#include "support/AnimationClock.h"
#include "support/DigitWidths.h"
#include "support/PropertyTrace.h"
#include "support/ScreenGrabs.h"
#include "support/TestSupport.h"
#include "support/TextSizes.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/DesktopAppearance.h"
#include "platform/fake/FakeInstalledAppsSource.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/SystemLogCapture.h"
#include "session/FocusHistoryManager.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoRowsModel.h"
#include "ui/stats/KelvoAnalyticsViewModel.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSValue>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using ScreenGrabs::centreOf;
using ScreenGrabs::coloursIn;

using History = FocusHistoryManager;
using Model = KelvoAnalyticsViewModel;

namespace {

const QTimeZone kNewYork("America/New_York");

QPixmap sampleIcon(QColor colour) {
  QPixmap pixmap(40, 40);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(colour);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(2, 2, 36, 36), 9, 9);
  return pixmap;
}

struct Screen {
  TestSupport::FakePlatform platform;
  SystemLog::Capture log;
  FakeWorkspace workspace;
  // The desktop entries' names by id; every lookup of a name or an icon is counted.
  QHash<QString, QString> installedNames{{QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")},
                                         {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")}};
  QHash<QString, int> nameLookups;
  QHash<QString, int> iconLookups;
  std::unique_ptr<History> history;
  std::unique_ptr<Model> model;
  std::unique_ptr<QQuickView> view;

  explicit Screen(bool withYear) {
    // Thursday 18 December 2025, late afternoon.
    platform.clock->setNow(QDateTime(QDate(2025, 12, 18), QTime(16, 30), kNewYork).toUTC());
    const Calendar calendar(kNewYork, Qt::Sunday);
    if (withYear) FocusHistoryYear::copyStored(*platform.defaults, calendar, platform.clock->now());
    history = std::make_unique<History>(*platform.defaults, platform.center, *platform.clock, calendar);

    Model::Dependencies deps;
    deps.history = history.get();
    deps.defaults = platform.defaults.get();
    deps.center = &platform.center;
    deps.clock = platform.clock.get();
    deps.calendar = [calendar] { return calendar; };
    deps.locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
    deps.workspaceEvents = &workspace.notificationCenter();
    workspace.add(100, QStringLiteral("code"), QStringLiteral("Code Editor"));
    deps.apps.runningName = [this](const QString& id) -> std::optional<QString> {
      ++nameLookups[id];
      for (const RunningApplication& app : workspace.runningApplications())
        if (app.bundleIdentifier == id) return app.localizedName;
      return std::nullopt;
    };
    deps.apps.applicationPath = [this](const QString& id) -> std::optional<QString> {
      if (!installedNames.contains(id)) return std::nullopt;
      return QStringLiteral("/usr/share/applications/%1.desktop").arg(id);
    };
    deps.apps.bundleName = [this](const QString& path) -> std::optional<QString> {
      return installedNames.value(QFileInfo(path).completeBaseName());
    };
    deps.apps.iconLookup = [this](const QString& id) {
      ++iconLookups[id];
      if (id == QLatin1String("org.mozilla.firefox")) return sampleIcon(QColor(0xE6, 0x6A, 0x1F));
      if (id == QLatin1String("code")) return sampleIcon(QColor(0x22, 0x7A, 0xD8));
      return QPixmap();
    };
    model = std::make_unique<Model>(deps);

    view = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}});
    view->setColor(QColor(0xF7, 0xF8, 0xFA));
  }

  bool load(QSize size) {
    view->resize(size);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Stats/KelvoAnalyticsView.qml")));
    if (view->status() != QQuickView::Ready) {
      qWarning() << view->errors();
      return false;
    }
    view->show();
    return WindowWait::exposed(view.get());
  }

  // Items by name, in the order of the item tree (repeated rows included).
  QList<QQuickItem*> items(const char* name, QQuickItem* under = nullptr) const {
    QList<QQuickItem*> out;
    QList<QQuickItem*> pending{under ? under : view->rootObject()};
    while (!pending.isEmpty()) {
      QQuickItem* current = pending.takeFirst();
      if (current->objectName() == QLatin1String(name)) out.append(current);
      pending = current->childItems() + pending;
    }
    return out;
  }
  QQuickItem* item(const char* name, QQuickItem* under = nullptr) const {
    const auto found = items(name, under);
    return found.isEmpty() ? nullptr : found.first();
  }

  // The list model behind a named repeater of the shown range.
  KelvoRowsModel* rows(const char* name) const {
    QQuickItem* content = item("analyticsRangeContent");
    return content ? content->findChild<KelvoRowsModel*>(QLatin1String(name)) : nullptr;
  }

  // Shows the range and waits until the one it replaced has gone.
  bool chooseRange(int range) {
    if (range == model->range()) return true;
    QQuickItem* segment = item(qPrintable(QStringLiteral("rangeSegment%1").arg(range)));
    if (!segment) return false;
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, centreOf(segment));
    return QTest::qWaitFor([&] { return items("bar").size() == model->buckets().size(); });
  }

  QImage grab(const QString& name) const {
    // A range change ends before the grab.
    if (!AnimationClock::settle()) QTest::qFail("the screen still animates", __FILE__, __LINE__);
    return ScreenGrabs::grab(*view, QStringLiteral("stats-") + name);
  }
};

}  // namespace

class TestAnalyticsScreen : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(kNewYork.isValid(), "tzdata is needed"); }

  // The screen's half-size texts at their sizes in the screen's pixels.
  void halfSizeTexts_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("field");  // empty: the object's first text; else the text is the session's field
    QTest::addColumn<double>("pixels");
    QTest::newRow("goal title") << "dailyGoalRow" << QString() << 14.5;
    QTest::newRow("app split footer") << "appsFooter" << QString() << 12.5;
    QTest::newRow("session duration") << "sessionRow" << "durationText" << 14.5;
    QTest::newRow("session badge") << "sessionBadge" << QString() << 11.5;
  }
  void halfSizeTexts() {
    QFETCH(QString, object);
    QFETCH(QString, field);
    QFETCH(double, pixels);
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    QQuickItem* under = s.item(qPrintable(object));
    QVERIFY(under);
    QString text;
    if (!field.isEmpty()) {
      const QVariant session = under->property("session");
      text = session.metaType() == QMetaType::fromType<QJSValue>() ? session.value<QJSValue>().property(field).toString()
                                                                   : session.toMap().value(field).toString();
      QVERIFY(!text.isEmpty());
    }
    QQuickItem* shown = TextSizes::textItem(under, text);
    QVERIFY(shown);
    QCOMPARE(TextSizes::pixels(shown), pixels);
  }

  void wideWindowPutsCardsSideBySide() {
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    for (int range : {0, 1, 2}) {
      if (range > 0) {
        QQuickItem* segment = s.item(qPrintable(QStringLiteral("rangeSegment%1").arg(range)));
        QVERIFY(segment);
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(segment));
      }
      QCOMPARE(s.model->range(), range);
      const QImage image = s.grab(QStringLiteral("wide-%1").arg(range));
      for (const char* name : {"analyticsTitle", "rangeSelector", "statsRow", "goalsCard", "chartCard",
                               "appAnalyticsGrid", "recentSessions"}) {
        QQuickItem* target = s.item(name);
        QVERIFY2(target && target->width() > 0 && target->height() > 0, name);
        QVERIFY2(coloursIn(image, target) > 2, name);
      }
      QVERIFY(s.item("statsRow")->property("fitsRow").toBool());
      QVERIFY(s.item("analyticsOverview")->property("fitsRow").toBool());
    }
    // The column is 1200 wide with its padding and centred.
    QCOMPARE(s.item("statsRow")->width(), 1200.0 - 56);
    QCOMPARE(s.item("statsRow")->mapToScene(QPointF(0, 0)).x(), (1280.0 - 1200) / 2 + 28);
    // December: one bar per day (the week's bars go once their range has faded out).
    QTRY_COMPARE(s.items("bar").size(), 31);
  }

  void narrowWindowStacks() {
    Screen s(true);
    QVERIFY(s.load(QSize(460, 2400)));
    s.grab(QStringLiteral("narrow"));
    QQuickItem* title = s.item("analyticsTitle");
    QQuickItem* picker = s.item("rangeSelector");
    QVERIFY(picker->mapToScene(QPointF(0, 0)).y() > title->mapToScene(QPointF(0, title->height())).y());
    QCOMPARE(picker->width(), 460.0 - 56);
    QVERIFY(!s.item("statsRow")->property("fitsRow").toBool());
    QVERIFY(!s.item("analyticsOverview")->property("fitsRow").toBool());
    QQuickItem* goals = s.item("goalsCard");
    QQuickItem* chart = s.item("chartCard");
    QVERIFY(chart->mapToScene(QPointF(0, 0)).y() >= goals->mapToScene(QPointF(0, goals->height())).y() + 16);
  }

  // The range picker from the keyboard: Tab reaches the chosen segment and
  // rings it, the arrows move the choice with the keys and the ring, and
  // Space presses the segment that has the keys, as a click on it does.
  void rangePickerFromTheKeyboard() {
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    const auto segment = [&](int index) { return s.item(qPrintable(QStringLiteral("rangeSegment%1").arg(index))); };
    const auto ringed = [&](QQuickItem* at) {
      QQuickItem* ring = s.item("rangeSegmentRing", at);
      return ring && ring->isVisible();
    };
    QCOMPARE(s.model->range(), 0);
    for (int i = 0; i < 12 && s.view->activeFocusItem() != segment(0); ++i) QTest::keyClick(s.view.get(), Qt::Key_Tab);
    QCOMPARE(s.view->activeFocusItem(), segment(0));
    QVERIFY(ringed(segment(0)));
    QVERIFY(!ringed(segment(1)));

    QTest::keyClick(s.view.get(), Qt::Key_Space);  // the chosen segment: as a click on it, nothing changes
    QCOMPARE(s.model->range(), 0);
    QTest::keyClick(s.view.get(), Qt::Key_Right);
    QCOMPARE(s.model->range(), 1);
    QTRY_COMPARE(s.view->activeFocusItem(), segment(1));
    QVERIFY(ringed(segment(1)));
    QVERIFY(!ringed(segment(0)));
    QTest::keyClick(s.view.get(), Qt::Key_Return);
    QCOMPARE(s.model->range(), 1);

    // A screen reader presses another segment as a click would.
    QAccessibleInterface* month = QAccessible::queryAccessibleInterface(segment(2));
    QVERIFY(month && month->actionInterface());
    month->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(s.model->range(), 2);
    QTRY_COMPARE(s.view->activeFocusItem(), segment(2));  // the keys went with the choice
  }

  void goalStepperWritesTheGoal() {
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    QQuickItem* daily = s.item("dailyGoalRow");
    QQuickItem* plus = s.item("increaseButton", daily);
    QVERIFY(plus);
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(plus));
    QCOMPARE(s.model->dailyGoalHours(), 5);
    QCOMPARE(s.platform.defaults->integer(QStringLiteral("dailyGoalHours")), 5);
    QCOMPARE(s.item("goalValue", daily)->property("text").toString(), "5h");
  }

  // From the keyboard: Tab reaches the goal steppers, a ring shows on the one
  // that has the keys, and Space or Return steps the goal as a click does.
  void goalStepperFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
  }
  void goalStepperFromTheKeyboard() {
    QFETCH(int, key);
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    QQuickItem* weekly = s.item("weeklyGoalRow");
    QQuickItem* minus = s.item("decreaseButton", weekly);
    QVERIFY(minus);
    const int before = s.model->weeklyGoalHours();
    for (int i = 0; i < 12 && s.view->activeFocusItem() != minus; ++i) QTest::keyClick(s.view.get(), Qt::Key_Tab);
    QCOMPARE(s.view->activeFocusItem(), minus);
    QQuickItem* ring = s.item("keyboardFocusRing", minus);
    QVERIFY(ring && ring->isVisible());
    s.grab(QStringLiteral("goal-stepper-ring"));
    QTest::keyClick(s.view.get(), Qt::Key(key));
    QCOMPARE(s.model->weeklyGoalHours(), before - 1);
    QCOMPARE(s.platform.defaults->integer(QStringLiteral("weeklyGoalHours")), before - 1);
    QTest::keyClick(s.view.get(), Qt::Key_Tab);
    QCOMPARE(s.view->activeFocusItem(), s.item("increaseButton", weekly));
    QVERIFY(!ring->isVisible());
  }

  void hoveringABarShowsItsDuration() {
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    const QVariantList buckets = s.model->buckets();
    int tallest = 0;
    for (int i = 0; i < buckets.size(); ++i)
      if (buckets[i].toMap().value("seconds").toLongLong() > buckets[tallest].toMap().value("seconds").toLongLong())
        tallest = i;
    const QList<QQuickItem*> bars = s.items("bar");
    QCOMPARE(bars.size(), 24);
    QCOMPARE(bars[tallest]->height(), 96.0);
    QQuickItem* tip = s.item("barTooltip", bars[tallest]->parentItem());
    QVERIFY(tip);
    QCOMPARE(tip->isVisible(), false);
    // Two moves: a slow first frame may miss the pointer's entry.
    QTest::mouseMove(s.view.get(), centreOf(bars[tallest]) + QPoint(1, 1));
    QTest::mouseMove(s.view.get(), centreOf(bars[tallest]));
    QTRY_COMPARE_WITH_TIMEOUT(tip->isVisible(), true, 15000);
    QCOMPARE(tip->childItems().last()->property("text").toString(),
             buckets[tallest].toMap().value("tooltip").toString());
    s.grab(QStringLiteral("bar-hover"));
  }

  // A range change slides the picker's thumb to the chosen segment and
  // cross-fades the columns, the new one rising 7 points into place and the
  // old one 3 points up and away, and a hovered bar and its tooltip fade in:
  // all of it with reduce motion too.
  void rangeChangeAndBarHoverFade_data() {
    ReduceMotion::addRows();
  }
  void rangeChangeAndBarHoverFade() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    QVERIFY(AnimationClock::settle());
    QQuickItem* content = s.item("analyticsRangeContent");
    QVERIFY(content);
    PropertyTrace fade(content, "opacity");
    PropertyTrace rise(content, "y");
    QQuickItem* thumb = s.item("rangeThumb");
    QVERIFY(thumb);
    const double thumbFrom = thumb->x();
    PropertyTrace slide(thumb, "x");

    AnimationClock clock;  // the frames come from the test
    const int range = s.model->range() == 0 ? 1 : 0;
    QQuickItem* segment = s.item(qPrintable(QStringLiteral("rangeSegment%1").arg(range)));
    QVERIFY(segment);
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(segment));
    QCOMPARE(s.model->range(), range);
    QQuickItem* leaving = nullptr;
    for (QQuickItem* sibling : content->parentItem()->childItems())
      if (sibling != content && sibling->metaObject()->indexOfProperty("recentSessions") >= 0) leaving = sibling;
    QVERIFY(leaving);
    PropertyTrace away(leaving, "y");
    clock.advance(AnimationClock::kFrameMs);
    QVERIFY2(content->opacity() > 0 && content->opacity() < 1, qPrintable(QString::number(content->opacity())));
    QVERIFY(clock.finish());
    QCOMPARE(content->opacity(), 1.0);
    QCOMPARE(content->y(), 0.0);
    QVERIFY(fade.passedBetween(0, 1));
    QVERIFY(rise.passedBetween(7, 0));
    QVERIFY(away.passedBetween(0, -3));
    QCOMPARE(thumb->x(), segment->mapToItem(thumb->parentItem(), QPointF(0, 0)).x());
    QVERIFY(slide.passedBetween(thumbFrom, thumb->x()));
    QTRY_COMPARE(s.items("bar").size(), int(s.model->buckets().size()));  // the old column has gone

    QQuickItem* bar = nullptr;
    for (QQuickItem* candidate : s.items("bar", content))
      if (candidate->opacity() < 1) bar = candidate;
    QVERIFY(bar);
    QQuickItem* slot = bar->parentItem();
    QQuickItem* tip = s.item("barTooltip", slot);
    QVERIFY(tip && !tip->isVisible());
    QTest::mouseMove(s.view.get(), centreOf(bar) + QPoint(1, 1));
    QTest::mouseMove(s.view.get(), centreOf(bar));
    QTRY_VERIFY_WITH_TIMEOUT(slot->property("isHovered").toBool(), 15000);
    clock.advance(AnimationClock::kFrameMs);
    QVERIFY2(tip->opacity() > 0 && tip->opacity() < 1, qPrintable(QString::number(tip->opacity())));
    QVERIFY2(bar->opacity() > 0.52 && bar->opacity() < 1, qPrintable(QString::number(bar->opacity())));
    QVERIFY(clock.finish());
    QCOMPARE(tip->opacity(), 1.0);
    QCOMPARE(bar->opacity(), 1.0);
  }

  // A session row's fill fades under the pointer, with reduce motion too.
  void sessionRowHoverFades_data() {
    ReduceMotion::addRows();
  }
  void sessionRowHoverFades() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    QVERIFY(AnimationClock::settle());
    QQuickItem* row = s.item("sessionRow");
    QVERIFY(row);
    const QColor atRest = row->property("color").value<QColor>();

    // The two fills are one step apart in each channel, which no frame of the
    // fade can show between them: the fill stays at rest until the held clock
    // moves and has changed once the 0.12 s have passed.
    AnimationClock clock;
    QTest::mouseMove(s.view.get(), centreOf(row) + QPoint(1, 1));
    QTest::mouseMove(s.view.get(), centreOf(row));
    QTRY_VERIFY(row->property("isHovered").toBool());
    QCOMPARE(row->property("color").value<QColor>(), atRest);
    clock.advance(130);
    QCOMPARE(row->property("color").value<QColor>(), QColor(0xFB, 0xFC, 0xFD));
    QVERIFY(atRest != QColor(0xFB, 0xFC, 0xFD));
  }

  // A goal step moves the goal's bar on, with reduce motion too.
  void goalBarMovesOn_data() {
    ReduceMotion::addRows();
  }
  void goalBarMovesOn() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    QVERIFY(AnimationClock::settle());
    QQuickItem* daily = s.item("dailyGoalRow");
    QVERIFY(daily);
    const double before = daily->property("progress").toDouble();
    PropertyTrace progress(daily, "progress");

    AnimationClock clock;  // the frames come from the test
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("increaseButton", daily)));
    QCOMPARE(s.model->dailyGoalHours(), 5);
    QVERIFY(clock.finish());
    const double after = daily->property("progress").toDouble();
    QVERIFY2(after < before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    QVERIFY(progress.passedBetween(before, after));
  }

  // A session adds time to one bar: only that bar's row changes, every bar
  // keeps its item, and the hovered one keeps its tooltip up with the new time.
  void aHistoryUpdateChangesOnlyItsBar_data() {
    QTest::addColumn<int>("range");
    QTest::newRow("Today") << 0;
    QTest::newRow("This Week") << 1;
    QTest::newRow("This Month") << 2;
  }
  void aHistoryUpdateChangesOnlyItsBar() {
    QFETCH(int, range);
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    QVERIFY(s.chooseRange(range));
    const QVariantList buckets = s.model->buckets();
    qint64 tallest = 0;
    int current = -1;
    for (int i = 0; i < buckets.size(); ++i) {
      tallest = std::max(tallest, buckets[i].toMap().value("seconds").toLongLong());
      if (buckets[i].toMap().value("isCurrent").toBool()) current = i;
    }
    // The latest bar up to now that stays under the tallest, so the chart's scale stays.
    constexpr qint64 kAdded = 600;
    int target = current;
    while (target >= 0 && buckets[target].toMap().value("seconds").toLongLong() + kAdded >= tallest) --target;
    QVERIFY(target >= 0);
    const QDate today(2025, 12, 18);
    const QDateTime at = range == 0 ? QDateTime(today, QTime(target, 1), kNewYork)
                         : range == 1 ? QDateTime(today.addDays(target - 4), QTime(12, 0), kNewYork)  // Sunday first
                                      : QDateTime(QDate(2025, 12, 1 + target), QTime(12, 0), kNewYork);

    KelvoRowsModel* rows = s.rows("bucketRows");
    QVERIFY(rows);
    QList<QPointer<QQuickItem>> bars;
    for (QQuickItem* bar : s.items("bar")) bars.append(bar->parentItem());
    QCOMPARE(bars.size(), buckets.size());
    // Two moves: a slow first frame may miss the pointer's entry.
    QTest::mouseMove(s.view.get(), centreOf(bars[target]) + QPoint(1, 1));
    QTest::mouseMove(s.view.get(), centreOf(bars[target]));
    QQuickItem* tip = s.item("barTooltip", bars[target]);
    QTRY_COMPARE_WITH_TIMEOUT(tip->opacity(), 1.0, 15000);

    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    s.history->addFocusedTime(kAdded, at);
    QCoreApplication::processEvents();

    QCOMPARE(reset.size() + inserted.size() + removed.size() + moved.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), target);
    QCOMPARE(changed[0][1].toModelIndex().row(), target);
    QList<QPointer<QQuickItem>> after;
    for (QQuickItem* bar : s.items("bar")) after.append(bar->parentItem());
    QCOMPARE(after, bars);
    QVERIFY(bars[target]->property("isHovered").toBool());
    QCOMPARE(tip->opacity(), 1.0);
    QCOMPARE(tip->childItems().last()->property("text").toString(),
             KelvoAnalyticsView::formatHM(buckets[target].toMap().value("seconds").toLongLong() + kAdded));
  }

  // A session that ends comes in as a new first row; the rows under it keep their items.
  void anEndedSessionComesInAboveTheKeptRows() {
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    KelvoRowsModel* rows = s.rows("sessionRows");
    QVERIFY(rows);
    const QList<QQuickItem*> before = s.items("sessionRow");
    QVERIFY(!before.isEmpty() && before.size() < 8);
    QList<QPointer<QQuickItem>> kept(before.begin(), before.end());
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);

    History::CompletedSession session;
    session.id = QUuid::createUuid();
    session.presetName = QStringLiteral("Late Reading");
    session.startedAt = s.platform.clock->now().addSecs(-1800);
    session.endedAt = s.platform.clock->now();
    session.durationSeconds = 1800;
    session.wasCompleted = true;
    session.endReason = History::SessionEndReason::completed;
    s.history->logCompletedSession(session);
    QCoreApplication::processEvents();

    QCOMPARE(reset.size() + removed.size(), 0);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
    const QList<QQuickItem*> now = s.items("sessionRow");
    QCOMPARE(now.size(), before.size() + 1);
    QCOMPARE(s.item("sessionTitle", now[0])->property("text").toString(), "Late Reading");
    for (int i = 0; i < kept.size(); ++i) QCOMPARE(now[i + 1], kept[i].data());
  }

  // Names and icons are read once per application while a session writes the
  // history; all again when the catalogue of installed applications changes,
  // and one application's again when it starts.
  void namesAndIconsAreReadOncePerApplication() {
    Screen s(true);
    QVERIFY(s.load(QSize(1280, 1560)));
    QVERIFY(s.chooseRange(2));  // a month of applications
    QStringList shown;
    for (const QVariant& item : s.model->appItems())
      if (const QString id = item.toMap().value("id").toString(); id != KelvoAnalyticsView::otherAppsBundleID)
        shown << id;
    QStringList notRunning = shown;
    notRunning.removeAll(QStringLiteral("code"));
    QVERIFY(notRunning.size() >= 2);
    const QString renamed = notRunning[0];
    const QString other = notRunning[1];
    // "id names/icons" for every shown application.
    const auto lookups = [&] {
      QStringList out;
      for (const QString& id : shown)
        out << QStringLiteral("%1 %2/%3").arg(id).arg(s.nameLookups.value(id)).arg(s.iconLookups.value(id));
      return out;
    };
    const auto expected = [&](int all, int ofOther) {
      QStringList out;
      for (const QString& id : shown) out << QStringLiteral("%1 %2/%2").arg(id).arg(id == other ? ofOther : all);
      return out;
    };
    const auto sessionSeconds = [&](int seconds) {
      for (int i = 0; i < seconds; ++i) {
        s.platform.clock->advance(1);
        s.history->addAppFocusTime(shown[0], 1, s.history->calendar().startOfDay(s.platform.clock->now()));
        s.history->addFocusedTime(1, s.platform.clock->now());
      }
    };
    const auto shownNames = [&] {
      QStringList names;
      for (QQuickItem* name : s.items("appName")) names << name->property("text").toString();
      return names;
    };
    sessionSeconds(5);
    QCOMPARE(lookups(), expected(1, 1));

    // A scan of the installed applications ends: its catalogue posts the change.
    auto source = std::make_shared<FakeInstalledAppsSource>();
    QList<std::function<void()>> scans;
    InstalledAppsCatalog catalog(*s.platform.defaults, s.platform.center, source, QStringLiteral("apps"),
                                 [&](std::function<void()> job) { scans << std::move(job); });
    s.installedNames[renamed] = QStringLiteral("Renamed Entry");
    catalog.refresh();
    QCOMPARE(scans.size(), 1);
    scans.takeFirst()();
    QTRY_COMPARE(lookups(), expected(2, 2));
    QVERIFY(shownNames().contains("Renamed Entry"));
    sessionSeconds(3);
    QCOMPARE(lookups(), expected(2, 2));

    // The other application starts under its own name: only it is read again, at the next rendering.
    s.workspace.add(300, other, QStringLiteral("Started Name"));
    s.workspace.postDidLaunch(300);
    QCOMPARE(lookups(), expected(2, 2));
    sessionSeconds(2);
    QCOMPARE(lookups(), expected(2, 3));
    QVERIFY(shownNames().contains("Started Name"));
  }

  // The cards' values and the app rows' shares and durations keep their
  // width as their digits change, also in a font whose digits differ in width.
  void figuresKeepTheirWidthAsDigitsChange_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("card value") << "statValue" << QStringList{"10h 08m", "11h 11m", "47h 30m"};
    QTest::newRow("app share") << "appShare" << QStringList{"10%", "11%", "80%"};
    QTest::newRow("app duration") << "appDuration" << QStringList{"1h 08m", "1h 11m", "4h 30m"};
  }
  void figuresKeepTheirWidthAsDigitsChange() {
    QFETCH(QString, name);
    QFETCH(QStringList, texts);
    const QString family = DigitWidths::proportionalFamily();
    if (family.isEmpty()) QSKIP("no font here whose digits differ in width");
    Screen s(true);
    QVERIFY(s.load(QSize(1000, 1100)));
    QQuickItem* figure = nullptr;
    QTRY_VERIFY((figure = s.item(qPrintable(name))));
    const QString differences = DigitWidths::differences(figure, family, texts);
    QVERIFY2(differences.isEmpty(), qPrintable(family + ": " + differences));
  }

  void emptyHistoryShowsTheEmptyTexts() {
    Screen s(false);
    QVERIFY(s.load(QSize(1000, 1100)));
    const QImage image = s.grab(QStringLiteral("empty"));
    QVERIFY(s.item("appsEmptyState")->isVisible());
    QVERIFY(!s.item("appsFooter")->isVisible());
    QVERIFY(s.item("recentSessionsEmpty")->isVisible());
    QCOMPARE(s.item("recentSessionsEmpty")->property("text").toString(), "No sessions yet.");
    QStringList values;
    for (QQuickItem* value : s.items("statValue")) values.append(value->property("text").toString());
    QCOMPARE(values, QStringList({"0m", "0", "0"}));
    QVERIFY(coloursIn(image, s.item("chartCard")) > 2);
    // A figure is read with what it counts: a goal's progress with its title,
    // a card's value with its title.
    QQuickItem* progress = s.item("goalProgressText");
    QVERIFY(progress);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(progress);
    QVERIFY(element);
    QCOMPARE(element->text(QAccessible::Name), "Daily goal, " + progress->property("text").toString());
    for (QQuickItem* value : s.items("statValue")) {
      element = QAccessible::queryAccessibleInterface(value);
      QVERIFY(element);
      const QString name = element->text(QAccessible::Name);
      QVERIFY2(name.contains(value->property("text").toString()) && name.length() > value->property("text").toString().length() + 2,
               qPrintable(name));
    }
  }
};

QTEST_MAIN(TestAnalyticsScreen)
#include "tst_analyticsscreen.moc"
