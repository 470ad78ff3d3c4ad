// Loads the Home tab over an in-memory store and grabs it in its situations:
// no presets, a broken store with its banner, the launcher, a new preset and a
// running session. KELVO_GRAB_DIR=<folder> keeps the grabs.
#include "platform/UserDefaults.h"
#include "schedule/ScheduleStore.h"
#include "session/SessionStore.h"
#include "suggestions/WebsiteIconStore.h"
#include "support/TestSupport.h"
#include "ui/home/HomeTodaySummaryModel.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/kit/KelvoQml.h"
#include "ui/session/AppIconProvider.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using State = FocusSessionManager::State;

class FocusViewTest : public QObject {
  Q_OBJECT

  TestSupport::FakePlatform platform_;
  std::unique_ptr<ScheduleStore> schedules_;
  std::unique_ptr<SessionStore> store_;
  std::unique_ptr<WebsiteIconStore> icons_;
  std::unique_ptr<KelvoFocusViewModel> model_;
  std::unique_ptr<HomeTodaySummaryModel> today_;
  std::unique_ptr<QQuickView> view_;

  void load() {
    view_.reset();
    model_.reset();
    today_.reset();
    store_.reset();
    schedules_ = std::make_unique<ScheduleStore>(*platform_.defaults, platform_.center, *platform_.clock,
                                                 ScheduleStore::kDefaultStorageKey);
    store_ = std::make_unique<SessionStore>(*platform_.defaults, platform_.center, *platform_.clock, *schedules_);
    icons_ = std::make_unique<WebsiteIconStore>(*platform_.defaults);
    KelvoFocusViewModel::Services s;
    s.store = store_.get();
    s.clock = platform_.clock.get();
    s.defaults = platform_.defaults.get();
    s.iconStore = icons_.get();
    model_ = std::make_unique<KelvoFocusViewModel>(s);
    today_ = std::make_unique<HomeTodaySummaryModel>(
        [] { return HomeTodaySummaryModel::Figures{5400, 2, 3, 5, 2, 0.75}; }, platform_.center);
    model_->appear();

    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->engine()->addImageProvider(QLatin1String(AppIconProvider::kName), new AppIconProvider([](const QString&) {
      QPixmap icon(40, 40);
      icon.fill(QColor("#2F80ED"));
      return icon;
    }));
    view_->setInitialProperties(
        {{"model", QVariant::fromValue(model_.get())}, {"todayModel", QVariant::fromValue(today_.get())}});
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(900, 760);
    view_->setColor(Qt::white);
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Home/KelvoFocusView.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  }

  QQuickItem* item(const char* name) { return view_->rootObject()->findChild<QQuickItem*>(QLatin1String(name)); }

  // The fades of the launcher, the running view and the dialogs have ended.
  bool settled() {
    const bool running = model_->isSessionRunning();
    const QList<QPair<const char*, bool>> shown{{"idleContent", !running},
                                                {"activeView", running},
                                                {"durationModal", model_->showDurationModal()},
                                                {"addAppsModal", model_->showAddApps()},
                                                {"addWebsiteModal", model_->showAddWebsite()}};
    for (const auto& [name, visible] : shown)
      if (item(name)->opacity() != (visible ? 1.0 : 0.0)) return false;
    // The editor's chips, placeholders and buttons have faded in.
    std::function<bool(QQuickItem*)> chipsShown = [&](QQuickItem* under) {
      for (QQuickItem* child : under->childItems()) {
        if (under->inherits("FlowLayoutItem") && child->isVisible() && child->opacity() < 1.0) return false;
        if (!chipsShown(child)) return false;
      }
      return true;
    };
    return chipsShown(view_->rootObject());
  }

  QImage grab(const QString& name) {
    if (!QTest::qWaitFor([this] { return settled(); })) qWarning("the screen did not settle");
    const QImage image = view_->grabWindow();
    const QString dir = qEnvironmentVariable("KELVO_GRAB_DIR");
    if (!dir.isEmpty()) image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
  }

  QRect areaOf(QQuickItem* target, const QImage& image) {
    const qreal dpr = image.devicePixelRatio();
    const QRectF r = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    return QRect(int(r.x() * dpr), int(r.y() * dpr), int(r.width() * dpr), int(r.height() * dpr))
        .intersected(image.rect());
  }

  static int coloursIn(const QImage& image, const QRect& area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 2)
      for (int x = area.left(); x <= area.right(); x += 2) colours.insert(image.pixel(x, y));
    return int(colours.size());
  }

  static FocusSessionPreset preset(const QString& name) {
    FocusSessionPreset p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.blockedDomains = {"news.example", "video.example"};
    p.blockedAppBundleIDs = {"org.gnome.Chess.desktop"};
    p.blockedAppNames = {"Chess"};
    p.icon = "target";
    p.createdAt = platform_clockStart();
    return p;
  }
  static QDateTime platform_clockStart() { return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC); }

 private slots:
  void initTestCase() {
    // The program's icon, which the empty state shows grey.
    QPixmap icon(64, 64);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setBrush(QColor("#E8643C"));
    p.setPen(Qt::NoPen);
    p.drawEllipse(8, 8, 48, 48);
    p.end();
    QGuiApplication::setWindowIcon(QIcon(icon));
  }

  void noPresets() {
    platform_.defaults->remove(SessionStore::kDefaultStorageKey);
    load();
    auto* empty = item("emptyPresets");
    QVERIFY(empty && empty->isVisible());
    QVERIFY(!item("recoveryBanner")->isVisible());
    QVERIFY(!item("sessionPanel")->isVisible());
    QVERIFY(!item("todaySummary")->isVisible());
    auto* create = item("createEmptyPreset");
    QVERIFY(create->width() >= 210);
    auto* icon = item("emptyStateIcon");
    QCOMPARE(icon->width(), 72.0);
    const QImage image = grab("home-empty");
    // The icon is drawn, and only in greys.
    const QRect iconArea = areaOf(icon, image);
    bool drawn = false;
    for (int y = iconArea.top(); y <= iconArea.bottom(); ++y)
      for (int x = iconArea.left(); x <= iconArea.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        QVERIFY2(qAbs(c.red() - c.green()) <= 2 && qAbs(c.green() - c.blue()) <= 2, "the icon is not grey");
        if (c != Qt::white) drawn = true;
      }
    QVERIFY(drawn);
    QVERIFY(coloursIn(image, areaOf(create, image)) > 2);

    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, create->mapToScene(create->boundingRect().center()).toPoint());
    QVERIFY(model_->isCreatingPreset());
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    grab("home-first-preset");
  }

  void brokenStore() {
    platform_.defaults->set(SessionStore::kDefaultStorageKey, QByteArray("{\"version\":1,\"payload\":[{"));
    load();
    auto* banner = item("recoveryBanner");
    QVERIFY(banner->isVisible());
    QVERIFY(item("emptyPresets")->isVisible());
    grab("home-broken-store");
    auto* reset = item("resetPresetStorage");
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, reset->mapToScene(reset->boundingRect().center()).toPoint());
    QVERIFY(model_->showStorageResetConfirmation());
    grab("home-reset-confirmation");
    model_->confirmStorageReset();
    QTRY_VERIFY(!banner->isVisible());
    QVERIFY(!model_->showStorageResetConfirmation());
    grab("home-after-reset");
  }

  void launcherAndSession() {
    platform_.defaults->remove(SessionStore::kDefaultStorageKey);
    load();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QVERIFY(!item("emptyPresets")->isVisible());
    QVERIFY(item("todaySummary")->isVisible());
    QVERIFY(item("startFocus")->isEnabled());
    // Tab order moves reach the controls themselves.
    model_->focusByKey("startFocus");
    QTRY_VERIFY(item("startFocus")->hasActiveFocus());
    model_->focusByKey("editPreset");
    QTRY_VERIFY(item("editPreset")->hasActiveFocus());
    grab("home-launcher");

    // The duration popover of the launch bar.
    model_->setShowDurationPicker(true);
    QTRY_VERIFY(view_->rootObject()->findChild<QObject*>("durationPopover")->property("opened").toBool());
    grab("home-duration-popover");
    model_->setShowDurationPicker(false);

    // "How long?" for a start asked for from outside the window.
    model_->presentExternalPresetStart(store_->sessions().first());
    QTRY_VERIFY(item("durationModal")->opacity() == 1.0);
    auto* subtitle = view_->rootObject()->findChild<QQuickItem*>("durationSubtitle");
    QVERIFY(subtitle);
    QCOMPARE(subtitle->property("text").toString(), QString("Deep Work"));
    grab("home-how-long");
    model_->cancelDuration();

    ActiveSessionViewModel::Inputs in;
    in.state = State::active;
    in.totalDurationSeconds = 1500;
    in.remainingTimeSeconds = 1490;
    in.elapsedTimeSeconds = 10;
    in.blockedAppBundleIDs = {"org.gnome.Chess.desktop"};
    in.websitesCount = 2;
    model_->activeSession()->setInputs(in);
    model_->setSessionState(State::active);
    QTRY_VERIFY(item("activeView")->property("item").value<QQuickItem*>() != nullptr);
    const QImage image = grab("home-running");
    auto* clock = view_->rootObject()->findChild<QQuickItem*>("clock");
    QVERIFY(clock && clock->isVisible());
    QVERIFY(coloursIn(image, areaOf(clock, image)) > 2);
    QVERIFY(!item("idleContent")->isVisible());
  }
};

QTEST_MAIN(FocusViewTest)
#include "tst_focusview.moc"
