// Loads the saved-preset page with the preset editor on top and the two
// dialogs it opens, grabs them and drives them as a user would: the list's
// selection and deletion, a search and Apply in the app chooser, suggestions
// and typed entries in the website dialog, and a preset built from the editor,
// saved, chosen in the list and started by the session engine.
// KELVO_GRAB_DIR=<folder> keeps the grabs for looking at.
#include "../stats/LoopbackHttpServer.h"
#include "support/AnimationClock.h"
#include "support/AnimationTiming.h"
#include "support/ReduceMotion.h"
#include "support/ScreenGrabs.h"
#include "support/ScreenReaderTexts.h"
#include "support/SessionFixture.h"
#include "support/TextSizes.h"
#include "support/WindowWait.h"
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/fake/FakeInstalledAppsSource.h"
#include "session/ScheduleStore.h"
#include "session/SessionStore.h"
#include "platform/fake/FakeFolderChooser.h"
#include "suggestions/BrowserHistorySuggestionStore.h"
#include "suggestions/WebsiteFaviconImageCache.h"
#include "web/WebsiteIconStore.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoUI.h"
#include "ui/presets/KelvoAddWebsiteModel.h"
#include "ui/presets/KelvoAppPicker.h"
#include "ui/presets/PresetsTabModel.h"
#include "ui/suggestions/BrowserHistoryConnectionSheetModel.h"
#include "ui/suggestions/WebsiteFaviconBadgeItem.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using ScreenGrabs::coloursIn;

namespace {
// Browser histories that are never read: the connection sheet only has to show.
struct IdleHistoryIndex : BrowserHistoryIndexing {
  // Done is not called and the cancel function handed back is empty, so a refresh asked for here
  // brings no result and can be cancelled at any time.
  CancelRefresh refresh(const BrowserHistoryProfile&, const QDateTime&, Done) override { return [] {}; }
  void invalidate(const QString&) override {}
};

// Both paths are built from the id, so "org.example.Mail.desktop" gives
// "/usr/share/applications/org.example.Mail.desktop". These are names only: nothing here opens
// them. Ids must differ, because init() keys the icon names by this path.
InstalledAppsSource::Entry entry(const QString& id, const QString& name, const QString& icon, bool system = false) {
  InstalledAppsSource::Entry e;
  e.id = id;
  e.name = name;
  e.path = QStringLiteral("/usr/share/applications/") + id;
  e.resolvedPath = e.path;
  e.iconName = icon;
  // This flag is what puts an entry on the chooser's system tab instead of among the installed
  // apps.
  e.isDesktopTool = system;
  return e;
}

// Accessibility on while it lives, each event's element read as the AT-SPI
// bridge reads it for a screen reader that listens to every event.
struct ScreenReaderReading {
  // The handler that was installed before this one, kept so that the destructor can put it back.
  QAccessible::UpdateHandler before = nullptr;
  ScreenReaderReading() {
    QAccessible::setActive(true);
    // Qt takes a plain function pointer here, so the lambda may not capture anything. The earlier
    // handler is stored in before and is not called while this one is in place.
    before = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      QAccessibleInterface* element = event->accessibleInterface();
      // An event can concern an object that has no element or whose element is no longer valid, as
      // when items are being torn down. Asking such an element for its role would reach a dead
      // object.
      if (!element || !element->isValid()) return;
      (void)element->role();
      (void)element->state();
      // An element shown or hidden is a child added or removed: its parent says where.
      if (event->type() != QAccessible::ObjectShow && event->type() != QAccessible::ObjectHide) return;
      // The parent gets the same validity check as the element, since a hide event may arrive
      // while both are going away.
      if (QAccessibleInterface* parent = element->parent(); parent && parent->isValid())
        (void)parent->indexOfChild(element);
    });
  }
  // The global handler and the accessibility switch outlive this object, so both are put back for
  // the tests that run after it.
  ~ScreenReaderReading() {
    QAccessible::installUpdateHandler(before);
    QAccessible::setActive(false);
  }
};
}  // namespace

// Qt Test calls init() before each private slot and cleanup() after it, so each test starts with
// new stores, models and favicon server. A test first stores the presets it needs, then calls
// load() to build the window, opens a dialog with a click and presentDialog(), and checks the
// models as well as the items drawn from them. The helpers find items by objectName, so renaming
// one in the QML breaks the tests that look for it.
class PresetLibraryViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestSupport::FakePlatform> platformOwner_;
  // Usable between init() and cleanup() only, as the pointer is empty outside them.
  TestSupport::FakePlatform& platform() { return *platformOwner_; }
  // Made once with the test object and kept from test to test. init() assigns its list afresh,
  // which drops the extra "Tool" entries some tests append.
  std::shared_ptr<FakeInstalledAppsSource> source_ = std::make_shared<FakeInstalledAppsSource>();
  std::unique_ptr<InstalledAppsCatalog> catalog_;
  std::unique_ptr<ScheduleStore> schedules_;
  std::unique_ptr<SessionStore> store_;
  std::unique_ptr<PresetsTabModel> list_;
  std::unique_ptr<KelvoAddAppsModel> picker_;
  std::unique_ptr<KelvoAddWebsiteModel> website_;
  std::unique_ptr<LoopbackHttpServer> sites_;
  std::unique_ptr<WebsiteIconStore> icons_;
  std::unique_ptr<WebsiteFaviconImageCache> favicons_;
  std::unique_ptr<QQuickView> view_;
  // Held by value and declared before history_, which keeps using it, so it outlives the store
  // even when the whole object is destroyed.
  IdleHistoryIndex historyIndex_;
  std::unique_ptr<BrowserHistorySuggestionStore> history_;
  FakeFolderChooser chooser_;
  // Stands in for the user's home folder in the connection sheet, so the sheet looks at an empty
  // temporary folder and not at the profiles of whoever runs the tests.
  QTemporaryDir home_;

  // Needs load() to have run first, since there is no view before it.
  QQuickItem* root() { return view_->rootObject(); }
  // Walks depth first and adds a parent before its children, so the matches come in the order of
  // the item tree. Tests rely on that order when they take the first, the last or a numbered
  // match. isVisible() is the effective visibility in Qt Quick: an item inside a hidden parent is
  // left out too.
  static void collect(QQuickItem* under, const QString& name, QList<QQuickItem*>& found) {
    for (QQuickItem* child : under->childItems()) {
      if (child->objectName() == name && child->isVisible()) found << child;
      collect(child, name, found);
    }
  }
  // The list is a snapshot of this moment. Rows can be made or destroyed by the next event, so
  // tests call this again after a change and do not keep the result.
  QList<QQuickItem*> all(const QString& name) {
    QList<QQuickItem*> found;
    collect(root(), name, found);
    return found;
  }
  // Looks at the installed-app rows that exist right now and matches the name exactly, so "Map
  // Maker" is not found by "Map". A null result lets QTRY_VERIFY keep asking until the row has
  // been made.
  QQuickItem* appRow(const QString& name) {
    for (QQuickItem* row : all(QStringLiteral("appRow")))
      if (row->property("app").toMap().value("name").toString() == name) return row;
    return nullptr;
  }
  // Null means that no visible item has the name. The tests use that both ways: to wait for a
  // dialog to appear and to wait for it to be gone.
  QQuickItem* item(const QString& name) {
    const QList<QQuickItem*> found = all(name);
    return found.isEmpty() ? nullptr : found.first();
  }
  // A render lays out what changed since the last frame, as the screen would before a user clicks.
  void click(QQuickItem* target) {
    // A failed QVERIFY leaves this helper only and marks the test as failed. The test function
    // itself runs on, so a later check may fail as a result of this one.
    QVERIFY(target);
    view_->grabWindow();
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, at);
  }
  void clickNamed(const QString& name) {
    QQuickItem* target = item(name);
    // The name goes into the failure text, because the null check in click() could not say which
    // item was not found.
    QVERIFY2(target, qPrintable(name));
    click(target);
  }
  QImage grab(const QString& name) {
    return ScreenGrabs::grab(*view_, name);
  }
  // The day sets createdAt within one month. Tests store their presets with rising days and expect
  // the rows in that same order, so a new preset in a test should keep to it.
  FocusSessionPreset stored(const QString& name, int day, QStringList apps, QStringList names, QStringList domains) {
    FocusSessionPreset p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.blockedAppBundleIDs = apps;
    p.blockedAppNames = names;
    p.blockedDomains = domains;
    p.createdAt = QDateTime(QDate(2026, 2, day), QTime(9, 0), Qt::UTC);
    // QCOMPARE returns without a value when it fails, which does not compile in a function that
    // returns a preset. The lambda called on the spot gives it a void function to return from.
    [&] { QCOMPARE(store_->createSessionResult(p), SessionStore::MutationResult::success); }();
    return p;
  }
  // Builds the window over the models made by init(). Presets and a selection can be set before
  // this call, to be there when the page appears, or after it, to watch the page take the change.
  void load() {
    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    // The initial properties have to be set before setSource(), because that call creates the root
    // object and binds them as it does so.
    view_->setInitialProperties({{"list", QVariant::fromValue(list_.get())},
                                 {"picker", QVariant::fromValue(picker_.get())},
                                 {"website", QVariant::fromValue(website_.get())}});
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    view_->setSource(QUrl(QStringLiteral("qrc:/kelvo/tests/PresetLibraryGallery.qml")));
    // A qrc source loads synchronously, so the status is already final here and the QML errors can
    // go straight into the failure text.
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    view_->requestActivate();  // the dialogs' keyboard layers only listen in the active window
    QVERIFY(WindowWait::active(view_.get()));
  }
  // Sends one key click per character through Latin-1. A character outside that range would become
  // a null character, so the typed texts must stay within it. The keys go to whatever item has the
  // focus, so a field must hold it first.
  void type(const QString& text) {
    for (QChar c : text) QTest::keyClick(view_.get(), c.toLatin1());
  }
  // The overlay presents on the next turn of the program's clock.
  void presentDialog(const QString& card) {
    // The clock is a fake one, so the queued presentation has to be run by hand before the card
    // can be waited for.
    platform().clock->runPending();
    QTRY_VERIFY(item(card));
    passAnEntrance();
  }
  // Animation time well past a dialog card's entrance (its backdrop, and the
  // card's rise, grow and fade). Not finish(): the app chooser's busy
  // indicator turns for as long as its catalogue loads.
  static void passAnEntrance() {
    AnimationClock clock;
    clock.advance(600);
  }

  // The controls a keyboard user sees marked: a shown focus ring's control, a
  // chooser row with its focused border, a suggestion row with its ring, a
  // collected domain's remove button with its border.
  QList<QQuickItem*> markedControls() {
    QList<QQuickItem*> marked;
    // Starts at the window's content item and not at the page's root, so a ring drawn outside the
    // page, in an overlay for instance, is counted as well.
    QList<QQuickItem*> pending{view_->contentItem()};
    while (!pending.isEmpty()) {
      QQuickItem* at = pending.takeFirst();
      pending += at->childItems();
      if (!at->isVisible()) continue;
      const QString name = at->objectName();
      // The engine adds a generated suffix to the class name of a QML type, so the name can only
      // be compared by its beginning.
      const bool ring = QLatin1String(at->metaObject()->className()).startsWith(QLatin1String("KelvoFocusRing")) &&
                        at->property("shown").toBool();
      // The ring is a child of the control it surrounds, so its parent is the control to report.
      if (ring) marked << at->parentItem();
      else if ((name == QLatin1String("appRow") || name == QLatin1String("systemAppRow")) &&
               at->property("isKeyboardFocused").toBool())
        marked << at;
      else if (name == QLatin1String("suggestionRow") && at->property("hasKeys").toBool()) marked << at;
      else if (name == QLatin1String("removeCollectedDomain") &&
               at->property("border").value<QObject*>()->property("width").toReal() > 0)
        marked << at;
    }
    return marked;
  }
  // Exactly one control is marked, and Qt's keyboard focus is in it (a text
  // field, which shows its caret, may go without one).
  bool focusIsOnTheMark() {
    const QList<QQuickItem*> marked = markedControls();
    QQuickItem* focused = view_->activeFocusItem();
    if (focused && focused->inherits("QQuickTextInput") && marked.isEmpty()) return true;
    // No mark fails here and so do two: a ring left behind on the last control makes the size 2.
    // The focus may sit on the marked control or on an item within it, as the inner item often
    // takes the keys.
    return marked.size() == 1 && focused && (marked.first() == focused || marked.first()->isAncestorOf(focused));
  }

 private slots:
  // The order follows what each object is given: the platform first, then the catalogue and the
  // stores built on it, then the models built on those. They take references, so whatever is made
  // earlier must also live longer, and cleanup() goes by that.
  void init() {
    platformOwner_ = std::make_unique<TestSupport::FakePlatform>();
    // Six installed apps and two system ones. The names serve the search for "ma", which finds
    // Mail and Map Maker among the first and Maps among the second. Chat and Notes have no icon
    // name, so rows without an icon are covered as well.
    source_->list = {entry("org.example.Browser.desktop", "Browser", "web-browser"),
                     entry("org.example.Chat.desktop", "Chat", ""),
                     entry("org.example.Mail.desktop", "Mail", "mail"),
                     entry("org.example.Maps.desktop", "Map Maker", "maps"),
                     entry("org.example.Music.desktop", "Music", "music"),
                     entry("org.example.Notes.desktop", "Notes", ""),
                     entry("org.gnome.Calculator.desktop", "Calculator", "calc", true),
                     entry("org.gnome.Maps.desktop", "Maps", "maps", true)};
    for (const auto& e : source_->list) source_->iconNamesByPath.insert(e.path, e.iconName);
    // The last argument is what runs the catalogue's background jobs. This one runs each job at
    // once on the calling thread, so a refresh needs no waiting for another thread.
    catalog_ = std::make_unique<InstalledAppsCatalog>(*platform().defaults, platform().center, source_,
                                                      QStringLiteral("apps"),
                                                      [](std::function<void()> job) { job(); });
    catalog_->refresh();
    // Delivers what the refresh has posted to the event queue, so that the count below is taken
    // after it has arrived.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(catalog_->apps().size(), 8);

    // Made before the website model, whose connection sheet is built on it.
    history_ = std::make_unique<BrowserHistorySuggestionStore>(historyIndex_, *platform().clock);
    schedules_ = std::make_unique<ScheduleStore>(*platform().defaults, platform().center, *platform().clock);
    store_ = std::make_unique<SessionStore>(*platform().defaults, platform().center, *platform().clock, *schedules_);
    list_ = std::make_unique<PresetsTabModel>(*store_, *platform().clock, platform().center);
    picker_ = std::make_unique<KelvoAddAppsModel>(*catalog_, *platform().clock);
    picker_->setSelectionTitle(QStringLiteral("Choose apps to block"));
    // The functions below capture this and read store_, history_ and the platform whenever the
    // model asks, not just now. The website model must therefore be gone before any of those are.
    website_ = std::make_unique<KelvoAddWebsiteModel>(
        KelvoAddWebsiteModel::Sources{[this] {
                                        // Collects the domains of every saved preset. A set is
                                        // used, so a domain that two presets share is returned
                                        // once. It is read anew at each call, so presets stored
                                        // later are included.
                                        QSet<QString> domains;
                                        for (const auto& p : store_->sessions())
                                          for (const auto& d : p.blockedDomains) domains.insert(d);
                                        return domains;
                                      },
                                      [] { return QSet<QString>{"forum.example.net"}; },
                                      [](const QString& d) -> std::optional<QString> {
                                        // Only this one domain has a browser to name as its
                                        // source. The label is also one of the texts whose size is
                                        // checked in halfSizeTexts().
                                        if (d == QLatin1String("forum.example.net")) return QStringLiteral("Chromium · Personal");
                                        return std::nullopt;
                                      },
                                      [] { return 1; },
                                      [this](QObject* parent) -> QObject* {
                                        // The sheet's model belongs to the parent passed in. Its
                                        // connect callback does nothing, so pressing through the
                                        // sheet connects no browser, and both of its folders lie
                                        // in the temporary home.
                                        return new BrowserHistoryConnectionSheetModel(
                                            *history_, chooser_, *platform().clock,
                                            [](auto, const QString&, const std::optional<QString>&, auto, auto) {},
                                            home_.path(), home_.filePath(".config"), parent);
                                      }},
        *platform().clock);
    website_->setTitle(QStringLiteral("Add website"));
    website_->setPlaceholder(QStringLiteral("e.g. example.com"));

    // Favicons come from a loopback server that has none.
    sites_ = std::make_unique<LoopbackHttpServer>();
    // Each request gets a 404, so the favicon badges ask a server on this machine and get no image
    // from it.
    sites_->route = [](const LoopbackHttpServer::Received&) { return LoopbackHttpServer::Reply::with(404, "none"); };
    icons_ = std::make_unique<WebsiteIconStore>(*platform().defaults);
    favicons_ = std::make_unique<WebsiteFaviconImageCache>(*icons_, *platform().clock);
    favicons_->setPlainLoopbackPortForTesting(sites_->port());
    // The badge items read the cache through this one static pointer, set here after the cache
    // knows the loopback port.
    WebsiteFaviconBadgeItem::setImageCache(favicons_.get());
  }
  // Runs in nearly the reverse order of init(), so that nothing is destroyed while another object
  // still refers to it. Qt Test calls it after a failed test too, at whatever point that test
  // stopped, and resetting an empty pointer does no harm.
  void cleanup() {
    // The view goes first: its QML holds plain pointers to the three models and its badges use the
    // favicon cache.
    view_.reset();
    // Cleared before the cache is destroyed, or the static pointer would be left pointing at freed
    // memory until the next init().
    WebsiteFaviconBadgeItem::setImageCache(nullptr);
    favicons_.reset();
    icons_.reset();
    sites_.reset();
    website_.reset();
    picker_.reset();
    list_.reset();
    // The session store was given a reference to the schedule store, so it goes before it.
    store_.reset();
    schedules_.reset();
    catalog_.reset();
    history_.reset();
    // Last, because the clock, the defaults and the notification centre were handed to nearly
    // everything above.
    platformOwner_.reset();
  }

  void presetListSelectsAndDeletes() {
    const FocusSessionPreset writing = stored("Writing", 1, {"org.example.Mail.desktop"}, {"Mail"}, {"news.example.org"});
    // Five names, of which the row shows three and counts the rest: 5 - 3 gives the "+2" expected
    // below. The ids are placeholders, as the row's text comes from the names.
    stored("Research", 2, {"a", "b", "c", "d", "e"}, {"Browser", "Chat", "Mail", "Music", "Notes"}, {});
    const FocusSessionPreset calls = stored("Calls", 3, {}, {}, {"video.example.com", "social.example.net"});
    // Chosen before the page loads, so the page must come up with this row already marked. Of the
    // three rows one then has the mark and the other two have a Use button.
    list_->setSelectedPresetID(writing.id);
    load();
    QTRY_COMPARE(all("presetRow").size(), 3);
    const QImage image = grab(QStringLiteral("preset-grid"));
    // A card that failed to draw would be a flat area with very few colours. More than eight shows
    // that text and controls were painted without fixing any exact pixels.
    QVERIFY(coloursIn(image, item("presetListCard")) > 8);
    QCOMPARE(all("selectedMark").size(), 1);
    QCOMPARE(all("useButton").size(), 2);
    // Index 1 is the second row, Research, by the order in which the presets were stored.
    QCOMPARE(all("appRulesSummary").at(1)->property("text").toString(), QStringLiteral("Browser, Chat, Mail +2"));

    QSignalSpy selected(list_.get(), &PresetsTabModel::presetSelected);
    // The Use buttons belong to Research and Calls, since Writing is the chosen row and has none.
    // The last one is therefore that of Calls.
    click(all("useButton").last());
    QCOMPARE(selected.size(), 1);
    QCOMPARE(list_->selectedPresetID(), std::optional(calls.id));

    // The first row is Writing, which is no longer the chosen one after the click above. Its
    // deletion must leave the choice of Calls alone.
    click(all("deleteButton").first());
    QTRY_VERIFY(item("deleteCancelButton"));
    // The alert is brought fully to rest before its button is clicked. A click worked out from a
    // card still rising or growing could land beside the button.
    platform().clock->runPending();
    passAnEntrance();
    grab(QStringLiteral("preset-delete-alert"));
    clickNamed("deleteConfirmButton");
    // The store has dropped the preset by the time the click returns, while the row's removal from
    // the page is waited for below.
    QVERIFY(!store_->getSession(writing.id));
    QTRY_COMPARE(all("presetRow").size(), 2);
    QCOMPARE(list_->selectedPresetID(), std::optional(calls.id));  // another preset was deleted
  }

  void appChooserSearchesAndApplies() {
    load();
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    // Six and not eight: the two system apps have a tab of their own and are not counted here.
    QCOMPARE(all("appRow").size(), 6);
    QCOMPARE(picker_->focusedTarget(), QStringLiteral("search"));
    type("ma");
    QCOMPARE(picker_->query(), QStringLiteral("ma"));
    QTRY_COMPARE(all("appRow").size(), 2);  // Mail, Map Maker
    QVERIFY(item("systemAppsHintLink"));  // Maps is a system app
    // Down leaves the search field for the first result. From then on Space picks the row and is
    // not typed into the query.
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QCOMPARE(picker_->focusedTarget(), QStringLiteral("row:org.example.Mail.desktop"));
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QCOMPARE(picker_->selectionSummary(), QStringLiteral("1 app selected"));
    QTRY_VERIFY(appRow("Map Maker"));
    click(appRow("Map Maker"));
    const QImage image = grab(QStringLiteral("app-chooser-search"));
    QVERIFY(coloursIn(image, item("appsDialogCard")) > 8);
    QCOMPARE(picker_->selectionSummary(), QStringLiteral("2 apps selected"));

    clickNamed("systemAppsHintLink");
    // The query stays in force on the other tab, so of Calculator and Maps only Maps is listed.
    QTRY_COMPARE(all("systemAppRow").size(), 1);
    grab(QStringLiteral("app-chooser-system"));
    click(item("systemAppSwitch"));
    // On this tab the summary counts the system apps turned off. The two apps picked before are
    // still selected, as the applied result shows.
    QCOMPARE(picker_->selectionSummary(), QStringLiteral("1 system app turned off"));

    QObject* form = root()->findChild<QObject*>("galleryForm");
    clickNamed("appsApplyButton");
    // The form is read after the dialog has gone, since Apply is what hands the selection over.
    QTRY_VERIFY(!item("appsDialogCard"));
    const QVariantList apps = form->property("blockedApps").toList();
    QCOMPARE(apps.size(), 2);
    QCOMPARE(apps[0].toMap().value("appName").toString(), QStringLiteral("Mail"));
    QCOMPARE(apps[1].toMap().value("appName").toString(), QStringLiteral("Map Maker"));
    // Holds the system apps turned off and not those allowed, so Calculator does not appear.
    QCOMPARE(form->property("excludedSystemAppBundleIDs").toStringList(), QStringList{"org.gnome.Maps.desktop"});
    // The page counts how often the focus was given back to it. One means that closing the dialog
    // did so exactly once.
    QTRY_COMPARE(root()->property("restoredFocus").toInt(), 1);
  }

  // The chooser's icon tiles are cut to their rounded rectangle: a tile's
  // corners show the row beneath, its middle the icon.
  void appIconTilesHaveRoundedCorners() {
    load();
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    // Browser has an icon name in the fake source. Chat would not do here, as its name is empty.
    QQuickItem* row = appRow(QStringLiteral("Browser"));
    QVERIFY(row);
    QQuickItem* icon = nullptr;
    // Searches breadth first below the row and by C++ class, taking the first image that really
    // has an icon.
    QList<QQuickItem*> pending{row};
    while (!pending.isEmpty() && !icon) {
      QQuickItem* at = pending.takeFirst();
      pending += at->childItems();
      if (at->inherits("KelvoInstalledAppIconImage") && at->property("hasIcon").toBool()) icon = at;
    }
    QVERIFY(icon);
    QCOMPARE(icon->width(), 30.0);
    const QImage image = grab(QStringLiteral("app-chooser-icon-tiles"));
    const auto pixel = [&](QPointF local) {
      // Scene positions are in points and the grab is in device pixels, so the position is
      // multiplied by the ratio. At a ratio of 2 the scene point (10, 20) is read at pixel (20,
      // 40).
      return image.pixelColor((icon->mapToScene(local) * image.devicePixelRatio()).toPoint());
    };
    // Three points left of the tile and halfway down its 30 points, which is the row's own
    // background.
    const QColor beneath = pixel(QPointF(-3, 15));
    QVERIFY(pixel(QPointF(15, 15)) != beneath);
    // Half a point inside each corner of the 30-point square, hence 0.5 and 29.5. A tile with
    // square corners would show the icon's colour at these points.
    for (const QPointF corner : {QPointF(0.5, 0.5), QPointF(29.5, 0.5), QPointF(0.5, 29.5), QPointF(29.5, 29.5)})
      QCOMPARE(pixel(corner), beneath);
    // The middle of the top edge has to match the centre. This tells a tile with cut corners from
    // one that was merely drawn smaller, whose edge would show the background as well.
    QCOMPARE(pixel(QPointF(15, 0.5)), pixel(QPointF(15, 15)));  // the straight edges are the icon's
  }

  // A tab takes clicks inside its rounded rectangle only.
  void appChooserTabsTakeClicksInsideTheirRoundedShape() {
    load();
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    QCOMPARE(picker_->selectedTab(), QStringLiteral("apps"));
    QQuickItem* tab = item(QStringLiteral("tab-systemApps"));
    QVERIFY(tab);
    const qreal w = tab->width(), h = tab->height();
    // One point inside each corner of the tab's bounding box, where a plain rectangular mouse area
    // would still react. The tab is compared after each click, so the failure comes at the corner
    // that caused it.
    for (const QPointF corner : {QPointF(1, 1), QPointF(w - 1, 1), QPointF(1, h - 1), QPointF(w - 1, h - 1)}) {
      QTest::mouseClick(view_.get(), Qt::LeftButton, {}, tab->mapToScene(corner).toPoint());
      QCOMPARE(picker_->selectedTab(), QStringLiteral("apps"));
    }
    // Six points from the left edge at half height lies within the rounded shape. It shows that
    // the shape takes clicks close to its end and not just around the title.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, tab->mapToScene(QPointF(6, h / 2)).toPoint());
    QCOMPARE(picker_->selectedTab(), QStringLiteral("systemApps"));
  }

  void appChooserFromTheKeyboard() {
    load();
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    // Qt reports Shift with Tab as the Backtab key, so this is one step back from the search
    // field, to the tab before it.
    QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(picker_->focusedTarget(), QStringLiteral("systemAppsTab"));
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QCOMPARE(picker_->selectedTab(), QStringLiteral("systemApps"));
    for (int i = 0; i < 4; ++i) QTest::keyClick(view_.get(), Qt::Key_Tab);  // search, two rows, Cancel
    QCOMPARE(picker_->focusedTarget(), QStringLiteral("cancel"));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QTRY_VERIFY(!item("appsDialogCard"));
    // The page keeps the name of the open dialog in this property. Empty means that the page, too,
    // regards the dialog as closed.
    QCOMPARE(root()->property("dialog").toString(), QString());
  }

  // The highlighted suggestion has the accent border while the keys are on
  // it; once Tab takes the keys round the dialog and back to the field no
  // row stays marked, and Return in the empty field adds nothing.
  void theHighlightGoesWithTheKeys() {
    load();
    clickNamed("addWebsiteButton");
    presentDialog("websiteDialogCard");
    QTRY_COMPARE(website_->focusedTarget(), QStringLiteral("input"));
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QVERIFY2(website_->focusedTarget().startsWith(QLatin1String("suggestion:")), qPrintable(website_->focusedTarget()));
    // Looks the rows up at each call, because the highlight and the rows themselves may change
    // with every key.
    const auto highlightedRows = [this] {
      QList<QQuickItem*> highlighted;
      for (QQuickItem* row : all(QStringLiteral("suggestionRow")))
        if (row->property("isHighlighted").toBool()) highlighted << row;
      return highlighted;
    };
    QCOMPARE(highlightedRows().size(), 1);
    QQuickItem* row = highlightedRows().first();
    // A row to compare with: enabled, not highlighted and not selected, so its border is the
    // ordinary one.
    QQuickItem* resting = nullptr;
    for (QQuickItem* other : all(QStringLiteral("suggestionRow")))
      if (other != row && other->isEnabled() && !other->property("isSelected").toBool()) resting = other;
    QVERIFY(resting);
    // The accent at 0.48 over the white list.
    const QColor accent = row->property("accent").value<QColor>();
    const auto border = [](QQuickItem* at) {
      return at->property("border").value<QObject*>()->property("color").value<QColor>();
    };
    // Blends each channel over white as 1 - 0.48 * (1 - c). A channel at 0 becomes 0.52, which is
    // about 133 of 255, and a channel at 1 stays 1.
    const QColor expected = QColor::fromRgbF(1 - 0.48 * (1 - accent.redF()), 1 - 0.48 * (1 - accent.greenF()),
                                             1 - 0.48 * (1 - accent.blueF()));
    const QColor drawn = border(row);
    // One step of 255 is allowed for rounding. The alpha must be full, so the row has to use the
    // ready blended colour and not a translucent accent.
    QVERIFY2(qAbs(drawn.red() - expected.red()) <= 1 && qAbs(drawn.green() - expected.green()) <= 1 &&
                 qAbs(drawn.blue() - expected.blue()) <= 1 && drawn.alpha() == 255,
             qPrintable(drawn.name(QColor::HexArgb) + " for " + expected.name(QColor::HexArgb)));
    QVERIFY(border(resting) != drawn);
    // Goes round until the field has the keys again. The limit of 30 makes a focus that is never
    // returned fail at the comparison below, where an open loop would hang.
    for (int i = 0; i < 30 && website_->focusedTarget() != QLatin1String("input"); ++i)
      QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(website_->focusedTarget(), QStringLiteral("input"));
    QCOMPARE(highlightedRows().size(), 0);
    // With the field empty and no row highlighted there is nothing for Return to take. A highlight
    // that was still held in the model would be added here.
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(website_->selectedDomains(), QStringList());
  }

  // Tab round each dialog: at every stop the control its focus names has
  // Qt's keyboard focus and the only ring; Space then presses that control.
  void dialogFocusIsWhereTheRingIs_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("app chooser") << QStringLiteral("apps");
    QTest::newRow("website dialog") << QStringLiteral("website");
  }
  void dialogFocusIsWhereTheRingIs() {
    QFETCH(QString, dialog);
    const bool apps = dialog == QLatin1String("apps");
    load();
    clickNamed(apps ? "addAppButton" : "addWebsiteButton");
    presentDialog(apps ? "appsDialogCard" : "websiteDialogCard");
    // Both models name the control that has the keys, so one test body serves both dialogs.
    const auto target = [&] { return apps ? picker_->focusedTarget() : website_->focusedTarget(); };
    QTRY_COMPARE(target(), apps ? QStringLiteral("search") : QStringLiteral("input"));
    // Waited for and not checked once, because Qt's focus and the drawn ring may follow the
    // model's target an event or so later.
    QTRY_VERIFY2(focusIsOnTheMark(), qPrintable(target()));
    QStringList seen;
    for (int i = 0; i < 14; ++i) {
      QTest::keyClick(view_.get(), Qt::Key_Tab);
      QTRY_VERIFY2(focusIsOnTheMark(), qPrintable(target()));
      seen << target();
    }
    // Fourteen steps must have passed at least two rows or suggestions. Otherwise the loop could
    // succeed by moving among the buttons alone and the list would go untested.
    QVERIFY2(seen.filter(QStringLiteral("row:")).size() >= 2 || seen.filter(QStringLiteral("suggestion:")).size() >= 2,
             qPrintable(seen.join(' ')));

    // Space on a row (or a suggestion) that has the keys picks it.
    while (!target().startsWith(apps ? QLatin1String("row:") : QLatin1String("suggestion:")))
      QTest::keyClick(view_.get(), Qt::Key_Tab);
    QTest::keyClick(view_.get(), Qt::Key_Space);
    if (apps) QCOMPARE(picker_->selectedBundleIDs().size(), 1);
    else QCOMPARE(website_->selectedDomains().size(), 1);
    // ...and on Cancel closes the dialog, as a click does.
    for (int i = 0; i < 20 && target() != QLatin1String("cancel"); ++i) QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(target(), QStringLiteral("cancel"));
    QTest::keyClick(view_.get(), Qt::Key_Space);
    platform().clock->advance(1);
    QTRY_VERIFY(!item(apps ? "appsDialogCard" : "websiteDialogCard"));
  }

  // Each chooser row is one element for a screen reader: nothing inside it
  // (the app's name, its icon, the mark) is met again as an element of its
  // own; it says its state once, and the state follows a screen reader's
  // press or toggle.
  void chooserRowIsOneElementWithItsState_data() {
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("selects");  // chosen (selected) or not, else allowed or refocus only
    QTest::newRow("app") << "apps" << "appRow" << "Mail" << QAccessibleActionInterface::pressAction() << "not selected"
                         << "selected" << true;
    // A system app's row is pressed in the same way, but its words are "allowed" and "refocus
    // only" and it must not report itself as selected.
    QTest::newRow("system app") << "systemApps" << "systemAppRow" << "Maps" << QAccessibleActionInterface::pressAction()
                                << "allowed" << "refocus only" << false;
  }
  void chooserRowIsOneElementWithItsState() {
    QFETCH(QString, tab);
    QFETCH(QString, kind);
    QFETCH(QString, app);
    QFETCH(QString, action);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, selects);
    load();
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    picker_->selectTab(tab);
    // Finds the row anew each time, as the press below may cause the list to make its rows again
    // and leave an earlier pointer dangling.
    const auto row = [&]() -> QQuickItem* {
      for (QQuickItem* r : all(kind))
        if (r->property("app").toMap().value("name").toString() == app) return r;
      return nullptr;
    };
    QTRY_VERIFY(row());
    view_->grabWindow();
    ScreenReaderTexts::exposeAsWithAScreenReader(row());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row());
    QVERIFY(element);
    QStringList inside;
    // A std::function, because the lambda has to call itself by name to go down through the
    // levels.
    const std::function<void(QAccessibleInterface*)> collectInside = [&](QAccessibleInterface* node) {
      for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i)) {
          // The role and name of each element found inside go into the list, so a failure says
          // which inner item is exposed.
          inside << QStringLiteral("%1 \"%2\"").arg(int(child->role())).arg(child->text(QAccessible::Name));
          collectInside(child);
        }
    };
    collectInside(element);
    // With anything in this list a screen reader would meet the row and then its parts, and read
    // the app's name twice.
    QVERIFY2(inside.isEmpty(), qPrintable(inside.join(QStringLiteral(", "))));
    QVERIFY2(element->text(QAccessible::Name).startsWith(app + QStringLiteral(", ")),
             qPrintable(element->text(QAccessible::Name)));
    // A row says its state once, in its name; its description is the hint
    // alone, and no checked state says it again.
    const auto says = [&](QAccessibleInterface* e, const QString& words) {
      const QString description = e->text(QAccessible::Description);
      return e->role() == QAccessible::Button && !e->state().checkable && !e->state().checked &&
             e->text(QAccessible::Name) == app + QStringLiteral(", ") + words && !description.isEmpty() &&
             !description.startsWith(words, Qt::CaseInsensitive) &&
             !description.contains(QLatin1String("refocus only"), Qt::CaseInsensitive);
    };
    const auto texts = [](QAccessibleInterface* e) {
      return e->text(QAccessible::Name) + QStringLiteral(" | ") + e->text(QAccessible::Description);
    };
    QVERIFY2(says(element, before), qPrintable(texts(element)));
    QAccessibleActionInterface* actions = element->actionInterface();
    QVERIFY(actions);
    QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(' ')));
    // Goes through the accessibility interface as a screen reader does, with no mouse or key event
    // involved.
    actions->doAction(action);
    QTRY_VERIFY(row());
    // Asked for again after the action, because the earlier element belongs to a row that may have
    // been replaced.
    element = QAccessible::queryAccessibleInterface(row());
    QTRY_VERIFY2(says(element, after), qPrintable(texts(element)));
    // The state itself: a chosen app is selected (not a checked box).
    const QAccessible::State state = element->state();
    // For an installed app the selected state has to agree with the words. For a system app it
    // must stay off, since turning one off is not a selection.
    if (selects) QVERIFY(state.selectable && state.selected);
    else QVERIFY(!state.selected);
  }

  void appChooserKeepsItsPlaceWhenARowIsClicked() {
    // Thirty more apps make the list longer than its view. The numbers are padded to two digits,
    // "Tool 00" to "Tool 29", so that their order by name is also their order by number.
    for (int i = 0; i < 30; ++i)
      source_->list << entry(QStringLiteral("org.example.Tool%1.desktop").arg(i, 2, 10, QLatin1Char('0')),
                             QStringLiteral("Tool %1").arg(i, 2, 10, QLatin1Char('0')), "");
    catalog_->refresh();
    QCoreApplication::sendPostedEvents();
    load();
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    QQuickItem* list = item(KelvoUI::visibleScrollbarIdentifier());
    QVERIFY(list);
    // The largest scroll position, where the end of the content meets the bottom of the view. It
    // must be above zero or there would be nothing to scroll.
    const qreal bottom = list->property("contentHeight").toReal() - list->height();
    QVERIFY(bottom > 0);
    list->setProperty("contentY", bottom);
    // The last row is in view only because the list was scrolled down. A click also gives a row
    // the keys, and taking the keys by keyboard moves a row to the middle, so this is where the
    // list could jump.
    click(appRow("Tool 29"));
    QCOMPARE(picker_->selectedBundleIDs(), QSet<QString>{"org.example.Tool29.desktop"});
    view_->grabWindow();
    // Compared after another render, so that a scroll started by the layout would show as well.
    QCOMPARE(list->property("contentY").toReal(), bottom);
  }

  void websiteDialogOffersSuggestions() {
    stored("Reading", 1, {}, {}, {"news.example.org"});
    load();
    clickNamed("addWebsiteButton");
    presentDialog("websiteDialogCard");
    QCOMPARE(all("suggestionRow").size(), 8);
    const QImage image = grab(QStringLiteral("website-dialog"));
    QVERIFY(coloursIn(image, item("websiteDialogCard")) > 8);

    click(all("suggestionRow").first());  // forum.example.net, from browser history
    QCOMPARE(website_->selectedDomains(), QStringList{"forum.example.net"});
    // The entry is typed with capitals and a trailing slash, and is collected as
    // "video.example.com".
    type("Video.Example.com/");
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(website_->selectedDomains(), (QStringList{"forum.example.net", "video.example.com"}));
    // Has no dot and is refused as a website. It stays in the field, which matters for the four
    // Backspaces further down.
    type("nope");
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QTRY_VERIFY(item("websiteValidationMessage"));
    grab(QStringLiteral("website-dialog-collected"));
    QCOMPARE(all("collectedDomain").size(), 2);
    // The error in the system red at 0.86; a collected domain's chip as high
    // as its 24-point remove button, padded only at its ends.
    const QColor error = item("websiteValidationMessage")->property("color").value<QColor>();
    // rgb() leaves the alpha out, so the hue is compared exactly here and the opacity on its own
    // below, with room for rounding.
    QCOMPARE(error.rgb(), QColor(0xFF, 0x3B, 0x30).rgb());
    QVERIFY2(qAbs(error.alphaF() - 0.86) < 0.005, qPrintable(QString::number(error.alphaF())));
    for (QQuickItem* chip : all("collectedDomain")) QCOMPARE(chip->height(), 24.0);
    QTest::keyClick(view_.get(), Qt::Key_Escape);  // hides the suggestions
    QTRY_COMPARE(all("suggestionRow").size(), 0);
    // One Backspace for each letter of "nope". With the field empty, Add has only the two
    // collected domains to hand over.
    for (int i = 0; i < 4; ++i) QTest::keyClick(view_.get(), Qt::Key_Backspace);

    QObject* form = root()->findChild<QObject*>("galleryForm");
    clickNamed("websiteAddButton");
    QTRY_VERIFY(!item("websiteDialogCard"));
    QCOMPARE(form->property("blockedDomains").toStringList(), (QStringList{"forum.example.net", "video.example.com"}));
  }

  void websiteDialogFromTheKeyboard() {
    load();
    clickNamed("addWebsiteButton");
    presentDialog("websiteDialogCard");
    QCOMPARE(website_->focusedTarget(), QStringLiteral("input"));
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QCOMPARE(website_->focusedTarget(), QStringLiteral("suggestion:forum.example.net"));
    // The second Down moves from the browser-history domain to the next suggestion, bbc.com, and
    // Space collects it.
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QCOMPARE(website_->selectedDomains(), QStringList{"bbc.com"});
    // Picking returns the keys to the field, so the next Space is a character again and no longer
    // a pick.
    QCOMPARE(website_->focusedTarget(), QStringLiteral("input"));
    QTest::keyClick(view_.get(), Qt::Key_Space);  // in the field a space is typed
    QCOMPARE(website_->draft(), QStringLiteral(" "));
    // Takes the typed space out again, so the steps that follow start from an empty field.
    QTest::keyClick(view_.get(), Qt::Key_Backspace);
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(website_->focusedTarget(), QStringLiteral("historySource"));
    QTest::keyClick(view_.get(), Qt::Key_Escape);  // hides the list
    QVERIFY(!website_->showsSuggestions());
    QVERIFY(item("websiteDialogCard"));
    QTest::keyClick(view_.get(), Qt::Key_Escape);  // closes at once
    QTRY_VERIFY(!item("websiteDialogCard"));
    QObject* form = root()->findChild<QObject*>("galleryForm");
    // bbc.com had been collected before Escape closed the dialog. The empty list shows that
    // closing this way hands nothing to the form.
    QVERIFY(form->property("blockedDomains").toStringList().isEmpty());
  }

  // A suggestion Tab passed over stays out: Add takes only what was collected.
  void addTakesNoSuggestionTheKeysLeft() {
    load();
    clickNamed("addWebsiteButton");
    presentDialog("websiteDialogCard");
    type(QStringLiteral("example.net"));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(website_->selectedDomains(), QStringList{"example.net"});
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    // Two steps from the field: the first reaches the history source, the second the first
    // suggestion.
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QVERIFY(website_->focusedTarget().startsWith(QStringLiteral("suggestion:")));
    // Three steps back from the suggestion: the history source, the field, and then round the
    // start to the Add button, the last stop of the dialog.
    for (int i = 0; i < 3; ++i) QTest::keyClick(view_.get(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(website_->focusedTarget(), QStringLiteral("add"));
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QTRY_VERIFY(!item("websiteDialogCard"));
    QObject* form = root()->findChild<QObject*>("galleryForm");
    QCOMPARE(form->property("blockedDomains").toStringList(), QStringList{"example.net"});
  }

  // With a screen reader: Space on "Connect browser history…" opens the sheet
  // with its Browser list closed (the key's release comes to the picker that
  // takes the keys); the list opened by Space and closed by Escape, Done takes
  // the sheet away whole.
  void connectionSheetFromTheKeysWithAScreenReader() {
    // Declared before load(), so that the events of the page being built are read too and not only
    // those of the sheet.
    ScreenReaderReading reading;
    load();
    clickNamed("addWebsiteButton");
    presentDialog("websiteDialogCard");
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(website_->focusedTarget(), QStringLiteral("historySource"));
    // The key is let go once the sheet has put the keys on its picker, as a hand lets go.
    QTest::keyPress(view_.get(), Qt::Key_Space);
    QVERIFY(website_->showsBrowserHistorySheet());
    platform().clock->runPending();
    // The release has to arrive while the picker holds the keys, since that is the case under
    // test. Releasing earlier would send it to the button in the dialog below.
    QTRY_VERIFY(item("browserPicker") && item("browserPicker")->hasActiveFocus());
    QTest::keyRelease(view_.get(), Qt::Key_Space);
    QQuickItem* picker = item("browserPicker");
    QObject* list = picker->property("popup").value<QObject*>();
    // Gives a list that the release would wrongly open a chance to do so. Without this turn of the
    // event loop the check could pass too early.
    QCoreApplication::processEvents();
    QVERIFY2(!list->property("visible").toBool(), "the list opened by itself");
    QTest::keyClick(view_.get(), Qt::Key_Space);
    // A popup counts as opened once its entrance is done, whereas visible is already true while it
    // is still coming in.
    QTRY_VERIFY(list->property("opened").toBool());
    // The list must open with its highlight on the current choice, so that the arrow keys start
    // from there.
    QCOMPARE(picker->property("highlightedIndex").toInt(), picker->property("currentIndex").toInt());
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QTRY_VERIFY(!list->property("visible").toBool());
    // Escape was taken by the list alone. Had it reached the sheet as well, both would be closed.
    QVERIFY(website_->showsBrowserHistorySheet());
    // One step back from the picker leads round to Done at the other end of the sheet.
    QTest::keyClick(view_.get(), Qt::Key_Tab, Qt::ShiftModifier);
    QTRY_VERIFY(item("doneButton")->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QTRY_VERIFY(!website_->showsBrowserHistorySheet());
    // The loader must have no child left. A sheet that was only hidden would still be in the tree
    // and could still be read out or take the keys.
    QTRY_VERIFY(item("connectionSheetLoader")->childItems().isEmpty());
    QVERIFY(item("websiteDialogCard"));
  }

  void connectionSheetOpensOverTheDialog() {
    load();
    clickNamed("addWebsiteButton");
    presentDialog("websiteDialogCard");
    clickNamed("historySourceButton");
    QVERIFY(website_->showsBrowserHistorySheet());
    QQuickItem* loader = item("connectionSheetLoader");
    QVERIFY(loader);
    // One child means that the sheet was created once, and it has to be visible as well as
    // present.
    QTRY_VERIFY(loader->childItems().size() == 1 && loader->childItems().first()->isVisible());
    grab(QStringLiteral("website-connection-sheet"));
    QTest::keyClick(view_.get(), Qt::Key_Escape);  // the sheet's own key: it closes, the dialog stays
    QTRY_VERIFY(!website_->showsBrowserHistorySheet());
    QTRY_VERIFY(loader->childItems().isEmpty());
    QVERIFY(item("websiteDialogCard"));  // the dialog stays
  }

  // A saved preset's delete button takes the pointer on its circle: in its
  // square's corners it neither lights nor asks, in its middle it does both.
  // The row is the chosen one, so a click beside the circle does nothing.
  void deleteButtonTakesThePointerOnItsCircleOnly() {
    const FocusSessionPreset writing = stored("Writing", 1, {"org.example.Mail.desktop"}, {"Mail"}, {});
    list_->setSelectedPresetID(writing.id);
    load();
    QTRY_COMPARE(all("presetRow").size(), 1);
    QQuickItem* button = item("deleteButton");
    QQuickItem* fill = item("deleteHoverFill");
    QVERIFY(button && fill);
    QCOMPARE(button->width(), 28.0);
    view_->grabWindow();
    AnimationClock clock;
    clock.advance(600);  // the list's entrance
    // The circle is there at all times, and its alpha is what shows the hover: 0 at rest and about
    // 0.075 when lit.
    const auto lit = [fill] { return fill->property("color").value<QColor>().alphaF(); };
    QSignalSpy asked(list_.get(), &PresetsTabModel::pendingDeleteChanged);
    QSignalSpy selected(list_.get(), &PresetsTabModel::presetSelected);
    // One point inside each corner of the 28-point square. From (1, 1) to the centre at (14, 14)
    // is about 18.4 points, beyond the circle's radius of 14.
    for (const QPointF corner : {QPointF(1, 1), QPointF(27, 1), QPointF(1, 27), QPointF(27, 27)}) {
      const QPoint at = button->mapToScene(corner).toPoint();
      QTest::mouseMove(view_.get(), at);
      // The circle's fade takes 140 ms, so after 300 ms a hover that did register would be plainly
      // visible.
      clock.advance(300);
      QCOMPARE(lit(), 0.0);
      QTest::mouseClick(view_.get(), Qt::LeftButton, {}, at);
      QCoreApplication::processEvents();
      QCOMPARE(asked.size(), 0);
      QVERIFY(!list_->isDeleteConfirmationShown());
    }
    // None of the four clicks reached the row's own selection either.
    QCOMPARE(selected.size(), 0);
    const QPoint centre = button->mapToScene(QPointF(14, 14)).toPoint();
    QTest::mouseMove(view_.get(), centre);
    clock.advance(300);
    QVERIFY(qAbs(lit() - 0.075) < 0.01);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre);
    QTRY_VERIFY(list_->isDeleteConfirmationShown());
    QTRY_VERIFY(item("deleteCancelButton"));
  }

  // Pressing a saved preset's delete button shrinks it to 0.9 over a short
  // ease-out; with reduce motion it keeps its size.
  void deleteButtonShrinksWhilePressed_data() { ReduceMotion::addRows(); }
  void deleteButtonShrinksWhilePressed() {
    QFETCH(bool, reduceMotion);
    // Held for the whole test and taken before the page loads, so the setting is in place when the
    // page's animations are set up and still there on release.
    const ReduceMotion::Held motion(reduceMotion);
    stored("Writing", 1, {"org.example.Mail.desktop"}, {"Mail"}, {});
    load();
    QTRY_COMPARE(all("presetRow").size(), 1);
    QQuickItem* button = item("deleteButton");
    QVERIFY(button);
    view_->grabWindow();
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    AnimationClock clock;
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, centre);
    // Starts with the scale right after the press, before any frame has run, so a jump at once is
    // recorded as well.
    QList<double> scales{button->scale()};
    for (int i = 0; i < 20; ++i) {
      clock.advance(AnimationClock::kFrameMs);
      scales << button->scale();
    }
    QCOMPARE(button->scale(), reduceMotion ? 1.0 : 0.9);
    // The limits keep the two ends, 1.0 and 0.9, out of the count. A value between them proves
    // that the size moved gradually, and with reduce motion there must be none.
    const bool between = std::any_of(scales.cbegin(), scales.cend(), [](double v) { return v > 0.901 && v < 0.999; });
    QCOMPARE(between, !reduceMotion);
    // Let go off the button: no deletion, and it is back to its size.
    const QPoint off = centre + QPoint(0, 40);
    // Forty points below the centre is well outside the button, so the release does not count as a
    // click.
    QTest::mouseMove(view_.get(), off);
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, off);
    clock.advance(300);
    QCOMPARE(button->scale(), 1.0);
    QVERIFY(!item("deleteCancelButton"));
  }

  // A saved preset's row tints under the pointer and as it is chosen over
  // an ease-out of 0.16 s; its delete button's circle over one of 0.14 s.
  void rowAndDeleteButtonEaseOut_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("row hover") << "hover";
    QTest::newRow("row chosen") << "select";
    QTest::newRow("delete button hover") << "delete hover";
  }
  void rowAndDeleteButtonEaseOut() {
    QFETCH(QString, change);
    stored("Writing", 1, {"org.example.Mail.desktop"}, {"Mail"}, {});
    stored("Reading", 2, {"org.example.Mail.desktop"}, {"Mail"}, {});
    load();
    QTRY_COMPARE(all("presetRow").size(), 2);
    view_->grabWindow();
    QQuickItem* row = nullptr;
    // Picks a row that is not chosen, so that each of the three changes starts from the resting
    // look.
    for (QQuickItem* candidate : all("presetRow"))
      if (!candidate->property("isSelected").toBool()) row = candidate;
    QVERIFY(row);
    QQuickItem* deleteFill = nullptr;
    QList<QQuickItem*> pending{row};
    while (!pending.isEmpty()) {
      QQuickItem* at = pending.takeFirst();
      if (at->objectName() == QLatin1String("deleteHoverFill")) deleteFill = at;
      pending << at->childItems();
    }
    QVERIFY(deleteFill);
    // Parks the pointer in the corner of the window, away from the rows, so that no hover is lit
    // before the change begins.
    QTest::mouseMove(view_.get(), QPoint(1, 1));
    AnimationClock clock;
    clock.advance(600);  // the list's entrance, whatever else turns meanwhile
    std::function<double()> value = [row] { return row->property("tint").value<QColor>().alphaF(); };
    int durationMs = 160;
    if (change == QLatin1String("hover")) {
      QTest::mouseMove(view_.get(), row->mapToScene(QPointF(60, row->height() / 2)).toPoint());
    } else if (change == QLatin1String("select")) {
      QQuickItem* use = nullptr;
      pending = {row};
      while (!pending.isEmpty() && !use) {
        QQuickItem* at = pending.takeFirst();
        if (at->property("text").toString() == QLatin1String("Use") && at->inherits("QQuickAbstractButton")) use = at;
        pending << at->childItems();
      }
      QVERIFY(use);
      // Calls the button's signal directly, without the mouse. A real click would put the pointer
      // over the row and mix the hover's tint into the selection's.
      QMetaObject::invokeMethod(use, "clicked");
      QTRY_VERIFY(row->property("isSelected").toBool());
      // From the hover's shade to the selection's: the row is left first.
      value = [row] { return row->property("tint").value<QColor>().alphaF(); };
    } else {
      QTest::mouseMove(view_.get(), deleteFill->mapToScene(QPointF(14, 14)).toPoint());
      value = [deleteFill] { return deleteFill->property("color").value<QColor>().alphaF(); };
      // The circle has its own, shorter fade than the 160 ms of the row's tint.
      durationMs = 140;
    }
    // follow() records the value while the clock is advanced, and differences() compares that path
    // with the curve and duration expected. An empty text means that they agree, otherwise it
    // becomes the failure message.
    const auto path = AnimationTiming::follow(clock, value);
    const QString timing = AnimationTiming::differences(path, durationMs, KelvoMotion::easeOut());
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
  }

  // The app chooser's own motion: a tab switch brings the new list in with
  // the tab's spring (a 0.14 s ease-out fade with reduce motion), and a row
  // that takes the keys scrolls to the middle with a 0.12 s ease-out.
  void appChooserMovesAlongItsCurves_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QEasingCurve>("curve");
    QTest::newRow("tab switch") << "tab" << false << 384 << QEasingCurve(QEasingCurve::OutCubic);
    QTest::newRow("tab switch, reduce motion") << "tab" << true << 140 << KelvoMotion::easeOut();
    QTest::newRow("row scroll") << "scroll" << false << 120 << KelvoMotion::easeOut();
  }
  void appChooserMovesAlongItsCurves() {
    QFETCH(QString, change);
    QFETCH(bool, reduceMotion);
    QFETCH(int, durationMs);
    QFETCH(QEasingCurve, curve);
    const ReduceMotion::Held motion(reduceMotion);
    // With the six installed apps this makes 36 rows, enough for the twentieth tool to lie below
    // the visible part.
    for (int i = 0; i < 30; ++i)
      source_->list << entry(QStringLiteral("org.example.Tool%1.desktop").arg(i, 2, 10, QLatin1Char('0')),
                             QStringLiteral("Tool %1").arg(i, 2, 10, QLatin1Char('0')), "");
    catalog_->refresh();
    QCoreApplication::sendPostedEvents();
    load();
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    QQuickItem* list = item(KelvoUI::visibleScrollbarIdentifier());
    QQuickItem* rows = item(QStringLiteral("appRows"));
    QVERIFY(list && rows);
    // Made before the change, so that the change starts on the test's clock and its first frames
    // are not lost.
    AnimationClock clock;
    std::function<double()> value;
    if (change == QLatin1String("tab")) {
      // Changed through the model, which leaves the pointer out of it. The rows' container is what
      // fades in, so its opacity carries the curve.
      picker_->selectTab(QStringLiteral("systemApps"));
      value = [rows] { return rows->opacity(); };
    } else {
      // The list must start at the top, or the scroll that is followed would not have its full way
      // to go.
      QCOMPARE(list->property("contentY").toReal(), 0.0);
      picker_->setFocusedTarget(QStringLiteral("row:org.example.Tool20.desktop"));
      value = [list] { return list->property("contentY").toReal(); };
    }
    const auto path = AnimationTiming::follow(clock, value);
    const QString timing = AnimationTiming::differences(path, durationMs, curve);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
  }

  // A change of tab slides the pill and turns both titles along the tab's
  // spring, or a 0.14 s ease-out with reduce motion.
  void appChooserTabsChangeAlongTheirCurve_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QEasingCurve>("curve");
    for (const char* part : {"pill", "title"}) {
      QTest::addRow("%s", part) << part << false << 384 << QEasingCurve(QEasingCurve::OutCubic);
      QTest::addRow("%s, reduce motion", part) << part << true << 140 << KelvoMotion::easeOut();
    }
  }
  void appChooserTabsChangeAlongTheirCurve() {
    QFETCH(QString, part);
    QFETCH(bool, reduceMotion);
    QFETCH(int, durationMs);
    QFETCH(QEasingCurve, curve);
    const ReduceMotion::Held motion(reduceMotion);
    load();
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    QQuickItem* pill = item(QStringLiteral("tabSelectionPill"));
    QQuickItem* systemTab = item(QStringLiteral("tab-systemApps"));
    QVERIFY(pill && systemTab);
    QQuickItem* title = nullptr;
    // Looks at the direct children of this tab only, because the other tab has a title with the
    // same name.
    for (QQuickItem* child : systemTab->childItems())
      if (child->objectName() == QLatin1String("tabTitle")) title = child;
    QVERIFY(title);
    AnimationClock clock;
    picker_->selectTab(QStringLiteral("systemApps"));
    // A single number stands for each part: the pill's position, or the red channel of the title's
    // colour. Both lambdas are wrapped in std::function because the two branches of the
    // conditional need one common type.
    const std::function<double()> value =
        part == QLatin1String("pill") ? std::function<double()>([pill] { return pill->x(); })
                                      : std::function<double()>([title] { return title->property("color").value<QColor>().redF(); });
    const auto path = AnimationTiming::follow(clock, value);
    const QString timing = AnimationTiming::differences(path, durationMs, curve);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
  }

  // A new saved preset's row comes in with the list's spring (an ease-out
  // cubic of 1.2 times 0.24 s), or a 0.12 s ease-out fade with reduce motion.
  void savedPresetRowComesInAlongItsCurve_data() { ReduceMotion::addRows(); }
  void savedPresetRowComesInAlongItsCurve() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    stored("Writing", 1, {"org.example.Mail.desktop"}, {"Mail"}, {});
    load();
    QTRY_COMPARE(all("presetRow").size(), 1);
    // Remembered so that the new row can be told from the old one by its pointer, whatever its
    // place in the list.
    QQuickItem* first = all("presetRow").first();
    AnimationClock clock;
    clock.advance(600);  // the list's entrance
    // Stored while the page is up, so the row comes through the store's change notification and
    // not with the first load.
    stored("Reading", 2, {"org.example.Mail.desktop"}, {"Mail"}, {});
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE(all("presetRow").size(), 2);
    QQuickItem* added = nullptr;
    for (QQuickItem* row : all("presetRow"))
      if (row != first) added = row;
    QVERIFY(added && added->parentItem());
    // The entrance fades the delegate that wraps the row. The row's own opacity would stay the
    // same throughout.
    QQuickItem* delegate = added->parentItem();
    view_->grabWindow();  // lays the list out: the row's entry starts
    // Not const, because leading samples may be dropped. A path of 1, 0, 0.1 begins with a fall of
    // more than 0.5, so its first sample goes and the fade is measured from 0.
    QList<double> path = AnimationTiming::follow(clock, [delegate] { return delegate->opacity(); });
    // Made shown, then set clear as its entry starts: the fade starts there.
    while (path.size() > 1 && path[0] > path[1] + 0.5) path.removeFirst();
    const QString timing = reduceMotion ? AnimationTiming::differences(path, 120, KelvoMotion::easeOut())
                                        : AnimationTiming::differences(path, 288, QEasingCurve(QEasingCurve::OutCubic));
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
  }

  // With reduce motion a system app's switch knob jumps to its new end.
  void systemAppSwitchKnobJumpsWithReduceMotion() {
    const ReduceMotion::Held motion(true);
    load();
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    picker_->selectTab(QStringLiteral("systemApps"));
    QTRY_COMPARE(all("systemAppRow").size(), 2);
    passAnEntrance();
    QCOMPARE(item("systemAppSwitchKnob")->x(), 18.0);  // allowed: at the right end
    view_->grabWindow();
    AnimationClock clock;
    // A point within the switch itself, so the click goes to the switch and not to the rest of the
    // row.
    const QPoint at = item("systemAppSwitch")->mapToScene(QPointF(19, 11)).toPoint();
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, at);
    QCOMPARE(picker_->selectionSummary(), QStringLiteral("1 system app turned off"));
    QQuickItem* knob = item("systemAppSwitchKnob");
    QVERIFY(knob);
    // The knob is at its other end, 2 instead of 18, before any animation frame has run.
    QCOMPARE(knob->x(), 2.0);
    clock.advance(AnimationClock::kFrameMs);
    // One frame later it is still there, so no slide began after the jump.
    QCOMPARE(knob->x(), 2.0);
  }

  // The half sizes of the saved-preset rows, the app chooser, the website
  // dialog and its suggestion rows, in the screen's pixels.
  void halfSizeTexts_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("text");  // a shown text, or a control's name
    QTest::addColumn<double>("pixels");
    QTest::newRow("preset summary") << "presets" << "1 app" << 13.5;
    QTest::newRow("preset system apps") << "presets" << "All system apps allowed" << 12.5;
    QTest::newRow("preset Selected") << "presets" << "Selected" << 13.5;
    QTest::newRow("preset Use") << "presets" << "Use" << 13.5;
    QTest::newRow("chooser tab") << "chooser" << "Installed Apps" << 14.5;
    QTest::newRow("chooser app name") << "chooser" << "Mail" << 14.5;
    QTest::newRow("chooser summary") << "chooser" << "Choose apps to add" << 12.5;
    QTest::newRow("chooser system app name") << "system apps" << "Calculator" << 14.5;
    QTest::newRow("website history source") << "website" << "Browser history · 1 connected" << 12.5;
    QTest::newRow("website caption") << "website" << "SUGGESTIONS" << 11.5;
    QTest::newRow("website error") << "website error" << "websiteValidationMessage" << 12.5;
    QTest::newRow("suggestion domain") << "website" << "bbc.com" << 13.5;
    QTest::newRow("suggestion source") << "website" << "Chromium · Personal" << 11.5;
  }
  void halfSizeTexts() {
    QFETCH(QString, place);
    QFETCH(QString, text);
    QFETCH(double, pixels);
    if (place == "presets") {
      const FocusSessionPreset writing = stored("Writing", 1, {"org.example.Mail.desktop"}, {"Mail"}, {});
      // The second preset is left unchosen and so shows "Use", while the first shows "Selected".
      // The table needs both texts.
      stored("Calls", 2, {"org.example.Chat.desktop"}, {"Chat"}, {});
      list_->setSelectedPresetID(writing.id);
    }
    load();
    if (place == "presets") {
      QTRY_COMPARE(all("presetRow").size(), 2);
    } else if (place == "chooser" || place == "system apps") {
      clickNamed("addAppButton");
      presentDialog("appsDialogCard");
      if (place == "system apps") picker_->selectTab(QStringLiteral("systemApps"));
    } else {
      clickNamed("addWebsiteButton");
      presentDialog("websiteDialogCard");
      if (place == "website error") {
        // An entry that is refused, which is what brings the error text up.
        type("nope");
        QTest::keyClick(view_.get(), Qt::Key_Return);
      }
    }
    QQuickItem* shown = nullptr;
    // Looks for a shown text first and for an objectName second, as the error is listed by its
    // name and not by its wording. The assignment inside the condition leaves the item found in
    // shown for the comparison.
    QTRY_VERIFY((shown = TextSizes::textItem(root(), text)) || (shown = item(text)));
    QCOMPARE(TextSizes::pixels(shown), pixels);
  }

  void buildAPresetAndStartIt() {
    load();
    // The home screen's part: keep the saved preset, start the chosen one.
    connect(root(), SIGNAL(saveRequested(QString)), this, SLOT(savePreset(QString)));
    // A session engine with fakes of its own. It does not share store_, so the preset and its name
    // are handed to it by hand below.
    Fixture engine;
    engine.permissions->trusted = true;
    QSignalSpy selected(list_.get(), &PresetsTabModel::presetSelected);

    // The click gives the name field the focus, without which the typed keys would go elsewhere.
    click(item("presetNameField"));
    type("Deep work");
    clickNamed("addAppButton");
    presentDialog("appsDialogCard");
    click(appRow("Browser"));
    clickNamed("appsApplyButton");
    QTRY_VERIFY(!item("appsDialogCard"));
    clickNamed("addWebsiteButton");
    presentDialog("websiteDialogCard");
    type("news.example.org");
    QTest::keyClick(view_.get(), Qt::Key_Return, Qt::ControlModifier);  // collects the entry and confirms
    QTRY_VERIFY(!item("websiteDialogCard"));
    grab(QStringLiteral("preset-built"));
    clickNamed("saveButton");

    // Compared without waiting: the page's signal calls savePreset() directly, so the preset is in
    // the store when the click returns. The row that shows it is waited for.
    QCOMPARE(store_->sessions().size(), 1);
    QTRY_COMPARE(all("presetRow").size(), 1);
    click(item("useButton"));
    QCOMPARE(selected.size(), 1);
    // The signal carries the id of the chosen preset. The preset is read back from the store by
    // it, so what starts is what was saved and not the form's contents.
    const auto preset = store_->getSession(QUuid::fromString(selected.first().at(0).toString()));
    QVERIFY(preset);
    QCOMPARE(preset->blockedAppBundleIDs, QStringList{"org.example.Browser.desktop"});
    QCOMPARE(preset->blockedDomains, QStringList{"news.example.org"});
    engine.presets->names.insert(preset->id, preset->name);
    QVERIFY(engine.manager->startSessionFromPreset(*preset, 1500, false, Origin::manual()));
    QCOMPARE(engine.manager->currentState(), FocusSessionManager::State::active);
    // The website typed in the dialog has come through form, store and list to the blocker the
    // session started.
    QCOMPARE(engine.web->started, QSet<QString>{"news.example.org"});
    grab(QStringLiteral("preset-started"));
  }

 public slots:
  // A public slot, because Qt Test would run a private one as a test of its own. It is connected
  // by name, so its signature must go on matching the string in buildAPresetAndStartIt().
  void savePreset(const QString& name) {
    QObject* form = root()->findChild<QObject*>("galleryForm");
    FocusSessionPreset p;
    p.id = QUuid::createUuid();
    p.name = name;
    // The ids and names go into two lists that belong together by index, so both must be appended
    // in the same pass.
    for (const QVariant& app : form->property("blockedApps").toList()) {
      p.blockedAppBundleIDs << app.toMap().value("bundleID").toString();
      p.blockedAppNames << app.toMap().value("appName").toString();
    }
    p.blockedDomains = form->property("blockedDomains").toStringList();
    p.excludedSystemAppBundleIDs = form->property("excludedSystemAppBundleIDs").toStringList();
    // Taken from the fake clock, so the date does not depend on when the test runs.
    p.createdAt = platform().clock->now();
    store_->createSessionResult(p);
  }
};

// Provides main() and runs the private slots in the order they are declared. The moc include below
// is needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PresetLibraryViewTest)
#include "tst_presetlibraryview.moc"
