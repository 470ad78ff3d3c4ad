// Loads the statistics screen over a year of made-up history, wide and
// narrow, grabs it and checks what a user sees and does: every section drew,
// rows stack when the window is narrow, a range change and a goal step reach
// the model, and an empty history shows the empty texts.
// KELVO_GRAB_DIR=<folder> keeps the grabs for looking at.
#include "support/FocusHistoryYear.h"
#include "support/ScreenGrabs.h"
#include "support/TestSupport.h"
#include "platform/fake/SystemLogCapture.h"
#include "session/FocusHistoryManager.h"
#include "ui/kit/KelvoQml.h"
#include "ui/stats/KelvoAnalyticsViewModel.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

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
  std::unique_ptr<History> history;
  std::unique_ptr<Model> model;
  std::unique_ptr<QQuickView> view;

  explicit Screen(bool withYear) {
    // Thursday 18 December 2025, late afternoon.
    platform.clock->setNow(QDateTime(QDate(2025, 12, 18), QTime(16, 30), kNewYork).toUTC());
    const Calendar calendar(kNewYork, Qt::Sunday);
    history = std::make_unique<History>(*platform.defaults, platform.center, *platform.clock, calendar);
    if (withYear) FocusHistoryYear::record(*history, platform.clock->now());

    Model::Dependencies deps;
    deps.history = history.get();
    deps.defaults = platform.defaults.get();
    deps.center = &platform.center;
    deps.clock = platform.clock.get();
    deps.calendar = [calendar] { return calendar; };
    deps.locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
    deps.apps.runningName = [](const QString& id) -> std::optional<QString> {
      if (id == QLatin1String("code")) return QStringLiteral("Code Editor");
      return std::nullopt;
    };
    deps.apps.iconLookup = [](const QString& id) {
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
    return QTest::qWaitForWindowExposed(view.get());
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

  QImage grab(const QString& name) const {
    QTest::qWait(450);  // let a range change finish before the grab
    return ScreenGrabs::grab(*view, QStringLiteral("stats-") + name);
  }
};

}  // namespace

class TestAnalyticsScreen : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(kNewYork.isValid(), "tzdata is needed"); }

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
    QTest::mouseMove(s.view.get(), centreOf(bars[tallest]));
    QTRY_COMPARE(tip->isVisible(), true);
    QCOMPARE(tip->childItems().last()->property("text").toString(),
             buckets[tallest].toMap().value("tooltip").toString());
    s.grab(QStringLiteral("bar-hover"));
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
  }
};

QTEST_MAIN(TestAnalyticsScreen)
#include "tst_analyticsscreen.moc"
