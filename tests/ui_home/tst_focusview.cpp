// Loads the Home tab over an in-memory store and grabs it in its situations:
// no presets, a broken store with its banner, the launcher, a new preset, a
// running session, and the saved-preset list and the two dialogs over a
// catalogue and suggestions of the test's own. KELVO_GRAB_DIR=<folder> keeps the grabs.
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeInstalledAppsSource.h"
#include "session/ScheduleStore.h"
#include "session/SessionStore.h"
#include "suggestions/WebsiteIconStore.h"
#include "support/TestSupport.h"
#include "ui/home/HomeTodaySummaryModel.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/kit/KelvoQml.h"
#include "ui/session/AppIconProvider.h"
#include "ui/tour/FirstRunTourController.h"
#include "ui/tour/TourTargets.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using State = FocusSessionManager::State;

namespace {
InstalledAppsSource::Entry app(const QString& id, const QString& name) {
  InstalledAppsSource::Entry e;
  e.id = id;
  e.name = name;
  e.path = QStringLiteral("/usr/share/applications/") + id;
  e.resolvedPath = e.path;
  return e;
}
}  // namespace

class FocusViewTest : public QObject {
  Q_OBJECT

  TestSupport::FakePlatform platform_;
  std::unique_ptr<ScheduleStore> schedules_;
  std::unique_ptr<SessionStore> store_;
  std::unique_ptr<WebsiteIconStore> icons_;
  std::shared_ptr<FakeInstalledAppsSource> apps_ = std::make_shared<FakeInstalledAppsSource>();
  std::unique_ptr<InstalledAppsCatalog> catalog_;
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
    apps_->list = {app("org.gnome.Chess.desktop", "Chess"), app("org.example.Mail.desktop", "Mail"),
                   app("org.example.Maps.desktop", "Map Maker"), app("org.example.Notes.desktop", "Notes")};
    catalog_ = std::make_unique<InstalledAppsCatalog>(*platform_.defaults, platform_.center, apps_,
                                                      QStringLiteral("apps"), [](std::function<void()> job) { job(); });
    s.makePresetList = [this](QObject* parent) {
      return new PresetsTabModel(*store_, *platform_.clock, platform_.center, parent);
    };
    s.makeAppPicker = [this](QObject* parent) { return new KelvoAddAppsModel(*catalog_, *platform_.clock, parent); };
    s.makeWebsiteDialog = [this](QObject* parent) {
      KelvoAddWebsiteModel::Sources sources;
      sources.historyDomains = [] { return QSet<QString>{}; };
      sources.browserDomains = [] { return QSet<QString>{"forum.example.net"}; };
      sources.sourceLabel = [](const QString&) -> std::optional<QString> { return QStringLiteral("Chromium"); };
      sources.connectedProfileCount = [] { return 1; };
      return new KelvoAddWebsiteModel(sources, *platform_.clock, parent);
    };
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
  static void collect(QQuickItem* under, const QString& name, QList<QQuickItem*>& found) {
    for (QQuickItem* child : under->childItems()) {
      if (child->objectName() == name && child->isVisible()) found << child;
      collect(child, name, found);
    }
  }
  // The shown items of that name, in the order of the item tree.
  QList<QQuickItem*> shown(const QString& name) {
    QList<QQuickItem*> found;
    collect(view_->rootObject(), name, found);
    return found;
  }
  QQuickItem* shownItem(const QString& name) {
    const auto found = shown(name);
    return found.isEmpty() ? nullptr : found.first();
  }
  // A render lays out what changed since the last frame, as the screen would before a user clicks.
  void click(QQuickItem* target) {
    QVERIFY(target);
    view_->grabWindow();
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, target->mapToScene(target->boundingRect().center()).toPoint());
  }
  // The open dialog's own model.
  QObject* dialogModel(const char* loader, const char* property) {
    QObject* modal = item(loader)->property("item").value<QObject*>();
    return modal ? modal->property(property).value<QObject*>() : nullptr;
  }
  // The overlay presents on the next turn of the clock, and its entry animation ends.
  void present(const QString& card) {
    platform_.clock->runPending();
    QTRY_VERIFY(shownItem(card));
    QTest::qWait(350);
    platform_.clock->runPending();
  }

  // The fades of the launcher, the running view and the dialogs have ended.
  bool settled() {
    const bool running = model_->isSessionRunning();
    const QList<QPair<const char*, bool>> shown{{"idleContent", !running},
                                                {"activeView", running},
                                                {"durationModal", model_->showDurationModal()}};
    for (const auto& [name, visible] : shown)
      if (item(name)->opacity() != (visible ? 1.0 : 0.0)) return false;
    // The dialogs that bring their own overlay are made only while open.
    for (const auto& [name, open] : QList<QPair<const char*, bool>>{{"addAppsModal", model_->showAddApps()},
                                                                      {"addWebsiteModal", model_->showAddWebsite()}})
      if ((item(name)->property("item").value<QObject*>() != nullptr) != open) return false;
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

  // While the settings store cannot write, Home says that changes are not kept,
  // and stops saying so once they are.
  void changesNotKeptBanner() {
    platform_.defaults->setSavingChanges(false);
    load();
    QVERIFY(item("changesNotKeptBanner")->isVisible());
    grab("home-changes-not-kept");
    platform_.defaults->setSavingChanges(true);
    QTRY_VERIFY(!item("changesNotKeptBanner")->isVisible());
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

  // The saved-preset list follows the screen's selection, and the chooser and
  // the website dialog start from the draft's choices and hand theirs back to it.
  void libraryAndDialogs() {
    platform_.defaults->remove(SessionStore::kDefaultStorageKey);
    load();
    view_->requestActivate();  // the dialogs' keyboard layers only listen in the active window
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    model_->setKeyboardNavigationIsActive(true);
    catalog_->refresh();
    QCoreApplication::sendPostedEvents();
    const FocusSessionPreset reading = preset("Reading");
    const FocusSessionPreset writing = preset("Writing");
    QCOMPARE(store_->createSessionResult(reading), SessionStore::MutationResult::success);
    QCOMPARE(store_->createSessionResult(writing), SessionStore::MutationResult::success);
    QTRY_COMPARE(shown("presetRow").size(), store_->sessions().size());

    // "Use" on the row that is not selected selects it on the launcher.
    const auto idText = [](const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); };
    const QString other = model_->selectedPresetIDText() == idText(reading.id) ? idText(writing.id) : idText(reading.id);
    QQuickItem* use = nullptr;
    for (QQuickItem* row : shown("presetRow"))
      if (row->property("preset").toMap().value("id").toString() == other) use = row->findChild<QQuickItem*>("useButton");
    click(use);
    QTRY_COMPARE(model_->selectedPresetIDText(), other);
    QCOMPARE(model_->presetList()->selectedPresetIDText(), other);
    grab("home-library");

    // The chooser leaves out the apps the preset already has; a search narrows it.
    model_->beginEditingPreset();
    model_->openAddApps();
    present("appsDialogCard");
    const auto tourStepsAside = [this] {
      return TourTargetRegistry::shared().frames(view_->rootObject()).contains(TourTargetID::contentModal);
    };
    QVERIFY(tourStepsAside());  // a running tour waits while a dialog is up
    auto* picker = qobject_cast<KelvoAddAppsModel*>(dialogModel("addAppsModal", "picker"));
    QVERIFY(picker);
    QCOMPARE(picker->existingBundleIDs(), QStringList{"org.gnome.Chess.desktop"});
    QTRY_COMPARE(shown("appRow").size(), 3);
    QTRY_COMPARE(picker->focusedTarget(), QStringLiteral("search"));
    QTRY_VERIFY(shownItem("appSearchField")->hasActiveFocus());  // typing goes to the search at once
    for (QChar c : QStringLiteral("ma")) QTest::keyClick(view_.get(), c.toLatin1());
    QCOMPARE(picker->query(), QStringLiteral("ma"));
    QTRY_COMPARE(shown("appRow").size(), 2);  // Mail, Map Maker
    QQuickItem* maps = nullptr;
    for (QQuickItem* row : shown("appRow"))
      if (row->property("app").toMap().value("name").toString() == QLatin1String("Map Maker")) maps = row;
    click(maps);
    QCOMPARE(picker->selectionSummary(), QStringLiteral("1 app selected"));
    grab("home-app-chooser");
    click(shownItem("appsApplyButton"));
    QTRY_VERIFY(!model_->showAddApps());
    QTRY_VERIFY(!tourStepsAside());
    QCOMPARE(model_->draftBlockedAppBundleIDs(), (QStringList{"org.gnome.Chess.desktop", "org.example.Maps.desktop"}));
    QTRY_COMPARE(model_->keyboardFocusKey(), QStringLiteral("addBlockedApp"));

    // The website dialog refuses a domain the draft has, offers the browser's,
    // and adds what was collected.
    model_->openAddWebsite();
    present("websiteDialogCard");
    QVERIFY(tourStepsAside());
    auto* website = qobject_cast<KelvoAddWebsiteModel*>(dialogModel("addWebsiteModal", "website"));
    QVERIFY(website);
    QTRY_COMPARE(website->focusedTarget(), QStringLiteral("input"));
    for (QChar c : QStringLiteral("news.example")) QTest::keyClick(view_.get(), c.toLatin1());
    QCOMPARE(model_->newWebsiteDraft(), QStringLiteral("news.example"));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QTRY_VERIFY(shownItem("websiteValidationMessage"));
    QVERIFY(website->selectedDomains().isEmpty());
    website->setDraft(QString());
    QTRY_VERIFY(!shown("suggestionRow").isEmpty());
    click(shown("suggestionRow").first());
    QCOMPARE(website->selectedDomains(), QStringList{"forum.example.net"});
    grab("home-website-dialog");
    click(shownItem("websiteAddButton"));
    QTRY_VERIFY(!model_->showAddWebsite());
    QCOMPARE(model_->draftBlockedDomains(), (QStringList{"forum.example.net", "news.example", "video.example"}));
    QCOMPARE(model_->newWebsiteDraft(), QString());
  }
};

QTEST_MAIN(FocusViewTest)
#include "tst_focusview.moc"
