// Loads the Home tab over an in-memory store and grabs it in its situations:
// no presets, a broken store with its banner, the launcher, a new preset, a
// running session, and the saved-preset list and the two dialogs over a
// catalogue and suggestions of the test's own. KELVO_GRAB_DIR=<folder> keeps the grabs.
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/AccessibilityAnnouncement.h"
#include "platform/DesktopAppearance.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeInstalledAppsSource.h"
#include "session/ScheduleStore.h"
#include "session/SessionStore.h"
#include "web/WebsiteIconStore.h"
#include "support/AnimationClock.h"
#include "support/DigitWidths.h"
#include "support/AnimationTiming.h"
#include "support/PropertyTrace.h"
#include "support/ScreenGrabs.h"
#include "support/TestSupport.h"
#include "support/TextSizes.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/home/HomeTodaySummaryModel.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoUI.h"
#include "ui/session/AppIconProvider.h"
#include "ui/tour/FirstRunTourController.h"
#include "ui/tour/TourTargets.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <optional>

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
// The notifications the program shows while it lives, by the name a screen reader says.
struct NotificationsHeard {
  QStringList names;
  NotificationsHeard() {
    AccessibilityAnnouncement::setSink([this](QAccessibleEvent& event) {
      QAccessibleInterface* node = event.accessibleInterface();
      if (event.type() == QAccessible::ObjectShow && node && node->role() == QAccessible::Notification)
        names << node->text(QAccessible::Name);
    });
  }
  ~NotificationsHeard() { AccessibilityAnnouncement::setSink({}); }
  Q_DISABLE_COPY_MOVE(NotificationsHeard)
};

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
  QStringList started_;  // "<preset> <seconds>" for each start the screen asked for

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
    started_.clear();
    s.startSession = [this](const FocusSessionPreset& p, qint64 seconds) {
      started_ << p.name + QLatin1Char(' ') + QString::number(seconds);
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
    QVERIFY(WindowWait::exposed(view_.get()));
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
  // The longest entrance of a dialog's card (its backdrop, and the card's
  // rise, grow and fade) with room to spare.
  static constexpr int kPastAnEntranceMs = 600;
  // The overlay presents on the next turn of the clock, and its entry animation ends.
  void present(const QString& card) {
    platform_.clock->runPending();
    QTRY_VERIFY(shownItem(card));
    {
      // Animation time well past the card's entrance. Not finish(): the app
      // chooser's busy indicator turns for as long as its catalogue loads.
      AnimationClock clock;
      clock.advance(kPastAnEntranceMs);
    }
    QVERIFY(fullyShown(shownItem(card)));
    platform_.clock->runPending();
  }
  static bool fullyShown(QQuickItem* target) {
    for (QQuickItem* at = target; at; at = at->parentItem())
      if (at->opacity() != 1.0 || at->scale() != 1.0) return false;
    return true;
  }

  // The fades of the launcher, the running view and the dialogs have ended.
  bool settled() {
    const bool running = model_->isSessionRunning();
    const QList<QPair<const char*, bool>> shown{{"idleContent", !running}, {"activeView", running}};
    for (const auto& [name, visible] : shown)
      if (item(name)->opacity() != (visible ? 1.0 : 0.0)) return false;
    // The dialogs that bring their own overlay are made only while open.
    for (const auto& [name, open] : QList<QPair<const char*, bool>>{{"addAppsModal", model_->showAddApps()},
                                                                      {"addWebsiteModal", model_->showAddWebsite()},
                                                                      {"durationModal", model_->showDurationModal()}})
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

  // A dialog's card hides what lies behind it: with nothing but black behind
  // (the page transparent, the window black), its bare surface still reads
  // white, where a card without its backdrop lets 2-3% of it through.
  void cardHidesWhatIsBehind(const QString& card) {
    QQuickItem* surface = shownItem(card);
    QVERIFY(surface);
    const QColor windowColour = view_->color();
    item("library")->setOpacity(0);
    view_->setColor(Qt::black);
    const QImage image = view_->grabWindow();
    item("library")->setOpacity(1);
    view_->setColor(windowColour);
    // In the card's padding, left of its content, half-way down.
    const QPointF at = surface->mapToScene(QPointF(8, surface->height() / 2)) * image.devicePixelRatio();
    const QColor seen = image.pixelColor(at.toPoint());
    QVERIFY2(std::min({seen.red(), seen.green(), seen.blue()}) >= 252, qPrintable(card + ": " + seen.name()));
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


  // ---- the keyboard

  // A new screen over new, empty defaults (or a broken preset store).
  void loadFresh(bool brokenStore = false) {
    view_.reset();
    model_.reset();
    today_.reset();
    store_.reset();
    catalog_.reset();
    icons_.reset();
    schedules_.reset();
    platform_.defaults = std::make_shared<InMemoryUserDefaults>();
    if (brokenStore)
      platform_.defaults->set(SessionStore::kDefaultStorageKey, QByteArray("{\"version\":1,\"payload\":[{"));
    load();
  }
  // The window is the active one and the screen listens to the keyboard.
  void activate() {
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    model_->setKeyboardNavigationIsActive(true);
    platform_.clock->runPending();
  }
  void press(int key) {
    QTest::keyClick(view_.get(), Qt::Key(key));
    platform_.clock->runPending();
  }
  // The controls that show a focus ring: each focus binding drawing one names its control.
  QList<QQuickItem*> ringed() {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* under) {
      for (QQuickItem* child : under->childItems()) {
        if (QByteArray(child->metaObject()->className()).startsWith("KelvoKeyboardFocus") &&
            child->property("ringShown").toBool())
          found << child->property("control").value<QQuickItem*>();
        walk(child);
      }
    };
    walk(view_->contentItem());
    return found;
  }
  // The one ring drawn is on the control that has the keyboard.
  void expectRingOnFocus() {
    const QList<QQuickItem*> rings = ringed();
    QQuickItem* focused = view_->activeFocusItem();
    QVERIFY2(rings.size() == 1, qPrintable(QStringLiteral("%1 rings at %2, focus on %3")
                                               .arg(rings.size())
                                               .arg(model_->keyboardFocusKey(),
                                                    focused ? focused->objectName() : QStringLiteral("nothing"))));
    QCOMPARE(rings.first(), focused);
  }
  // Tab until the screen's focus target is `key`, checking the ring at every stop.
  void tabTo(const QString& key) {
    for (int i = 0; i < 24 && model_->keyboardFocusKey() != key; ++i) {
      press(Qt::Key_Tab);
      expectRingOnFocus();
      if (QTest::currentTestFailed()) return;
    }
    QCOMPARE(model_->keyboardFocusKey(), key);
  }
  QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
  // A dialog's button draws its ring as a bordered rectangle over it while it has the keys.
  static bool showsRing(QQuickItem* control) {
    for (QQuickItem* child : control->childItems())
      if (QByteArray(child->metaObject()->className()).startsWith("KelvoFocusRing") && child->isVisible()) return true;
    return false;
  }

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
    // What the banner says reaches a screen reader: each text is an element
    // (QML made its Accessible) read by its own words.
    QStringList read;
    for (QQuickItem* text : banner->findChildren<QQuickItem*>()) {
      if (!text->inherits("QQuickText")) continue;
      for (QObject* a : text->children())
        if (a->inherits("QQuickAccessibleAttached") && a->property("role").toInt() == QAccessible::StaticText &&
            !a->property("ignored").toBool() && a->property("name") == text->property("text"))
          read << text->property("text").toString();
    }
    QCOMPARE(read, (QStringList{QStringLiteral("Preset storage needs recovery"),
                                QStringLiteral("Kelvo preserved the unreadable data and disabled preset changes to avoid overwriting it.")}));
    auto* reset = item("resetPresetStorage");
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, reset->mapToScene(reset->boundingRect().center()).toPoint());
    QVERIFY(model_->showStorageResetConfirmation());
    grab("home-reset-confirmation");
    model_->confirmStorageReset();
    QTRY_VERIFY(!banner->isVisible());
    QVERIFY(!model_->showStorageResetConfirmation());
    grab("home-after-reset");
  }

  // The storage banner keeps 14 points inside every edge, whatever the
  // window's width: the button's trailing edge too.
  void recoveryBannerPaddedOnEverySide_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::newRow("wide") << 900;
    QTest::newRow("narrow") << 640;
  }
  void recoveryBannerPaddedOnEverySide() {
    QFETCH(int, windowWidth);
    loadFresh(true);
    view_->resize(windowWidth, 760);
    QQuickItem* banner = item("recoveryBanner");
    QTRY_VERIFY(banner->isVisible() && banner->width() > 0);
    view_->grabWindow();  // laid out as drawn
    QRectF content;
    std::function<void(QQuickItem*)> unite = [&](QQuickItem* under) {
      for (QQuickItem* child : under->childItems()) {
        if (!child->isVisible() || child->width() <= 0 || child->height() <= 0) continue;
        // Rings and shadows reach past their controls by design; the controls count.
        if (child->metaObject()->indexOfProperty("text") >= 0 || child->inherits("QQuickAbstractButton") ||
            child->metaObject()->indexOfProperty("symbolName") >= 0)
          content = content.united(child->mapRectToItem(banner, child->boundingRect()));
        else
          unite(child);
      }
    };
    unite(banner);
    QQuickItem* reset = item("resetPresetStorage");
    const QRectF button = reset->mapRectToItem(banner, reset->boundingRect());
    QCOMPARE(button.right(), banner->width() - 14);
    QCOMPARE(button.top(), 14.0);
    QCOMPARE(content.left(), 14.0);
    QCOMPARE(content.top(), 14.0);
    QCOMPARE(content.right(), banner->width() - 14);
    QCOMPARE(content.bottom(), banner->height() - 14);
  }

  // Today's values keep their width as their digits change, also in a font
  // whose digits differ in width.
  void todayValuesKeepTheirWidthAsDigitsChange() {
    const QString family = DigitWidths::proportionalFamily();
    if (family.isEmpty()) QSKIP("no font here whose digits differ in width");
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("todaySummary")->isVisible());
    const QList<QQuickItem*> values = shown(QStringLiteral("todayValue"));
    QVERIFY(!values.isEmpty());
    for (QQuickItem* value : values) {
      const QString differences = DigitWidths::differences(value, family, {"10h 00m", "11h 11m", "14h 58m"});
      QVERIFY2(differences.isEmpty(), qPrintable(family + ": " + differences));
    }
  }

  // The Today values are in the desktop's text colour, the titles and details in the kit's greys.
  void todayValuesInThePrimaryTextColour() {
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("todaySummary")->isVisible());
    const QList<QQuickItem*> values = shown(QStringLiteral("todayValue"));
    QCOMPARE(values.size(), 3);
    const QColor primary = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
    QVERIFY(primary != KelvoUI::productStrong());
    for (QQuickItem* value : values) {
      QCOMPARE(value->property("color").value<QColor>(), primary);
      QCOMPARE(value->property("font").value<QFont>().pixelSize(), 23);
      QCOMPARE(value->property("font").value<QFont>().weight(), QFont::DemiBold);
    }
  }

  // The "Today" card alone, as wide as asked (the home page never gets
  // narrower than its content's minimum, so the stacked form is read here).
  std::unique_ptr<QQuickView> todayCardAt(int width) {
    auto view = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view->engine());
    view->setInitialProperties({{"model", QVariant::fromValue(today_.get())}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(Qt::white);
    view->resize(width, 400);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Home/HomeTodaySummary.qml")));
    if (view->status() != QQuickView::Ready) {
      qWarning() << view->errors();
      return nullptr;
    }
    view->show();
    if (!WindowWait::exposed(view.get())) return nullptr;
    view->grabWindow();  // laid out as drawn
    return view;
  }
  static QList<QQuickItem*> named(QQuickItem* under, const QString& name) {
    QList<QQuickItem*> found;
    for (QQuickItem* child : under->childItems()) {
      if (child->objectName() == name && child->isVisible()) found << child;
      found << named(child, name);
    }
    return found;
  }

  // Today's columns: each at least 64 high with its content centred and 18
  // in from its sides, the 1 pt dividers between them, 16 above and below.
  void todayColumnsAndDividers_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("side by side") << 760 << true;
    QTest::newRow("stacked") << 300 << false;
  }
  void todayColumnsAndDividers() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    loadFresh();
    const auto view = todayCardAt(width);
    QVERIFY(view);
    QQuickItem* today = view->rootObject();
    QQuickItem* card = named(today, QStringLiteral("todayCard")).value(0);
    QVERIFY(card);
    QCOMPARE(today->property("wide").toBool(), wide);
    const QList<QQuickItem*> columns = named(today, QStringLiteral("todayMetric"));
    const QList<QQuickItem*> dividers = named(today, QStringLiteral("todayDivider"));
    QCOMPARE(columns.size(), 3);
    QCOMPARE(dividers.size(), 2);
    const auto in = [card](QQuickItem* i) { return i->mapRectToItem(card, QRectF(0, 0, i->width(), i->height())); };
    // Each column's slot: from the card's edge or its divider to the next divider or the card's edge.
    qreal slotsHeight = 0;
    for (int i = 0; i < 3; ++i) {
      const QRectF content = in(columns[i]);
      const qreal slot = std::max<qreal>(64, columns[i]->implicitHeight());
      QCOMPARE(content.height(), columns[i]->implicitHeight());
      if (wide) {
        const qreal left = i == 0 ? 0 : in(dividers[i - 1]).right();
        const qreal right = i == 2 ? card->width() : in(dividers[i]).left();
        QCOMPARE(content.left() - left, 18.0);
        QCOMPARE(right - content.right(), 18.0);
        slotsHeight = std::max(slotsHeight, slot);
      } else {
        const qreal top = i == 0 ? 16 : in(dividers[i - 1]).bottom();
        QCOMPARE(content.left(), 18.0);
        QCOMPARE(card->width() - content.right(), 18.0);
        QCOMPARE(content.top() - top, (slot - content.height()) / 2);
        if (i < 2) QCOMPARE(in(dividers[i]).top(), top + slot);
        slotsHeight += slot;
      }
    }
    for (QQuickItem* divider : dividers) {
      const QRectF line = in(divider);
      if (wide) {
        QCOMPARE(line.width(), 1.0);
        QCOMPARE(line.height(), 64.0);
        QCOMPARE(line.center().y(), 16 + slotsHeight / 2);
      } else {
        QCOMPARE(line.height(), 1.0);
        QCOMPARE(line.left(), 0.0);
        QCOMPARE(line.width(), card->width());
      }
    }
    QCOMPARE(card->height(), 16 + slotsHeight + (wide ? 0 : 2) + 16);
  }

  // Side by side exactly when the three columns fit at their natural widths
  // (with 18 either side and the dividers); a point narrower and they stack.
  void todayStacksWhenItsColumnsDoNotFit() {
    loadFresh();
    qreal needed = 2;
    {
      const auto view = todayCardAt(900);
      QVERIFY(view);
      // What the row needs: each column's widest line and 18 either side, and the two dividers.
      for (QQuickItem* column : named(view->rootObject(), QStringLiteral("todayMetric"))) {
        qreal widest = 0;
        for (QQuickItem* line : column->childItems()) widest = std::max(widest, line->implicitWidth());
        needed += 18 + widest + 18;
      }
    }
    for (const bool fits : {true, false}) {
      const auto view = todayCardAt(int(std::ceil(needed)) - (fits ? 0 : 1));
      QVERIFY(view);
      QQuickItem* today = view->rootObject();
      QVERIFY2(today->property("wide").toBool() == fits,
               qPrintable(QStringLiteral("%1 wide, %2 needed").arg(today->width()).arg(needed)));
      // Stacked, every line has the card's width less 36: none is cut.
      if (!fits)
        for (const QString& name : {QStringLiteral("todayValue"), QStringLiteral("todayDetail")})
          for (QQuickItem* text : named(today, name))
            QVERIFY2(!text->property("truncated").toBool(), qPrintable(text->property("text").toString()));
    }
  }

  void launcherAndSession() {
    platform_.defaults->remove(SessionStore::kDefaultStorageKey);
    load();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QTRY_VERIFY(!item("emptyPresets")->isVisible());  // once it has faded out
    QVERIFY(item("todaySummary")->isVisible());
    QVERIFY(item("startFocus")->isEnabled());
    // Tab order moves reach the controls themselves.
    model_->focusByKey("startFocus");
    QTRY_VERIFY(item("startFocus")->hasActiveFocus());
    model_->focusByKey("editPreset");
    QTRY_VERIFY(item("editPreset")->hasActiveFocus());
    {
      // The launch bar is one shade from its top to its rounded bottom.
      const QImage image = grab("home-launcher");
      const QRect bar = areaOf(item("launchBar"), image);
      const int x = bar.left() + bar.width() / 4;
      const QColor top = image.pixelColor(x, bar.top() + 4), middle = image.pixelColor(x, bar.center().y());
      QVERIFY2(top == middle, qPrintable(top.name() + " at the top, " + middle.name() + " in the middle"));
    }

    // The duration popover of the launch bar.
    model_->setShowDurationPicker(true);
    QTRY_VERIFY(view_->rootObject()->findChild<QObject*>("durationPopover")->property("opened").toBool());
    grab("home-duration-popover");
    model_->setShowDurationPicker(false);

    // "How long?" for a start asked for from outside the window.
    model_->presentExternalPresetStart(store_->sessions().first());
    present("durationDialogCard");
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

  // Home's half-size texts at their sizes in the screen's pixels.
  void halfSizeTexts_data() {
    QTest::addColumn<QString>("state");  // launcher, dialog (How long?) or broken (unreadable presets)
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");  // empty: the object's first text
    QTest::addColumn<double>("pixels");
    QTest::newRow("duration subtitle") << "dialog" << "durationSubtitle" << QString() << 13.5;
    QTest::newRow("Start Focus") << "dialog" << "durationBegin" << "Start Focus" << 13.5;
    QTest::newRow("today title") << "launcher" << "todaySummary" << "Sessions" << 13.5;
    QTest::newRow("today detail") << "launcher" << "todaySummary" << "completed sessions" << 13.5;
    QTest::newRow("storage banner")
        << "broken" << "recoveryBanner"
        << "Kelvo preserved the unreadable data and disabled preset changes to avoid overwriting it." << 12.5;
  }
  void halfSizeTexts() {
    QFETCH(QString, state);
    QFETCH(QString, object);
    QFETCH(QString, text);
    QFETCH(double, pixels);
    loadFresh(state == QLatin1String("broken"));
    if (state != QLatin1String("broken")) {
      QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
      QTRY_VERIFY(item("sessionPanel")->isVisible());
    }
    if (state == QLatin1String("dialog")) {
      model_->presentExternalPresetStart(store_->sessions().first());
      present("durationDialogCard");
    }
    QQuickItem* under = shownItem(object);
    QVERIFY(under);
    QQuickItem* shownText = TextSizes::textItem(under, text);
    QVERIFY(shownText);
    QCOMPARE(TextSizes::pixels(shownText), pixels);
  }

  // The surfaces' pinned shadows, each blurred once for its size, with the
  // duration dialog's card on the glass backdrop.
  void pinnedShadows_data() {
    QTest::addColumn<QString>("shadow");
    QTest::addColumn<double>("cornerRadius");
    QTest::addColumn<double>("blur");
    QTest::addColumn<double>("offsetY");
    QTest::addColumn<double>("strength");
    QTest::newRow("session panel") << "panelShadow" << 20.0 << 12.0 << 3.0 << 0.035;
    QTest::newRow("Today card") << "todayShadow" << 20.0 << 12.0 << 3.0 << 0.035;
    QTest::newRow("saved-preset list") << "presetListShadow" << 20.0 << 12.0 << 3.0 << 0.035;
    QTest::newRow("duration dialog") << "durationShadow" << 16.0 << 18.0 << 10.0 << 0.1;
  }
  void pinnedShadows() {
    QFETCH(QString, shadow);
    QFETCH(double, cornerRadius);
    QFETCH(double, blur);
    QFETCH(double, offsetY);
    QFETCH(double, strength);
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    model_->presentExternalPresetStart(store_->sessions().first());
    present("durationDialogCard");

    QQuickItem* found = shownItem(shadow);
    QVERIFY(found);
    QCOMPARE(found->property("cornerRadius").toDouble(), cornerRadius);
    QCOMPARE(found->property("blurRadius").toDouble(), blur);
    QCOMPARE(found->property("offsetY").toDouble(), offsetY);
    QCOMPARE(found->property("offsetX").toDouble(), 0.0);
    QCOMPARE(found->property("strength").toDouble(), strength);
    // Behind the surface it shades, as large as it.
    QCOMPARE(found->size(), found->parentItem()->size());
    QObject* effect = found->findChild<QObject*>(QStringLiteral("shadowEffect"));
    QVERIFY(effect && effect->property("cached").toBool());

    if (shadow == QLatin1String("durationShadow")) {
      QQuickItem* glass = shownItem(QStringLiteral("durationGlass"));
      QVERIFY(glass);
      QCOMPARE(glass->property("cornerRadius").toDouble(), 16.0);
      QVERIFY(qAbs(glass->property("tintColor").value<QColor>().alphaF() - 0.1) < 0.002);
      QCOMPARE(glass->size(), shownItem(QStringLiteral("durationDialogCard"))->size());
    }
  }

  // The header buttons carry their icons; the launch bar keeps its controls
  // on one row at the trailing end while they fit, and splits them to the two
  // ends when they don't.
  void headerIconsAndLaunchBarForms_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("wide: one row at the trailing end") << "row";
    QTest::newRow("narrow: duration leading, start trailing") << "split";
  }
  void headerIconsAndLaunchBarForms() {
    QFETCH(QString, form);
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    for (const auto& [name, symbol, size] :
         {std::tuple{"createPresetIcon", "plus", 11.0}, std::tuple{"editPresetIcon", "pencil", 12.0}}) {
      QObject* icon = view_->rootObject()->findChild<QObject*>(QLatin1String(name));
      QVERIFY2(icon, name);
      QCOMPARE(icon->property("symbolName").toString(), QLatin1String(symbol));
      QCOMPARE(icon->property("size").toDouble(), size);
    }
    QVERIFY(shownItem(QStringLiteral("editPresetIcon")));

    QQuickItem* controls = shownItem(QStringLiteral("launchControls"));
    QQuickItem* duration = shownItem(QStringLiteral("durationControl"));
    QQuickItem* start = item("startFocus");
    QVERIFY(controls && duration && start);
    QCOMPARE(controls->property("layoutForm").toString(), QStringLiteral("row"));
    if (form == QLatin1String("split")) {
      // 9 short of the one row (16 + 12 around the duration): the split
      // form, which needs 10 between the two, still fits.
      const qreal oneRow = 16 + duration->width() + 12 + start->width();
      view_->resize(int(view_->width() - controls->width() + oneRow - 9), 760);
    }
    QTRY_COMPARE(controls->property("layoutForm").toString(), form);
    const QRectF d = duration->mapRectToItem(controls, duration->boundingRect());
    const QRectF b = start->mapRectToItem(controls, start->boundingRect());
    QCOMPARE(b.right(), controls->width());
    if (form == QLatin1String("row")) {
      QCOMPARE(d.right() + 12, b.left());
      QVERIFY(d.left() >= 16);
    } else {
      QCOMPARE(d.left(), 0.0);
      QVERIFY2(d.right() + 10 <= b.left(), qPrintable(QStringLiteral("%1 | %2, bar %3").arg(d.right()).arg(b.left()).arg(controls->width())));
    }
    QCOMPARE(d.center().y(), b.center().y());
    grab(QStringLiteral("home-launch-bar-") + form);
  }

  // Start Focus reads in both states: its label white on the accent, and
  // the style's grey on the pale fill while the start cannot happen.
  void startFocusLabelInBothStates_data() {
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("ink");
    QTest::newRow("apps and sites selected: white") << true << true << "#ffffff";
    QTest::newRow("nothing selected: grey") << false << false << "#8f8f8f";
  }
  void startFocusLabelInBothStates() {
    QFETCH(bool, selection);
    QFETCH(bool, enabled);
    QFETCH(QString, ink);
    loadFresh();
    FocusSessionPreset p = preset("Deep Work");
    if (!selection) {
      p.blockedDomains.clear();
      p.blockedAppBundleIDs.clear();
      p.blockedAppNames.clear();
    }
    QCOMPARE(store_->createSessionResult(p), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QQuickItem* start = item("startFocus");
    QVERIFY(start);
    QCOMPARE(start->isEnabled(), enabled);
    QCOMPARE(start->opacity(), enabled ? 1.0 : 0.5);
    QQuickItem* label = TextSizes::textItem(start, QStringLiteral("Start Focus"));
    QVERIFY(label);
    QCOMPARE(label->property("color").value<QColor>().name(), ink);
  }

  // The panel's header keeps 18 above and below the taller of the badge and
  // its title over the summary, with the badge and the lines on one centre.
  void headerPadsItsLines_data() {
    QTest::addColumn<bool>("creating");
    QTest::newRow("a saved preset with its summary") << false;
    QTest::newRow("a new preset") << true;
  }
  void headerPadsItsLines() {
    QFETCH(bool, creating);
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    if (creating) model_->openPresetEditorForNew();
    QVERIFY(AnimationClock::settle());
    QQuickItem* header = shownItem(QStringLiteral("sessionHeader"));
    QQuickItem* title = shownItem(QStringLiteral("commandTitle"));
    QQuickItem* subtitle = item("commandSubtitle");
    QVERIFY(header && title && subtitle);
    if (!creating) QVERIFY(subtitle->isVisible());
    const QRectF top = title->mapRectToItem(header, title->boundingRect());
    const QRectF bottom = subtitle->isVisible() ? subtitle->mapRectToItem(header, subtitle->boundingRect()) : top;
    const qreal lines = bottom.bottom() - top.top();
    QCOMPARE(header->height(), std::max<qreal>(46, lines) + 36);
    QVERIFY2(top.top() >= 18 && bottom.bottom() <= header->height() - 18,
             qPrintable(QStringLiteral("lines %1..%2 in %3").arg(top.top()).arg(bottom.bottom()).arg(header->height())));
    QCOMPARE((top.top() + bottom.bottom()) / 2, header->height() / 2);
    grab(QStringLiteral("home-header-") + (creating ? QStringLiteral("new") : QStringLiteral("saved")));
  }

  // The saved-preset list follows the screen's selection, and the chooser and
  // the website dialog start from the draft's choices and hand theirs back to it.
  void libraryAndDialogs() {
    platform_.defaults->remove(SessionStore::kDefaultStorageKey);
    load();
    view_->requestActivate();  // the dialogs' keyboard layers only listen in the active window
    QVERIFY(WindowWait::active(view_.get()));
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
    QQuickItem* otherRow = nullptr;
    for (QQuickItem* row : shown("presetRow"))
      if (row->property("preset").toMap().value("id").toString() == other) {
        otherRow = row;
        use = row->findChild<QQuickItem*>("useButton");
      }
    QVERIFY(use);
    // A screen reader names the action with the preset it selects.
    QCOMPARE(QAccessible::queryAccessibleInterface(use)->text(QAccessible::Name),
             QStringLiteral("Use ") + otherRow->property("preset").toMap().value("name").toString());
    const auto tintAlpha = [otherRow] { return otherRow->property("tint").value<QColor>().alphaF(); };
    click(use);
    // The selection tint fades in rather than jumping.
    QVERIFY(qAbs(tintAlpha() - 0.105 * 0.44) > 0.01);
    QTRY_VERIFY(qAbs(tintAlpha() - 0.105 * 0.44) < 0.002);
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
    cardHidesWhatIsBehind("appsDialogCard");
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
    cardHidesWhatIsBehind("websiteDialogCard");
    auto* website = qobject_cast<KelvoAddWebsiteModel*>(dialogModel("addWebsiteModal", "website"));
    QVERIFY(website);
    QTRY_COMPARE(website->focusedTarget(), QStringLiteral("input"));
    // The field's hint (its description, the field named "Website") and the
    // message for a text that is no website name one example domain.
    QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(shownItem("websiteEntry"));
    QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("Website"));
    const QString hint = entry->text(QAccessible::Description);
    QCOMPARE(shownItem("websitePlaceholder")->property("text").toString(), hint);
    QVERIFY2(hint.startsWith(QLatin1String("e.g. ")), qPrintable(hint));
    for (QChar c : QStringLiteral("not a website")) QTest::keyClick(view_.get(), c.toLatin1());
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QTRY_VERIFY(shownItem("websiteValidationMessage"));
    QCOMPARE(shownItem("websiteValidationMessage")->property("text").toString(),
             QStringLiteral("Enter a valid website, such as ") + hint.mid(5) + QLatin1Char('.'));
    website->setDraft(QString());
    for (QChar c : QStringLiteral("news.example")) QTest::keyClick(view_.get(), c.toLatin1());
    QCOMPARE(model_->newWebsiteDraft(), QStringLiteral("news.example"));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QTRY_VERIFY(shownItem("websiteValidationMessage"));
    QVERIFY(website->selectedDomains().isEmpty());
    website->setDraft(QString());
    QTRY_VERIFY(!shown("suggestionRow").isEmpty());
    click(shown("suggestionRow").first());
    QCOMPARE(website->selectedDomains(), QStringList{"forum.example.net"});
    // Each row reads its state, then its hint; an already added one is disabled.
    const auto suggestion = [this](const QString& domain) -> QQuickItem* {
      for (QQuickItem* row : shown("suggestionRow"))
        if (row->property("site").toMap().value("domain").toString() == domain) return row;
      return nullptr;
    };
    const auto spoken = [](QQuickItem* row) {
      QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(row);
      return a11y->text(QAccessible::Description) + (a11y->state().selected ? QStringLiteral(" [selected]") : QString());
    };
    QVERIFY(shown("suggestionRow").size() >= 2);
    const QString second = shown("suggestionRow").at(1)->property("site").toMap().value("domain").toString();
    QCOMPARE(spoken(suggestion("forum.example.net")), QStringLiteral("Selected. Add this website [selected]"));
    QCOMPARE(spoken(suggestion(second)), QStringLiteral("Not selected. Add this website"));
    const QStringList existing = website->existingDomainsList();
    website->setExistingDomains(existing + QStringList{second});
    QTRY_COMPARE(spoken(suggestion(second)), QStringLiteral("Already added. This website is already included [selected]"));
    QVERIFY(!suggestion(second)->isEnabled());
    website->setExistingDomains(existing);
    grab("home-website-dialog");
    click(shownItem("websiteAddButton"));
    QTRY_VERIFY(!model_->showAddWebsite());
    QCOMPARE(model_->draftBlockedDomains(), (QStringList{"forum.example.net", "news.example", "video.example"}));
    QCOMPARE(model_->newWebsiteDraft(), QString());
  }

  // A website or app whose name is wider than its field is shortened: the chip
  // stays inside the field, with its remove button within reach.
  void longChipsStayInTheirField_data() {
    QTest::addColumn<QString>("chipName");
    QTest::addColumn<QString>("fieldName");
    QTest::newRow("website") << "websiteChip" << "websiteField";
    QTest::newRow("app") << "appChip" << "appField";
  }
  void longChipsStayInTheirField() {
    QFETCH(QString, chipName);
    QFETCH(QString, fieldName);
    loadFresh();
    FocusSessionPreset p = preset("Long names");
    const QString domain = QStringLiteral(
        "an-uncommonly-long-subdomain-name-for-a-dashboard.in-a-region-with-a-long-name.behind-a-content-network."
        "example-of-a-site.co.uk");
    const QString app = QStringLiteral(
        "An Application Whose Name Goes On Well Past Any Field's Width, Really, Since Its Makers Liked Long Names");
    p.blockedDomains = {domain};
    p.blockedAppBundleIDs = {QStringLiteral("org.example.Long.desktop")};
    p.blockedAppNames = {app};
    QCOMPARE(store_->createSessionResult(p), SessionStore::MutationResult::success);
    model_->beginEditingPreset();
    QTRY_COMPARE(shown(chipName).size(), 1);
    QVERIFY(QTest::qWaitFor([this] { return settled(); }));
    QQuickItem* chip = shown(chipName).first();
    const QRectF field = ScreenGrabs::sceneRect(shownItem(fieldName));
    const QRectF chipBox = ScreenGrabs::sceneRect(chip);
    QVERIFY2(field.contains(chipBox), qPrintable(QStringLiteral("chip %1 wide in a field %2 wide")
                                                     .arg(chipBox.width())
                                                     .arg(field.width())));
    QQuickItem* remove = chip->findChild<QQuickItem*>("chipRemove");
    QVERIFY(field.contains(ScreenGrabs::sceneRect(remove)));
    click(remove);
    if (chipName == u"websiteChip")
      QCOMPARE(model_->draftBlockedDomains(), QStringList());
    else
      QVERIFY(model_->draftBlockedApps().isEmpty());
  }

  // The editor's chips change one at a time: adding a website leaves the shown
  // chips as they are (same items, no entry played again), and a removed chip
  // plays its exit before it goes; the saved-preset row names its action and
  // fades its tint.
  void chipsChangeOneAtATime() {
    loadFresh();
    const FocusSessionPreset reading = preset("Reading");
    QCOMPARE(store_->createSessionResult(reading), SessionStore::MutationResult::success);
    QTRY_COMPARE(shown("presetRow").size(), 1);
    QQuickItem* row = shown("presetRow").first();
    QCOMPARE(row->findChild<QQuickItem*>("useButton")->property("visible").toBool(), false);  // the only one: selected
    model_->beginEditingPreset();
    QTRY_COMPARE(shown("websiteChip").size(), 2);
    QVERIFY(QTest::qWaitFor([this] { return settled(); }));
    const auto chipFor = [this](const QString& title) -> QQuickItem* {
      for (QQuickItem* chip : shown("websiteChip"))
        if (chip->property("title").toString() == title) return chip;
      return nullptr;
    };
    QPointer<QQuickItem> news = chipFor("news.example");
    QPointer<QQuickItem> video = chipFor("video.example");
    QVERIFY(news && video);

    std::optional<AnimationClock> clock(std::in_place);  // the new chip's entry stays where the test looks at it
    model_->addWebsitesPressed({"forum.example.net"});
    QCOMPARE(model_->draftBlockedDomains(), (QStringList{"forum.example.net", "news.example", "video.example"}));
    QTRY_COMPARE(shown("websiteChip").size(), 3);
    QCOMPARE(chipFor("news.example"), news.data());
    QCOMPARE(chipFor("video.example"), video.data());
    QCOMPARE(news->opacity(), 1.0);  // no entry replayed
    QCOMPARE(video->opacity(), 1.0);
    QQuickItem* forum = chipFor("forum.example.net");
    QVERIFY(forum);
    QVERIFY(forum->opacity() < 1.0);  // the new one enters
    const QStringList order{shown("websiteChip").at(0)->property("title").toString(),
                            shown("websiteChip").at(1)->property("title").toString(),
                            shown("websiteChip").at(2)->property("title").toString()};
    QCOMPARE(order, (QStringList{"forum.example.net", "news.example", "video.example"}));
    QVERIFY(clock->finish());
    clock.reset();
    QVERIFY(QTest::qWaitFor([this] { return settled(); }));

    // The remove button takes the domain out of the draft at once; the chip fades out, then goes.
    {
      AnimationClock clock;  // the exit's frames come from the test, however busy the machine
      PropertyTrace exit(news, "opacity");
      click(news->findChild<QQuickItem*>("chipRemove"));
      QCOMPARE(model_->draftBlockedDomains(), (QStringList{"forum.example.net", "video.example"}));
      QVERIFY(news);
      QVERIFY(news->property("leaving").toBool());
      QVERIFY(!news->isEnabled());
      QVERIFY(clock.finish());
      QVERIFY(exit.passedBetween(1, 0));
    }
    QTRY_VERIFY(!news);
    QCOMPARE(shown("websiteChip").size(), 2);
    QCOMPARE(chipFor("video.example"), video.data());
    QCOMPARE(video->opacity(), 1.0);
  }

  // Each Tab stop of Home draws its ring on the control that has the keyboard,
  // and Space or Return there runs that control's action and no other.
  void homeKeyboard_data() {
    QTest::addColumn<QString>("situation");  // empty, brokenStore, launcher, newPreset, editing
    QTest::addColumn<QString>("target");     // "selected"/"other" stand for the two presets' ids
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect");
    const int space = Qt::Key_Space, ret = Qt::Key_Return;
    QTest::newRow("empty: Space creates") << "empty" << "createEmptyPreset" << "createEmptyPreset" << space << "creating";
    QTest::newRow("broken store: Return asks to reset")
        << "brokenStore" << "resetPresetStorage" << "resetPresetStorage" << ret << "resetAsked";
    QTest::newRow("reset confirmation: Return answers Cancel")
        << "brokenStore" << "resetPresetStorage" << "resetPresetStorage" << ret << "resetCancelledByReturn";
    QTest::newRow("Edit: Space edits") << "launcher" << "editPreset" << "editPreset" << space << "editing";
    QTest::newRow("duration: Return opens its popover")
        << "launcher" << "durationMenu" << "durationMenu" << ret << "durationPicker";
    QTest::newRow("Start Focus: Space starts") << "launcher" << "startFocus" << "startFocus" << space << "started";
    QTest::newRow("New preset: Return creates")
        << "launcher" << "savedPresetCreate" << "newPresetButton" << ret << "creating";
    QTest::newRow("Use: Space selects that preset")
        << "launcher" << "presetUse:other" << "useButton" << space << "selectedOther";
    QTest::newRow("trash: Space asks to delete, starts nothing")
        << "launcher" << "presetDelete:selected" << "deleteButton" << space << "deleteAsked";
    QTest::newRow("trash: Return asks to delete")
        << "launcher" << "presetDelete:other" << "deleteButton" << ret << "deleteAsked";
    QTest::newRow("name field: Space types a space") << "newPreset" << "presetName" << "presetNameField" << space
                                                     << "nameTyped";
    QTest::newRow("chip remove: Space removes the app, types nothing")
        << "newPreset" << "removeBlockedApp:org.gnome.Chess.desktop" << "chipRemove" << space << "appRemoved";
    QTest::newRow("chip remove: Return removes the app, saves nothing")
        << "newPreset" << "removeBlockedApp:org.gnome.Chess.desktop" << "chipRemove" << ret << "appRemoved";
    QTest::newRow("Add app: Space opens the chooser")
        << "newPreset" << "addBlockedApp" << "addAppButton" << space << "chooser";
    QTest::newRow("Add website: Return opens the dialog")
        << "newPreset" << "addWebsite" << "addWebsiteButton" << ret << "websiteDialog";
    QTest::newRow("Cancel: Space cancels the new preset")
        << "newPreset" << "cancelNewPreset" << "cancelButton" << space << "notCreating";
    QTest::newRow("Save: Return saves") << "newPreset" << "savePreset" << "saveButton" << ret << "saved";
    QTest::newRow("website chip: Space removes it")
        << "editing" << "removeWebsite:news.example" << "chipRemove" << space << "websiteRemoved";
    QTest::newRow("Cancel changes: Return") << "editing" << "cancelPresetChanges" << "cancelButton" << ret
                                            << "notEditing";
    QTest::newRow("Add website while editing: Space opens the dialog")
        << "editing" << "addWebsite" << "addWebsiteButton" << space << "websiteDialog";
  }
  void homeKeyboard() {
    QFETCH(QString, situation);
    QFETCH(QString, target);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, effect);
    loadFresh(situation == QLatin1String("brokenStore"));
    activate();
    if (situation != QLatin1String("empty") && situation != QLatin1String("brokenStore")) {
      QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
      QCOMPARE(store_->createSessionResult(preset("Reading")), SessionStore::MutationResult::success);
      QTRY_COMPARE(shown("presetRow").size(), 2);
    }
    if (situation == QLatin1String("newPreset")) {
      model_->openPresetEditorForNew();
      model_->setDraftPresetName(QStringLiteral("Focus"));
      model_->applyAppPickerChanges({{QStringLiteral("org.gnome.Chess.desktop"), QStringLiteral("Chess")}}, {});
    } else if (situation == QLatin1String("editing")) {
      model_->beginEditingPreset();
    }
    platform_.clock->runPending();
    QTRY_VERIFY(settled());
    const QString selected = model_->selectedPresetIDText();
    QString other;
    for (const auto& p : store_->sessions())
      if (idText(p.id) != selected) other = idText(p.id);
    target.replace(QLatin1String(":selected"), QLatin1Char(':') + selected).replace(QLatin1String(":other"), QLatin1Char(':') + other);
    const int presets = int(store_->sessions().size());
    const QStringList apps = model_->draftBlockedAppBundleIDs();

    tabTo(target);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(view_->activeFocusItem()->objectName(), control);
    grab(QStringLiteral("home-keyboard-") + QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(':'), 0, 0));
    press(key);

    if (effect == QLatin1String("creating")) {
      QVERIFY(model_->isCreatingPreset());
    } else if (effect == QLatin1String("resetAsked")) {
      QTRY_VERIFY(model_->showStorageResetConfirmation());
    } else if (effect == QLatin1String("resetCancelledByReturn")) {
      QTRY_VERIFY(model_->showStorageResetConfirmation());
      QTRY_VERIFY(view_->rootObject()->findChild<QObject*>("storageResetConfirmation")->property("opened").toBool());
      press(Qt::Key_Return);  // a destructive button is never the default
      QTRY_VERIFY(!model_->showStorageResetConfirmation());
      QVERIFY(model_->showsRecoveryBanner());
      // The keyboard is back on the banner's button.
      QTRY_COMPARE(view_->activeFocusItem()->objectName(), QStringLiteral("resetPresetStorage"));
    } else if (effect == QLatin1String("editing")) {
      QVERIFY(model_->isEditingPreset());
    } else if (effect == QLatin1String("durationPicker")) {
      QVERIFY(model_->showDurationPicker());
    } else if (effect == QLatin1String("started")) {
      QCOMPARE(started_.size(), 1);
    } else if (effect == QLatin1String("selectedOther")) {
      QTRY_COMPARE(model_->selectedPresetIDText(), other);
    } else if (effect == QLatin1String("deleteAsked")) {
      QTRY_VERIFY(model_->presetDeletionConfirmationPresented());
      QVERIFY(started_.isEmpty());
    } else if (effect == QLatin1String("nameTyped")) {
      QCOMPARE(model_->draftPresetName(), QStringLiteral("Focus "));
    } else if (effect == QLatin1String("appRemoved")) {
      QVERIFY(model_->draftBlockedAppBundleIDs().isEmpty());
      QCOMPARE(model_->draftPresetName(), QStringLiteral("Focus"));
      QCOMPARE(int(store_->sessions().size()), presets);
      QVERIFY(model_->isCreatingPreset());
    } else if (effect == QLatin1String("chooser")) {
      QVERIFY(model_->showAddApps());
    } else if (effect == QLatin1String("websiteDialog")) {
      QVERIFY(model_->showAddWebsite());
    } else if (effect == QLatin1String("notCreating")) {
      QVERIFY(!model_->isCreatingPreset());
      QCOMPARE(int(store_->sessions().size()), presets);
    } else if (effect == QLatin1String("saved")) {
      QCOMPARE(int(store_->sessions().size()), presets + 1);
    } else if (effect == QLatin1String("websiteRemoved")) {
      QCOMPARE(model_->draftBlockedDomains(), QStringList{"video.example"});
      QCOMPARE(model_->draftBlockedAppBundleIDs(), apps);
    } else if (effect == QLatin1String("notEditing")) {
      QVERIFY(!model_->isEditingPreset());
    } else {
      QFAIL("unknown effect");
    }
    QVERIFY(effect == QLatin1String("started") || started_.isEmpty());
  }

  // Escape on the delete confirmation is its Cancel: it closes, the preset
  // stays, and the keys are back on the delete button that asked, whether the
  // keys or a screen reader's press opened it; Tab goes on from there.
  void deleteConfirmationEscape_data() {
    QTest::addColumn<bool>("fromKeys");
    QTest::newRow("opened with the keys") << true;
    QTest::newRow("opened by a press") << false;
  }
  void deleteConfirmationEscape() {
    QFETCH(bool, fromKeys);
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QCOMPARE(store_->createSessionResult(preset("Reading")), SessionStore::MutationResult::success);
    QTRY_COMPARE(shown("presetRow").size(), 2);
    platform_.clock->runPending();
    QTRY_VERIFY(settled());
    QString other;
    for (const auto& p : store_->sessions())
      if (idText(p.id) != model_->selectedPresetIDText()) other = idText(p.id);
    const QString key = QStringLiteral("presetDelete:") + other;
    if (fromKeys) {
      tabTo(key);
      press(Qt::Key_Space);
    } else {
      model_->presetList()->requestDelete(other);
    }
    QTRY_VERIFY(model_->presetDeletionConfirmationPresented());
    QTRY_VERIFY(shownItem("deleteConfirmButton"));
    QObject* confirmation = item("deleteConfirmation")->property("item").value<QObject*>();
    QVERIFY(confirmation);
    QTRY_VERIFY((platform_.clock->runPending(), confirmation->property("isPresented").toBool()));
    press(Qt::Key_Escape);
    QTRY_VERIFY((platform_.clock->runPending(), !model_->presetDeletionConfirmationPresented()));
    QCOMPARE(int(store_->sessions().size()), 2);
    QTRY_VERIFY((platform_.clock->runPending(), model_->keyboardFocusKey() == key));
    QTRY_COMPARE(view_->activeFocusItem()->objectName(), QStringLiteral("deleteButton"));
    expectRingOnFocus();
    press(Qt::Key_Tab);
    QVERIFY(model_->keyboardFocusKey() != key);
    expectRingOnFocus();
  }

  // An alert over Home takes the keyboard; when it goes, the focused control has
  // it again.
  void keyboardComesBackAfterAnAlert() {
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    tabTo(QStringLiteral("durationMenu"));
    // An alert exists only while it is asked for, and comes again.
    const auto alert = [this] { return view_->rootObject()->findChild<QObject*>("presetLimitAlert"); };
    QVERIFY(!alert());
    for (int round = 0; round < 2; ++round) {
      model_->setShowPresetLimitAlert(true);
      QTRY_VERIFY(alert() && alert()->property("opened").toBool());
      QTRY_VERIFY(view_->activeFocusItem() != item("durationMenu"));
      model_->setShowPresetLimitAlert(false);
      QTRY_COMPARE(view_->activeFocusItem(), item("durationMenu"));
      QTRY_VERIFY(!alert());
    }
    expectRingOnFocus();
  }

  // Home's controls take the keys only from the screen's focus target: the
  // keys coming back to one some other way (a popup handing them back) make it
  // the target, with its ring, and the next Tab goes on from there.
  void keysReachingAControlMakeItTheTarget() {
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    tabTo(QStringLiteral("editPreset"));
    item("startFocus")->forceActiveFocus();
    QTRY_COMPARE(model_->keyboardFocusKey(), QStringLiteral("startFocus"));
    expectRingOnFocus();
    press(Qt::Key_Tab);
    QCOMPARE(model_->keyboardFocusKey(), QStringLiteral("savedPresetCreate"));
    expectRingOnFocus();
  }

  // A chip removed by pointer leaves the keys where they were: on the name.
  void removingAChipByPointerLeavesTheKeys() {
    loadFresh();
    activate();
    model_->openPresetEditorForNew();
    model_->applyAppPickerChanges({{QStringLiteral("org.gnome.Chess.desktop"), QStringLiteral("Chess")},
                                   {QStringLiteral("org.example.Mail.desktop"), QStringLiteral("Mail")}},
                                  {});
    platform_.clock->runPending();
    QTRY_VERIFY(settled());
    tabTo(QStringLiteral("presetName"));
    QCOMPARE(view_->activeFocusItem(), shownItem("presetNameField"));
    click(shown("chipRemove").first());
    QCOMPARE(model_->draftBlockedAppBundleIDs(), QStringList{QStringLiteral("org.example.Mail.desktop")});
    platform_.clock->runPending();
    QCOMPARE(model_->keyboardFocusKey(), QStringLiteral("presetName"));
    QCOMPARE(view_->activeFocusItem(), shownItem("presetNameField"));
  }

  // With a dialog or an alert over Home, Qt's own Tab walks the dialog's
  // buttons, each with its ring, and never a control of the screen behind.
  void tabStaysInTheDialogWithItsRing_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("duration dialog") << "duration"
                                     << QStringList{"durationClose",    "durationReadout", "durationStepDown",
                                                    "durationStepUp",   "durationChip15",  "durationChip25",
                                                    "durationChip45",   "durationChip90",  "durationChip120",
                                                    "durationChip0",    "durationBegin"};
    QTest::newRow("delete confirmation") << "delete" << QStringList{"deleteCancelButton", "deleteConfirmButton"};
    QTest::newRow("reset confirmation") << "reset" << QStringList{"alertButton0", "alertButton1"};
  }
  void tabStaysInTheDialogWithItsRing() {
    QFETCH(QString, dialog);
    QFETCH(QStringList, buttons);
    loadFresh(dialog == QLatin1String("reset"));
    activate();
    if (dialog != QLatin1String("reset")) {
      QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
      QTRY_VERIFY(item("sessionPanel")->isVisible());
      model_->beginEditingPreset();  // the editor's buttons behind, too
      platform_.clock->runPending();
      QTRY_VERIFY(settled());
    }
    if (dialog == QLatin1String("duration")) {
      model_->presentExternalPresetStart(store_->sessions().first());
      present("durationDialogCard");
    } else if (dialog == QLatin1String("delete")) {
      model_->presetList()->requestDelete(idText(store_->sessions().first().id));
      QTRY_VERIFY(shownItem("deleteConfirmButton"));
      AnimationClock::settle();
    } else {
      model_->requestStorageReset();
      QTRY_VERIFY(view_->rootObject()->findChild<QObject*>("storageResetConfirmation")->property("opened").toBool());
    }
    QSet<QString> met;
    for (int i = 0; i < 2 * buttons.size(); ++i) {
      press(Qt::Key_Tab);
      QQuickItem* focused = view_->activeFocusItem();
      QVERIFY(focused);
      QVERIFY2(buttons.contains(focused->objectName()),
               qPrintable(QStringLiteral("Tab %1 went to %2").arg(i + 1).arg(focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className()) : focused->objectName())));
      QVERIFY2(showsRing(focused), qPrintable(focused->objectName() + QStringLiteral(" has no ring")));
      met.insert(focused->objectName());
    }
    QCOMPARE(met.size(), buttons.size());
  }

  // The launch bar's duration pop-over: Tab walks the readout, the two
  // steppers and the six chips, each with its ring; Space works the one with
  // the keys, as a click does, and Return still closes the pop-over.
  void durationPopoverTabStops_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("Space on 25 min chooses it") << "durationChip25" << int(Qt::Key_Space) << 1500 << true;
    QTest::newRow("Space on No limit chooses it") << "durationChip0" << int(Qt::Key_Space) << 0 << true;
    QTest::newRow("Space on minus steps down") << "durationStepDown" << int(Qt::Key_Space) << 5100 << true;
    QTest::newRow("Space on plus steps up") << "durationStepUp" << int(Qt::Key_Space) << 5700 << true;
    QTest::newRow("Return on a chip closes the pop-over") << "durationChip45" << int(Qt::Key_Return) << 5400 << false;
  }
  void durationPopoverTabStops() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, seconds);
    QFETCH(bool, stillOpen);
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    model_->setDurationSeconds(5400);
    tabTo(QStringLiteral("durationMenu"));
    press(Qt::Key_Return);
    QObject* popover = view_->rootObject()->findChild<QObject*>("durationPopover");
    QTRY_VERIFY(popover->property("opened").toBool());
    const QStringList stops{"durationReadout", "durationStepDown", "durationStepUp", "durationChip15", "durationChip25",
                            "durationChip45",  "durationChip90",   "durationChip120", "durationChip0"};
    // The keys are on the readout as it opens (a screen reader lands there), Tab goes on from it.
    QTRY_COMPARE(view_->activeFocusItem() ? view_->activeFocusItem()->objectName() : QString(), stops.first());
    QStringList met{stops.first()};
    for (int i = 1; i < stops.size() && met.size() < stops.size(); ++i) {
      press(Qt::Key_Tab);
      QQuickItem* focused = view_->activeFocusItem();
      QVERIFY(focused);
      QVERIFY2(stops.contains(focused->objectName()),
               qPrintable(QStringLiteral("Tab %1 went to %2").arg(i + 1).arg(focused->metaObject()->className())));
      QVERIFY2(showsRing(focused), qPrintable(focused->objectName() + QStringLiteral(" has no ring")));
      met << focused->objectName();
    }
    QCOMPARE(met, stops);
    // Tab comes round inside the pop-over.
    press(Qt::Key_Tab);
    QCOMPARE(view_->activeFocusItem()->objectName(), stops.first());
    while (view_->activeFocusItem()->objectName() != control) press(Qt::Key_Tab);
    press(key);
    QTRY_COMPARE(model_->durationSeconds(), seconds);
    QTRY_COMPARE(popover->property("opened").toBool(), stillOpen);
  }

  // Space on the readout opens the minutes field with the keys; Return there
  // ends the typing and gives the keys back to the readout, not to the window.
  void durationReadoutTypesMinutesFromTheKeys() {
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    tabTo(QStringLiteral("durationMenu"));
    press(Qt::Key_Return);
    QObject* popover = view_->rootObject()->findChild<QObject*>("durationPopover");
    QTRY_VERIFY(popover->property("opened").toBool());
    QTRY_COMPARE(view_->activeFocusItem() ? view_->activeFocusItem()->objectName() : QString(),
                 QStringLiteral("durationReadout"));
    press(Qt::Key_Space);
    QTRY_VERIFY(view_->activeFocusItem() && view_->activeFocusItem()->inherits("QQuickTextInput"));
    press(Qt::Key_End);
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    press(Qt::Key_4);
    press(Qt::Key_0);
    QCOMPARE(model_->durationSeconds(), 2400);
    press(Qt::Key_Return);
    QTRY_COMPARE(view_->activeFocusItem()->objectName(), QStringLiteral("durationReadout"));
    QVERIFY(popover->property("opened").toBool());
    QVERIFY(showsRing(view_->activeFocusItem()));
    // The next Return is the pop-over's own.
    press(Qt::Key_Return);
    QTRY_VERIFY(!popover->property("opened").toBool());
  }

  // The running session: Pause has the keyboard as soon as the session starts
  // (the target already named it), each stop's ring is the focus, and Start
  // Focus has the keyboard when the session ends.
  void sessionKeyboard_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    QTest::newRow("Pause at the start: Space pauses") << 0 << "pauseResume" << int(Qt::Key_Space) << "pause";
    QTest::newRow("Pause: Return pauses") << 0 << "pauseResume" << int(Qt::Key_Return) << "pause";
    QTest::newRow("End session: Space ends") << 1 << "endSession" << int(Qt::Key_Space) << "stop";
    // Round the four, then the library below (New preset, Delete Deep Work).
    QTest::newRow("back to Pause: Space pauses") << 6 << "pauseResume" << int(Qt::Key_Space) << "pause";
  }
  void sessionKeyboard() {
    QFETCH(int, tabs);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, action);
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QStringList actions;
    ActiveSessionViewModel* session = model_->activeSession();
    session->setActions({[&] { actions << "pause"; }, [&] { actions << "resume"; }, [&] { actions << "stop"; }, {}});
    ActiveSessionViewModel::Inputs in;
    in.state = State::active;
    in.totalDurationSeconds = 1500;
    in.remainingTimeSeconds = 1490;
    in.blockedAppBundleIDs = {"org.gnome.Chess.desktop"};
    in.websitesCount = 2;
    session->setInputs(in);
    model_->setSessionState(State::active);
    const auto sessionControl = [this](const QString& name) {
      QQuickItem* view = item("activeView")->property("item").value<QQuickItem*>();
      return view ? view->findChild<QQuickItem*>(name) : nullptr;
    };
    QTRY_VERIFY(sessionControl("pauseResume"));
    QTRY_COMPARE(view_->activeFocusItem(), sessionControl("pauseResume"));
    // Each stop's control has the keyboard (its ring is drawn from that).
    const auto targetControl = [&] {
      QQuickItem* view = item("activeView")->property("item").value<QQuickItem*>();
      const QVariantList controls = view->property("controls").toList();
      const int at = session->focusTarget();
      return at >= 0 && at < controls.size() ? controls.at(at).value<QQuickItem*>() : nullptr;
    };
    for (int i = 0; i < tabs; ++i) {
      press(Qt::Key_Tab);
      if (session->focusTarget() < 0) {  // the library's part of the ring
        QVERIFY(!model_->keyboardFocusKey().isEmpty());
        expectRingOnFocus();
        continue;
      }
      QVERIFY(targetControl());
      QCOMPARE(view_->activeFocusItem(), targetControl());
    }
    QCOMPARE(view_->activeFocusItem(), sessionControl(control));
    press(key);
    QCOMPARE(actions, QStringList{action});

    // The session ends: Start Focus takes the keyboard.
    model_->setSessionState(State::idle);
    platform_.clock->runPending();
    QTRY_COMPARE(view_->activeFocusItem(), item("startFocus"));
    expectRingOnFocus();
  }

  // During a session the library below stays usable, so Tab goes on from the
  // session's controls to "New preset" and each preset's delete, with their
  // rings, and round to Pause; Shift+Tab walks it backwards.
  void sessionTabGoesOnToTheLibrary_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("effect");
    QTest::newRow("New preset: Space opens a new preset") << 4 << false << "newPresetButton" << "creating";
    QTest::newRow("Delete Deep Work: Space asks to delete") << 5 << false << "deleteButton" << "confirming";
    QTest::newRow("Shift+Tab from Pause: Delete Deep Work") << 1 << true << "deleteButton" << "confirming";
  }
  void sessionTabGoesOnToTheLibrary() {
    QFETCH(int, tabs);
    QFETCH(bool, backwards);
    QFETCH(QString, control);
    QFETCH(QString, effect);
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    ActiveSessionViewModel* session = model_->activeSession();
    ActiveSessionViewModel::Inputs in;
    in.state = State::active;
    in.totalDurationSeconds = 1500;
    in.remainingTimeSeconds = 1490;
    in.blockedAppBundleIDs = {"org.gnome.Chess.desktop"};
    in.websitesCount = 2;
    session->setInputs(in);
    model_->setSessionState(State::active);
    platform_.clock->runPending();
    QTRY_VERIFY(view_->activeFocusItem() && view_->activeFocusItem()->objectName() == QLatin1String("pauseResume"));
    for (int i = 0; i < tabs; ++i) {
      if (backwards)
        QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
      else
        press(Qt::Key_Tab);
      platform_.clock->runPending();
    }
    QTRY_COMPARE(view_->activeFocusItem(), shownItem(control));
    expectRingOnFocus();
    QCOMPARE(session->focusTarget(), -1);
    NotificationsHeard heard;
    const QStringList& announced = heard.names;
    press(Qt::Key_Space);
    if (effect == QLatin1String("creating")) {
      QTRY_VERIFY(model_->isCreatingPreset());
      // The new preset waits under the session and the keys stay on the
      // button: the row it took the selection from is said, offered again.
      QTRY_COMPARE(announced, QStringList{QStringLiteral("Use Deep Work")});
    } else {
      QTRY_VERIFY(model_->presetDeletionConfirmationPresented());
    }
    // The session's ring takes the keys back from the library.
    if (effect == QLatin1String("creating")) {
      for (int i = 0; i < 4 && view_->activeFocusItem()->objectName() != QLatin1String("pauseResume"); ++i)
        press(Qt::Key_Tab);
      QTRY_COMPARE(view_->activeFocusItem()->objectName(), QStringLiteral("pauseResume"));
      QVERIFY(ringed().isEmpty());
    }
  }

  // "How long?" lies in the modal overlay: the dim cancels, the screen behind
  // gets no key, and with the launch bar's popover open too the dialog's
  // chooser alone answers Return and the arrows.
  void durationDialog_data() {
    QTest::addColumn<bool>("popoverOpen");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("dim click cancels") << false << "dim" << "cancelled";
    QTest::newRow("Escape cancels") << false << "Escape" << "cancelled";
    QTest::newRow("close button cancels") << false << "close" << "cancelled";
    QTest::newRow("Space reaches nothing behind") << false << "Space" << "open";
    QTest::newRow("Return begins") << false << "Return" << "begun 1500";
    QTest::newRow("both choosers open: Return begins") << true << "Return" << "begun 1500";
    QTest::newRow("both choosers open: Up steps the dialog's length") << true << "Up" << "open 1800";
  }
  void durationDialog() {
    QFETCH(bool, popoverOpen);
    QFETCH(QString, input);
    QFETCH(QString, outcome);
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    model_->setDurationSeconds(1500);
    tabTo(QStringLiteral("startFocus"));
    if (popoverOpen) {
      model_->setShowDurationPicker(true);
      QTRY_VERIFY(view_->rootObject()->findChild<QObject*>("durationPopover")->property("opened").toBool());
    }
    model_->presentExternalPresetStart(store_->sessions().first());
    present("durationDialogCard");
    QVERIFY(view_->activeFocusItem() != item("startFocus"));
    if (input == QLatin1String("dim")) {
      QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(8, 8));
    } else if (input == QLatin1String("close")) {
      click(shownItem("durationClose"));
    } else {
      press(QKeySequence(input)[0].key());
    }
    platform_.clock->runPending();
    if (outcome == QLatin1String("cancelled")) {
      QTRY_VERIFY(!model_->showDurationModal());
      QVERIFY(started_.isEmpty());
      QTRY_COMPARE(view_->activeFocusItem(), item("startFocus"));  // the keyboard comes back
    } else if (outcome.startsWith(QLatin1String("begun"))) {
      QTRY_VERIFY(!model_->showDurationModal());
      QCOMPARE(started_, QStringList{QStringLiteral("Deep Work ") + outcome.mid(6)});
    } else {
      QVERIFY(model_->showDurationModal());
      QVERIFY(started_.isEmpty());
      if (outcome.size() > 5) QCOMPARE(model_->durationSeconds(), outcome.mid(5).toInt());
    }
  }

  // The dialogs close by their own action (Start Focus, Apply, Add) with a
  // fade, with reduce motion too: still on screen, taking no input, until it
  // has run.
  void dialogsLeaveWithTheirFade_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("reduceMotion");
    for (const char* dialog : {"duration", "apps", "website"}) {
      QTest::newRow(dialog) << QString::fromLatin1(dialog) << false;
      QTest::newRow(qPrintable(QString::fromLatin1(dialog) + " with reduce motion")) << QString::fromLatin1(dialog)
                                                                                     << true;
    }
  }
  void dialogsLeaveWithTheirFade() {
    QFETCH(QString, dialog);
    QFETCH(bool, reduceMotion);
    loadFresh();
    activate();
    catalog_->refresh();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    const ReduceMotion::Held motion(reduceMotion);
    const char* loaderName = dialog == QLatin1String("duration") ? "durationModal"
                             : dialog == QLatin1String("apps")   ? "addAppsModal"
                                                                 : "addWebsiteModal";
    QQuickItem* loader = item(loaderName);
    QVERIFY(loader);
    const auto shownDialog = [loader] { return loader->property("item").value<QObject*>(); };
    if (dialog == QLatin1String("duration")) {
      model_->setDurationSeconds(1500);
      model_->presentExternalPresetStart(store_->sessions().first());
      present("durationDialogCard");
      // 28 below the start button, as above the close control's row the card keeps 12.
      QQuickItem* card = shownItem("durationDialogCard");
      QQuickItem* begin = shownItem("durationBegin");
      QCOMPARE(card->height() - begin->mapToItem(card, QPointF(0, begin->height())).y(), 28.0);
    } else if (dialog == QLatin1String("apps")) {
      model_->beginEditingPreset();
      model_->openAddApps();
      present("appsDialogCard");
      QTRY_COMPARE(shown("appRow").size(), 3);
      click(shown("appRow").first());
    } else {
      model_->beginEditingPreset();
      model_->openAddWebsite();
      present("websiteDialogCard");
      QTRY_VERIFY(!shown("suggestionRow").isEmpty());
      click(shown("suggestionRow").first());
    }
    std::optional<AnimationClock> clock(std::in_place);  // the fade's frames come from the test
    if (dialog == QLatin1String("duration")) press(Qt::Key_Return);
    else if (dialog == QLatin1String("apps")) click(shownItem("appsApplyButton"));
    else click(shownItem("websiteAddButton"));

    QVERIFY(!model_->showDurationModal() && !model_->showAddApps() && !model_->showAddWebsite());
    if (dialog == QLatin1String("duration")) QCOMPARE(started_, QStringList{"Deep Work 1500"});
    else if (dialog == QLatin1String("apps")) QCOMPARE(model_->draftBlockedAppBundleIDs().size(), 2);
    else QVERIFY(model_->draftBlockedDomains().contains(QStringLiteral("forum.example.net")));
    QVERIFY(shownDialog());
    QVERIFY(!loader->isEnabled());
    if (dialog == QLatin1String("duration")) {
      press(Qt::Key_Return);  // the fading dialog starts nothing more
      QCOMPARE(started_.size(), 1);
    }
    // An ease-out over 0.14 s.
    const auto fade = AnimationTiming::follow(*clock, [loader] { return loader->opacity(); });
    QCOMPARE(fade.last(), 0.0);
    const QString timing = AnimationTiming::differences(fade, 140, KelvoMotion::easeOut());
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
    QVERIFY(clock->finish());
    QTRY_VERIFY(!shownDialog());
    clock.reset();
    // Opened again, it comes back whole.
    if (dialog == QLatin1String("duration")) {
      model_->presentExternalPresetStart(store_->sessions().first());
      present("durationDialogCard");
    } else if (dialog == QLatin1String("apps")) {
      model_->openAddApps();
      present("appsDialogCard");
    } else {
      model_->openAddWebsite();
      present("websiteDialogCard");
    }
    QCOMPARE(loader->opacity(), 1.0);
    QVERIFY(loader->isEnabled());
  }

  // Home's motions, read millisecond by millisecond off the real items: the
  // launcher and the running view cross-fade ease-in-out over 0.18 s; the
  // duration button's chevron turns with its lightly damped spring (response
  // 0.24 s, damping 0.8) and edit mode comes with its own (0.38 s, 0.88), an
  // ease-out of 0.15 s with reduce motion.
  void homeMotions_data() {
    QTest::addColumn<QString>("change");  // session, durationPicker or editMode
    QTest::addColumn<bool>("reduceMotion");
    for (const bool reduce : {false, true})
      for (const char* change : {"session", "durationPicker", "editMode"})
        QTest::newRow(qPrintable(QString::fromLatin1(change) + (reduce ? " with reduce motion" : ""))) << change
                                                                                                     << reduce;
  }
  void homeMotions() {
    QFETCH(QString, change);
    QFETCH(bool, reduceMotion);
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    const ReduceMotion::Held motion(reduceMotion);
    QVERIFY(AnimationClock::settle());
    view_->grabWindow();
    QList<double> path;
    int durationMs = 0;
    QEasingCurve curve;
    double overshoot = 0;  // how far past its end a spring swings, at least
    {
      AnimationClock clock;
      if (change == QLatin1String("session")) {
        ActiveSessionViewModel::Inputs in;
        in.state = State::active;
        in.totalDurationSeconds = 1500;
        in.remainingTimeSeconds = 1500;
        model_->activeSession()->setInputs(in);
        model_->setSessionState(State::active);
        QQuickItem* idle = item("idleContent");
        path = AnimationTiming::follow(clock, [idle] { return idle->opacity(); });
        durationMs = 180;
        curve = KelvoMotion::easeInOut();
      } else if (change == QLatin1String("durationPicker")) {
        QQuickItem* chevron = shownItem(QStringLiteral("durationChevron"));
        QVERIFY(chevron);
        model_->setShowDurationPicker(true);
        path = AnimationTiming::follow(clock, [chevron] { return chevron->rotation(); });
        durationMs = KelvoSpring::durationMs(0.24, 0.8);
        curve = KelvoSpring::curve(0.24, 0.8);
        overshoot = 0.01;
      } else {
        QObject* presence = item("launchPresence");
        model_->beginEditingPreset();
        path = AnimationTiming::follow(clock, [presence] { return presence->property("progress").toDouble(); });
        durationMs = reduceMotion ? 150 : KelvoSpring::durationMs(0.38, 0.88);
        curve = reduceMotion ? KelvoMotion::easeOut() : KelvoSpring::curve(0.38, 0.88);
        // Damped at 0.88 it is as near its end as a critical spring before it
        // swings past (0.3 %), so no swing shows.
      }
      QVERIFY(clock.finish());
    }
    model_->setShowDurationPicker(false);
    // Read closely: a quadratic ease-in-out is within 0.012 of the cubic one.
    const QString timing = AnimationTiming::differences(path, durationMs, curve, 0.004);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
    const double from = path.first(), to = path.last();
    double farthest = 0;
    for (double at : path) farthest = std::max(farthest, (at - from) / (to - from));
    QVERIFY2(farthest >= 1 + overshoot && (overshoot > 0 || farthest <= 1 + 1e-9), qPrintable(QString::number(farthest)));
  }

  // The launch bar's duration button opens its popover and closes it again.
  void durationButtonTogglesItsPopover() {
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QObject* popover = view_->rootObject()->findChild<QObject*>("durationPopover");
    click(item("durationMenu"));
    QTRY_VERIFY(popover->property("opened").toBool());
    QVERIFY(model_->showDurationPicker());
    // Its arrow, on the card's edge toward the button, points up at the button's middle.
    QQuickItem* arrow = popover->findChild<QQuickItem*>("durationPopoverArrow");
    QVERIFY(arrow && arrow->isVisible());
    auto* card = popover->property("background").value<QQuickItem*>();
    QVERIFY(card);
    QTRY_VERIFY(popover->property("opacity").toReal() == 1.0);
    const auto sceneRect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
    const QRectF button = sceneRect(item("durationMenu"));
    const QRectF tip = sceneRect(arrow);
    const QRectF cardArea = sceneRect(card);
    QVERIFY2(qAbs(tip.center().x() - button.center().x()) < 1, qPrintable(QString::number(tip.center().x())));
    QVERIFY(tip.top() > button.bottom());
    QVERIFY(tip.top() < cardArea.top() - 4);
    QVERIFY(tip.bottom() > cardArea.top());
    // And it is drawn there: hidden, the gap above the card is left as it was behind.
    const QImage withArrow = view_->grabWindow();
    arrow->setVisible(false);
    const QImage withoutArrow = view_->grabWindow();
    arrow->setVisible(true);
    const qreal dpr = withArrow.devicePixelRatio();
    int drawn = 0;
    for (int y = int((tip.top() + 2) * dpr); y < int((cardArea.top() - 1) * dpr); ++y)
      for (int x = int((tip.center().x() - 5) * dpr); x <= int((tip.center().x() + 5) * dpr); ++x)
        if (withArrow.pixel(x, y) != withoutArrow.pixel(x, y)) ++drawn;
    QVERIFY2(drawn > 4, qPrintable(QString::number(drawn)));
    click(item("durationMenu"));
    QTRY_VERIFY(!popover->property("visible").toBool());
    QVERIFY(!model_->showDurationPicker());
    // A press elsewhere closes it too.
    click(item("durationMenu"));
    QTRY_VERIFY(popover->property("opened").toBool());
    click(item("commandTitle"));
    QTRY_VERIFY(!model_->showDurationPicker());
    // Opened with the mouse, Escape closes it.
    click(item("durationMenu"));
    QTRY_VERIFY(popover->property("opened").toBool());
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QTRY_VERIFY(!model_->showDurationPicker());
    QTRY_VERIFY(!popover->property("visible").toBool());
    // The keyboard is back with the page: the first Tab rings its first control.
    press(Qt::Key_Tab);
    QCOMPARE(ringed(), QList<QQuickItem*>{item("editPreset")});
  }

  // The app chooser: the tabs, rows and buttons have the keyboard while
  // ringed, and Space or Return acts on what is ringed; Left and Right move
  // along the tabs. What changes in place where the keys stay is said.
  void appChooserKeyboard_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("said");  // a notification, where one is due
    const int space = Qt::Key_Space, ret = Qt::Key_Return;
    const QString systemApps = QStringLiteral("System Apps, selected. Search system apps");
    QTest::newRow("System Apps tab: Space shows it") << "systemAppsTab" << space << "systemApps" << systemApps;
    QTest::newRow("System Apps tab: Return shows it") << "systemAppsTab" << ret << "systemApps" << systemApps;
    QTest::newRow("Installed Apps tab: Right shows System Apps") << "appsTab" << int(Qt::Key_Right) << "systemApps"
                                                                 << systemApps;
    QTest::newRow("row: Space selects its app") << "row:org.example.Mail.desktop" << space << "mailSelected"
                                                << "1 app selected";
    QTest::newRow("search: a letter no app has") << "search" << int(Qt::Key_Q) << "noMatch"
                                                 << "No ordinary apps match your search.";
    QTest::newRow("Cancel: Space closes") << "cancel" << space << "cancelled" << "";
    QTest::newRow("Cancel: Return closes") << "cancel" << ret << "cancelled" << "";
    QTest::newRow("Apply: Return applies") << "apply" << ret << "applied" << "";
  }
  void appChooserKeyboard() {
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(QString, outcome);
    QFETCH(QString, said);
    loadFresh();
    activate();
    catalog_->refresh();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    model_->beginEditingPreset();
    model_->openAddApps();
    present("appsDialogCard");
    auto* picker = qobject_cast<KelvoAddAppsModel*>(dialogModel("addAppsModal", "picker"));
    QVERIFY(picker);
    QTRY_COMPARE(shown("appRow").size(), 3);
    QTRY_COMPARE(picker->focusedTarget(), QStringLiteral("search"));
    if (outcome == QLatin1String("applied")) {
      QQuickItem* maps = nullptr;
      for (QQuickItem* row : shown("appRow"))
        if (row->property("app").toMap().value("name").toString() == QLatin1String("Map Maker")) maps = row;
      click(maps);
    }
    for (int i = 0; i < 20 && picker->focusedTarget() != target; ++i) {
      press(Qt::Key_Tab);
      const QString at = picker->focusedTarget();
      QQuickItem* focused = view_->activeFocusItem();
      if (at == QLatin1String("search")) {
        QCOMPARE(focused, shownItem("appSearchField"));
      } else if (at.startsWith(QLatin1String("row:"))) {
        QCOMPARE(ringed(), QList<QQuickItem*>{focused});
        QCOMPARE(focused->objectName(), QStringLiteral("appRow"));
      } else {
        QCOMPARE(ringed(), QList<QQuickItem*>{focused});
      }
    }
    QCOMPARE(picker->focusedTarget(), target);
    grab(QStringLiteral("chooser-keyboard-") + target.section(QLatin1Char(':'), 0, 0));
    NotificationsHeard heard;
    const QStringList& announced = heard.names;
    press(key);
    // One notification, which starts with it.
    if (!said.isEmpty()) {
      QTRY_COMPARE(announced.size(), 1);
      QVERIFY2(announced.first().startsWith(said), qPrintable(announced.first()));
    }
    if (outcome == QLatin1String("systemApps")) {
      QCOMPARE(picker->selectedTab(), QStringLiteral("systemApps"));
      QCOMPARE(picker->focusedTarget(), QStringLiteral("systemAppsTab"));
      QVERIFY(model_->showAddApps());
    } else if (outcome == QLatin1String("noMatch")) {
      QTRY_VERIFY(shown("appRow").isEmpty());
    } else if (outcome == QLatin1String("mailSelected")) {
      QCOMPARE(picker->selectionSummary(), QStringLiteral("1 app selected"));
    } else if (outcome == QLatin1String("cancelled")) {
      QTRY_VERIFY(!model_->showAddApps());
      QCOMPARE(model_->draftBlockedAppBundleIDs(), QStringList{"org.gnome.Chess.desktop"});
    } else {
      QTRY_VERIFY(!model_->showAddApps());
      QCOMPARE(model_->draftBlockedAppBundleIDs(),
               (QStringList{"org.gnome.Chess.desktop", "org.example.Maps.desktop"}));
    }
    if (outcome == QLatin1String("cancelled") || outcome == QLatin1String("applied")) {
      // The dialog gone, the keys are back on the control that opened it,
      // which a screen reader names: not on a bare panel.
      QTRY_VERIFY(!dialogModel("addAppsModal", "picker"));
      QTRY_COMPARE(model_->keyboardFocusKey(), QStringLiteral("addBlockedApp"));
      QQuickItem* focused = view_->activeFocusItem();
      QAccessibleInterface* element = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
      QVERIFY2(element && !element->text(QAccessible::Name).isEmpty() && element->role() == QAccessible::Button,
               qPrintable(focused ? focused->objectName() + QLatin1Char(' ') + QString::fromLatin1(focused->metaObject()->className())
                                  : QStringLiteral("nothing")));
    }
  }

  // The website dialog's buttons have the keyboard while ringed; Space or Return presses them.
  void websiteDialogKeyboard_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("adds");
    QTest::newRow("Cancel: Space closes") << "cancel" << int(Qt::Key_Space) << false;
    QTest::newRow("Cancel: Return closes") << "cancel" << int(Qt::Key_Return) << false;
    QTest::newRow("Add: Space adds") << "add" << int(Qt::Key_Space) << true;
    QTest::newRow("Add: Return adds") << "add" << int(Qt::Key_Return) << true;
  }
  void websiteDialogKeyboard() {
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(bool, adds);
    loadFresh();
    activate();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    model_->beginEditingPreset();
    // The opening itself has nothing to say beyond the field the keys land on.
    NotificationsHeard heard;
    const QStringList& announced = heard.names;
    model_->openAddWebsite();
    present("websiteDialogCard");
    auto* website = qobject_cast<KelvoAddWebsiteModel*>(dialogModel("addWebsiteModal", "website"));
    QVERIFY(website);
    QTRY_COMPARE(website->focusedTarget(), QStringLiteral("input"));
    QTRY_VERIFY(!shown("suggestionRow").isEmpty());
    click(shown("suggestionRow").first());
    QCOMPARE(website->selectedDomains(), QStringList{"forum.example.net"});
    // The first site collected is said with the list it starts.
    QTRY_COMPARE(announced, QStringList{QStringLiteral("Added this time: forum.example.net")});
    for (int i = 0; i < 20 && website->focusedTarget() != target; ++i) press(Qt::Key_Tab);
    QCOMPARE(website->focusedTarget(), target);
    QCOMPARE(ringed(), QList<QQuickItem*>{view_->activeFocusItem()});
    press(key);
    QTRY_VERIFY(!model_->showAddWebsite());
    QCOMPARE(model_->draftBlockedDomains().contains(QStringLiteral("forum.example.net")), adds);
  }

  // A tool tip of a control behind a dialog goes when the dialog comes.
  void toolTipGoesUnderADialog() {
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    model_->beginEditingPreset();
    QTRY_VERIFY(settled());
    QQuickItem* add = shownItem("addAppButton");
    QVERIFY(add);
    view_->grabWindow();
    QTest::mouseMove(view_.get(), add->mapToScene(add->boundingRect().center()).toPoint());
    QTRY_VERIFY(add->property("hovered").toBool());
    // Pop-ups (tool tips among them) are drawn in the window's overlay layer.
    const auto toolTipShown = [this] {
      std::function<bool(QQuickItem*, bool)> walk = [&](QQuickItem* under, bool inOverlay) {
        for (QQuickItem* child : under->childItems()) {
          const bool overlay = inOverlay || child->inherits("QQuickOverlay");
          if (overlay && child->isVisible() && child->property("text").toString() == QLatin1String("Add app"))
            return true;
          if (walk(child, overlay)) return true;
        }
        return false;
      };
      return walk(view_->contentItem(), false);
    };
    QTRY_VERIFY(toolTipShown());
    model_->openAddApps();
    present("appsDialogCard");
    QTRY_VERIFY(!toolTipShown());
  }

  // ---- transitions

  void cleanup() { DesktopAppearance::shared().setReduceMotion(false); }

  // Edit mode takes the launch bar and the "Edit" button away with a fade,
  // the panel's height following, and brings them back the same way.
  void editModeFadesTheLaunchBarAndEdit() {
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QQuickItem* block = item("launchBlock");
    QQuickItem* bar = item("launchPresence");
    QQuickItem* edit = item("editPresence");
    QVERIFY(block && bar && edit);
    QTRY_VERIFY(block->isVisible());
    QCOMPARE(bar->property("progress").toDouble(), 1.0);
    view_->grabWindow();  // laid out as a frame shows it
    QTRY_VERIFY(block->height() > 40);
    const qreal fullHeight = block->height();
    PropertyTrace barFade(bar, "progress");
    PropertyTrace editFade(edit, "progress");
    PropertyTrace height(block, "height");

    AnimationClock clock;  // the fades' frames come from the test, however busy the machine
    model_->beginEditingPreset();
    QVERIFY(block->isVisible());  // it leaves, it does not vanish
    QVERIFY(clock.finish());
    QVERIFY(!block->isVisible());
    QVERIFY(!item("editPreset")->isVisible());
    QVERIFY(barFade.passedBetween(1, 0));
    QVERIFY(editFade.passedBetween(1, 0));
    QVERIFY(height.passedBetween(fullHeight, 0));

    barFade.clear();
    model_->cancelPresetChanges();
    QVERIFY(clock.finish());
    QCOMPARE(bar->property("progress").toDouble(), 1.0);
    QVERIFY(barFade.passedBetween(0, 1));
    QCOMPARE(block->height(), fullHeight);
    QVERIFY(item("editPreset")->isVisible());
  }

  // The header's texts cross-fade when the shown preset gives way to a new
  // one, with reduce motion too.
  void headerTextsCrossFade_data() {
    ReduceMotion::addRows();
  }
  void headerTextsCrossFade() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QQuickItem* title = item("commandTitle");
    QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Deep Work"));
    QTRY_VERIFY(!title->property("running").toBool());
    AnimationClock clock;  // the fade's frames come from the test
    model_->openPresetEditorForNew();
    QCOMPARE(title->property("text").toString(), QStringLiteral("New focus preset"));
    QVERIFY(title->property("running").toBool());
    QCOMPARE(title->property("outgoingText").toString(), QStringLiteral("Deep Work"));
    // A frame in, both texts show, the old one fading out over the new one.
    clock.advance(AnimationClock::kFrameMs);
    QQuickItem* outgoing = nullptr;
    QQuickItem* incoming = nullptr;
    for (QQuickItem* line : title->childItems()) {
      const QString text = line->property("text").toString();
      if (text == QLatin1String("Deep Work")) outgoing = line;
      if (text == QLatin1String("New focus preset")) incoming = line;
    }
    QVERIFY(outgoing && incoming);
    QVERIFY2(outgoing->opacity() > 0 && outgoing->opacity() < 1, qPrintable(QString::number(outgoing->opacity())));
    QVERIFY2(incoming->opacity() > 0 && incoming->opacity() < 1, qPrintable(QString::number(incoming->opacity())));
    QVERIFY(clock.finish());
    QVERIFY(!title->property("running").toBool());
    QCOMPARE(title->property("outgoingText").toString(), QString());
    QCOMPARE(incoming->opacity(), 1.0);
  }

  // The editor block leaves with a fade and comes back moving from the top
  // edge (a fade alone with reduce motion), the panel's height following. It
  // takes the new preset's spring either way.
  void editorBlockMovesFromTheTop_data() {
    ReduceMotion::addRows();
  }
  void editorBlockMovesFromTheTop() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QQuickItem* block = item("editorBlock");
    QQuickItem* presence = item("editorPresence");
    QQuickItem* content = item("editorBlockContent");
    QVERIFY(block && presence && content);
    QTRY_VERIFY(block->isVisible());
    // The block as the panel shows and hides it when no preset is shown (its
    // presence follows that rule; here it is switched by hand).
    PropertyTrace fade(presence, "progress");
    AnimationClock clock;  // the fade's and the move's frames come from the test
    presence->setProperty("shown", false);
    clock.advance(176);  // past a 0.15 s ease-out, inside the spring
    QVERIFY2(presence->property("progress").toDouble() > 0, qPrintable(presence->property("progress").toString()));
    QVERIFY(clock.finish());
    QVERIFY(!block->isVisible());
    QVERIFY(fade.passedBetween(1, 0));

    PropertyTrace move(content, "y");
    presence->setProperty("shown", true);
    QVERIFY(clock.finish());
    QCOMPARE(presence->property("progress").toDouble(), 1.0);
    QCOMPARE(content->y(), 0.0);
    // Down from above its place, or not moving at all.
    bool cameFromAbove = false;
    for (double y : move.values) cameFromAbove = cameFromAbove || y < -1;
    QCOMPARE(cameFromAbove, !reduceMotion);
  }

  // The empty state leaves and comes back scaled from 0.985 with a fade over
  // the same spring, with reduce motion too, taking no room while it leaves.
  void emptyStateScalesInAndOut_data() {
    ReduceMotion::addRows();
  }
  void emptyStateScalesInAndOut() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    loadFresh();
    QQuickItem* empty = item("emptyPresets");
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->opacity(), 1.0);
    PropertyTrace scale(empty, "scale");
    PropertyTrace opacity(empty, "opacity");
    AnimationClock clock;  // the fades' frames come from the test, however busy the machine
    model_->openPresetEditorForNew();
    QVERIFY(empty->isVisible());
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QCOMPARE(item("sessionPanel")->y(), 0.0);  // in its place at once
    clock.advance(176);  // past a 0.15 s ease-out, inside the spring
    QVERIFY2(empty->isVisible() && empty->opacity() > 0, qPrintable(QString::number(empty->opacity())));
    QVERIFY(clock.finish());
    QVERIFY(!empty->isVisible());
    QVERIFY(opacity.passedBetween(1, 0));
    QVERIFY(scale.passedBetween(1, 0.985));

    scale.clear();
    opacity.clear();
    model_->cancelNewPresetCreation();
    QVERIFY(clock.finish());
    QCOMPARE(empty->opacity(), 1.0);
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->scale(), 1.0);
    QVERIFY(opacity.passedBetween(0, 1));
    QVERIFY(scale.passedBetween(0.985, 1));
  }

  // Opening a new preset and cancelling it move with their own springs, with
  // reduce motion too: the empty state goes with the opening's (0.18, no
  // swing) and comes back with the cancelling's (0.3, damping 0.825); the
  // editor block comes with the opening's and goes with the cancelling's.
  static int openedMs() { return KelvoSpring::durationMs(0.18); }
  static QEasingCurve opened() { return QEasingCurve(QEasingCurve::OutCubic); }
  static int cancelledMs() { return KelvoSpring::durationMs(0.3, 0.825); }
  static QEasingCurve cancelled() { return KelvoSpring::curve(0.3, 0.825); }
  static std::function<double()> progressOf(QQuickItem* presence) {
    return [presence] { return presence->property("progress").toDouble(); };
  }

  void emptyStateGoesAndComesWithTheNewPresetsSprings_data() {
    ReduceMotion::addRows();
  }
  void emptyStateGoesAndComesWithTheNewPresetsSprings() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    loadFresh();
    QQuickItem* empty = item("emptyPresence");
    QVERIFY(empty);
    QCOMPARE(empty->property("progress").toDouble(), 1.0);
    AnimationClock clock;  // every millisecond of both changes comes from the test
    model_->openPresetEditorForNew();
    const auto leaving = AnimationTiming::follow(clock, progressOf(empty), 2000);
    const QString left = AnimationTiming::differences(leaving, openedMs(), opened());
    QVERIFY2(left.isEmpty(), qPrintable("leaving: " + left));
    model_->cancelNewPresetCreation();
    const auto coming = AnimationTiming::follow(clock, progressOf(empty), 2000);
    const QString came = AnimationTiming::differences(coming, cancelledMs(), cancelled());
    QVERIFY2(came.isEmpty(), qPrintable("coming back: " + came));
  }

  // The launch bar and the "Edit" button come and go with the spring of the
  // change that moves them, with reduce motion too: a new preset's opening
  // (0.18), saving (0.24) or cancelling (0.3, damping 0.825), or a selection
  // (0.18); edit mode's own is read in homeMotions.
  void launchBarMovesWithTheShownPresetsChange_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reduceMotion");
    for (const bool reduce : {false, true})
      for (const char* change : {"newPresetOpened", "newPresetCancelled", "newPresetSaved", "presetSelected"})
        QTest::newRow(qPrintable(QString::fromLatin1(change) + (reduce ? " with reduce motion" : ""))) << change
                                                                                                     << reduce;
  }
  void launchBarMovesWithTheShownPresetsChange() {
    QFETCH(QString, change);
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    loadFresh();
    const FocusSessionPreset deepWork = preset("Deep Work");
    QCOMPARE(store_->createSessionResult(deepWork), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QQuickItem* bar = item("launchPresence");
    QQuickItem* edit = item("editPresence");
    QVERIFY(bar && edit);
    QVERIFY(AnimationClock::settle());
    if (change != QLatin1String("newPresetOpened")) {
      model_->openPresetEditorForNew();
      QVERIFY(AnimationClock::settle());
      QCOMPARE(bar->property("progress").toDouble(), 0.0);
    }
    int durationMs = KelvoSpring::durationMs(0.18);
    QEasingCurve curve(QEasingCurve::OutCubic);
    AnimationClock clock;
    if (change == QLatin1String("newPresetOpened")) {
      model_->openPresetEditorForNew();
    } else if (change == QLatin1String("newPresetCancelled")) {
      durationMs = KelvoSpring::durationMs(0.3, 0.825);
      curve = KelvoSpring::curve(0.3, 0.825);
      model_->cancelNewPresetCreation();
    } else if (change == QLatin1String("newPresetSaved")) {
      durationMs = KelvoSpring::durationMs(0.24);
      model_->setDraftPresetName(QStringLiteral("Focus"));
      model_->applyAppPickerChanges({{QStringLiteral("org.gnome.Chess.desktop"), QStringLiteral("Chess")}}, {});
      model_->savePresetDraft();
    } else {
      model_->selectPresetByID(deepWork.id.toString(QUuid::WithoutBraces));
    }
    QList<double> barPath{bar->property("progress").toDouble()};
    QList<double> editPath{edit->property("progress").toDouble()};
    for (int ms = 0; ms < 1500; ++ms) {
      clock.advance(1);
      barPath << bar->property("progress").toDouble();
      editPath << edit->property("progress").toDouble();
    }
    const QString barTiming = AnimationTiming::differences(barPath, durationMs, curve);
    QVERIFY2(barTiming.isEmpty(), qPrintable("launch bar: " + barTiming));
    const QString editTiming = AnimationTiming::differences(editPath, durationMs, curve);
    QVERIFY2(editTiming.isEmpty(), qPrintable("edit button: " + editTiming));
  }

  void editorBlockComesAndGoesWithTheNewPresetsSprings_data() {
    ReduceMotion::addRows();
  }
  void editorBlockComesAndGoesWithTheNewPresetsSprings() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    QQuickItem* editor = item("editorPresence");
    QVERIFY(editor);
    QTRY_COMPARE(editor->property("progress").toDouble(), 1.0);
    AnimationClock clock;
    // As the panel hides and shows it when no preset is shown (switched by hand here).
    editor->setProperty("shown", false);
    const auto leaving = AnimationTiming::follow(clock, progressOf(editor), 2000);
    const QString left = AnimationTiming::differences(leaving, cancelledMs(), cancelled());
    QVERIFY2(left.isEmpty(), qPrintable("leaving: " + left));
    editor->setProperty("shown", true);
    const auto coming = AnimationTiming::follow(clock, progressOf(editor), 2000);
    const QString came = AnimationTiming::differences(coming, openedMs(), opened());
    QVERIFY2(came.isEmpty(), qPrintable("coming: " + came));
  }

  // The chooser's and the website dialog's cards and the chooser's tab pill
  // cast their shadows below them; switching tabs, the old list leaves as
  // the new one comes in.
  void dialogShadowsAndTheLeavingList() {
    loadFresh();
    QCOMPARE(store_->createSessionResult(preset("Deep Work")), SessionStore::MutationResult::success);
    QTRY_VERIFY(item("sessionPanel")->isVisible());
    model_->beginEditingPreset();
    model_->openAddApps();
    present("appsDialogCard");
    QTRY_COMPARE(shown("appRow").size(), 3);

    // What the shadow adds below its surface, and how it is made.
    const auto castsBelow = [this](const char* shadowName, const char* surfaceName, double below, double blur,
                                   double offsetY, double strength) {
      QQuickItem* shadow = shownItem(shadowName);
      QQuickItem* surface = shownItem(surfaceName);
      QVERIFY2(shadow && surface, shadowName);
      QCOMPARE(shadow->property("radius").toDouble(), blur);
      QCOMPARE(shadow->property("verticalOffset").toDouble(), offsetY);
      QVERIFY(qAbs(shadow->property("color").value<QColor>().alphaF() - strength) < 0.002);
      QCOMPARE(shadow->size(), surface->size());
      const QPoint at = (surface->mapToScene(QPointF(surface->width() / 2, surface->height() + below)) *
                         view_->devicePixelRatio()).toPoint();
      const QColor with = view_->grabWindow().pixelColor(at);
      shadow->setVisible(false);
      const QColor without = view_->grabWindow().pixelColor(at);
      shadow->setVisible(true);
      QVERIFY2(with.lightness() < without.lightness(), qPrintable(QStringLiteral("%1: %2 against %3")
                                                                  .arg(shadowName, with.name(), without.name())));
    };
    castsBelow("appsDialogShadow", "appsDialogCard", 20, 56, 24, 0.045 * 0.44);
    castsBelow("tabPillShadow", "tabSelectionPill", 2, 8, 3, 0.08);

    QQuickItem* leaving = view_->rootObject()->findChild<QQuickItem*>("leavingAppList");
    QQuickItem* leavingRows = view_->rootObject()->findChild<QQuickItem*>("leavingAppRows");
    QVERIFY(leaving && leavingRows);
    QVERIFY(!leaving->isVisible());
    PropertyTrace fade(leavingRows, "opacity");
    {
      AnimationClock clock;  // the fade's frames come from the test
      click(shownItem("tab-systemApps"));
      QVERIFY(leaving->isVisible());
      QCOMPARE(shown("leavingAppRow").size(), 3);
      QVERIFY(clock.finish());
    }
    QVERIFY(!leaving->isVisible());
    QVERIFY(fade.passedBetween(1, 0));
    model_->setShowAddApps(false);
    QTRY_VERIFY(!model_->showAddApps());
    QTRY_VERIFY(!shownItem("appsDialogCard"));

    model_->openAddWebsite();
    present("websiteDialogCard");
    castsBelow("websiteDialogShadow", "websiteDialogCard", 20, 48, 22, 0.045 * 0.42);
  }
};

QTEST_MAIN(FocusViewTest)
#include "tst_focusview.moc"
