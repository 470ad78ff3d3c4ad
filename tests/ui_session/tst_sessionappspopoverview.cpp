// Opens the apps pop-over over a running session and works it as a user
// would: the list, the picker with a search typed, an add with the keyboard,
// an add with the pointer, Escape twice. KELVO_GRAB_DIR=<folder> keeps the grabs.
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/DesktopAppearance.h"
#include "platform/fake/FakeInstalledAppsSource.h"
#include "support/AnimationClock.h"
#include "support/PropertyTrace.h"
#include "support/ScreenGrabs.h"
#include "support/SessionFixture.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoQml.h"
#include "ui/main/KelvoWindowScrollbarSuppressor.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/session/AppIconProvider.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QAccessible>
#include <QTest>
#include <algorithm>

namespace {
InstalledAppsSource::Entry entry(const QString& id, const QString& name, const QString& icon = {}) {
  InstalledAppsSource::Entry e;
  e.id = id;
  e.name = name;
  e.path = QStringLiteral("/usr/share/applications/") + id;
  e.resolvedPath = e.path;
  e.iconName = icon;
  return e;
}

QStringList blockedIDs(const FocusSessionManager& manager) {
  QStringList out;
  for (const auto& app : manager.blockedApps()) out << app.bundleID;
  return out;
}
}  // namespace

class TestSessionAppsPopoverView : public QObject {
  Q_OBJECT

  Fixture f_;
  TestSupport::FakePlatform platform_;
  std::shared_ptr<FakeInstalledAppsSource> source_ = std::make_shared<FakeInstalledAppsSource>();
  QList<std::function<void()>> scans_;
  QPointer<KelvoWindowScrollbarSuppressor> suppressor_;
  std::unique_ptr<InstalledAppsCatalog> catalog_;
  // The view goes first, while its model still lives.
  ActiveSessionViewModel model_{f_.clock};
  std::unique_ptr<QQuickView> view_;

  SessionAppsPopoverModel& popover() { return *model_.appsPopover(); }
  // The focus moves that wait a turn.
  void turn() { f_.clock.runPending(); }

  QQuickItem* item(const char* name) {
    for (QQuickItem* root : {view_->rootObject(), view_->contentItem()})
      if (auto* found = root->findChild<QQuickItem*>(QLatin1String(name))) return found;
    return nullptr;
  }
  QString focusedName() const {
    QQuickItem* focused = view_->activeFocusItem();
    return focused ? focused->objectName() : QString();
  }

  QImage grab(const QString& name) { return ScreenGrabs::grab(*view_, name); }

  static QQuickItem* verticalBarOf(QQuickItem* scroller) {
    if (!scroller) return nullptr;
    for (QQuickItem* child : scroller->childItems())
      if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical) return child;
    return nullptr;
  }

  static QQuickItem* candidateRow(QQuickItem* under, const QString& bundleID) {
    if (!under) return nullptr;
    for (QQuickItem* child : under->childItems()) {
      if (child->property("bundleID") == bundleID) return child;
      if (QQuickItem* found = candidateRow(child, bundleID)) return found;
    }
    return nullptr;
  }

  // 1 when the candidate's row draws the catalogue's icon, 0 when not, -1 without the row.
  int catalogIconShown(const QString& bundleID) {
    QQuickItem* row = candidateRow(item("candidates"), bundleID);
    if (!row) return -1;
    for (QQuickItem* child : row->findChildren<QQuickItem*>())
      if (child->property("hasIcon").isValid()) return child->property("hasIcon").toBool() ? 1 : 0;
    return -1;
  }

  void click(QQuickItem* target) {
    QVERIFY(target);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, ScreenGrabs::centreOf(target));
  }

  static void motionRows() {
    ReduceMotion::addRows();
  }

  // The pop-over open on its list, with every animation at its end.
  void openOnTheList() {
    if (!popover().isOpen()) click(item("segments")->property("appSegment").value<QQuickItem*>());
    QVERIFY(popover().isOpen());
    if (popover().isPicking()) popover().stopPicking();
    turn();
    QVERIFY(AnimationClock::settle());
    QTRY_COMPARE(focusedName(), QStringLiteral("addApp"));
  }

  QString addAppDescription() {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item("addApp"));
    return node ? node->text(QAccessible::Description) : QString();
  }

  // The blocked apps' rows in the list, in the item tree's order.
  QList<QQuickItem*> appRows() {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* under) {
      for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == QLatin1String("blockedAppRow")) found << child;
        walk(child);
      }
    };
    walk(view_->contentItem());
    return found;
  }
 private slots:
  void initTestCase() {
    source_->list = {entry("org.example.Browser.desktop", "Browser", "web-browser"),
                     entry("org.example.Calendar.desktop", "Calendar", "calendar"),
                     entry("org.example.Chat.desktop", "Chat", "chat"),
                     entry("discord", "Discord", "discord"),
                     entry("org.example.Mail.desktop", "Mail", "mail"),
                     entry("org.example.Maps.desktop", "Maps"),
                     entry("org.example.Music.desktop", "Music", "music"),
                     entry("org.example.Notes.desktop", "Notes", "notes"),
                     entry("org.example.Photos.desktop", "Photos", "photos"),
                     entry("org.example.Podcasts.desktop", "Podcasts", "podcasts"),
                     entry("org.example.Reader.desktop", "Reader", "reader"),
                     entry("org.example.Terminal.desktop", "Terminal", "terminal"),
                     entry("org.example.Videos.desktop", "Videos", "videos"),
                     entry(OwnIdentity::desktopEntryID(), "Kelvo", "kelvo")};
    catalog_ = std::make_unique<InstalledAppsCatalog>(*platform_.defaults, platform_.center, source_,
                                                      QStringLiteral("apps"),
                                                      [this](std::function<void()> job) { scans_ << std::move(job); });

    model_.follow(*f_.manager);
    popover().setCatalog(catalog_.get());
    QVERIFY(f_.startQuick(1500));
    QVERIFY(f_.manager->addBlockedAppDuringSession("org.gnome.Chess.desktop", "Chess"));
    QVERIFY(f_.manager->addBlockedAppDuringSession("steam.desktop", "Steam"));

    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    view_->engine()->addImageProvider(QLatin1String(AppIconProvider::kName), new AppIconProvider([](const QString& id) {
      if (id == "steam.desktop") return QPixmap();  // no icon: the grey tile
      QPixmap icon(40, 40);
      icon.fill(id.startsWith("org.gnome") ? QColor("#2F80ED") : QColor("#27AE60"));
      return icon;
    }));
    view_->setInitialProperties({{"model", QVariant::fromValue(&model_)}});
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(900, 760);
    view_->setColor(QColor("#F4F4F5"));
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Session/ActiveSessionView.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    // The main window's scroll-bar suppressor, as the root view places it.
    suppressor_ = new KelvoWindowScrollbarSuppressor(view_->rootObject());
    suppressor_->setParentItem(view_->rootObject());
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    model_.setKeyboardNavigationIsActive(true);
    QTRY_COMPARE(focusedName(), QStringLiteral("pauseResume"));
  }

  void theSegmentOpensTheList() {
    click(item("segments")->property("appSegment").value<QQuickItem*>());
    QVERIFY(popover().isOpen());
    QVERIFY(model_.isScopePopoverPresented());
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("addApp"));
    // The first scan was asked for as it opened; it lands later.
    QCOMPARE(scans_.size(), 1);
    for (auto& job : std::exchange(scans_, {})) job();
    QCoreApplication::sendPostedEvents();

    QQuickItem* list = item("appsList");
    QVERIFY(list && list->isVisible());
    QCOMPARE(item("appsPopoverContent")->width(), 320.0);
    QCOMPARE(list->width(), 288.0);
    QVERIFY(!item("appsEmptyText")->isVisible());
    QObject* shown = view_->rootObject()->findChild<QObject*>("appsPopover");
    QVERIFY(shown);
    QTRY_VERIFY(shown->property("opened").toBool());
    const QImage image = grab(QStringLiteral("apps-popover-list"));
    QVERIFY(ScreenGrabs::coloursIn(image, list) > 2);
  }

  void typingSearchesAndReturnAddsTheFirstMatch() {
    QTest::keyClick(view_.get(), Qt::Key_Space);  // presses "Add app…"
    QVERIFY(popover().isPicking());
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("search"));
    for (const char c : {'m', 'a'}) QTest::keyClick(view_.get(), c);
    QCOMPARE(popover().query(), QStringLiteral("ma"));
    QCOMPARE(popover().candidates().size(), 2);  // Mail and Maps
    // Mail has the catalogue's own icon; Maps has none there and shows the session's.
    QTRY_VERIFY(catalogIconShown("org.example.Mail.desktop") == 1);
    QCOMPARE(catalogIconShown("org.example.Maps.desktop"), 0);
    QTRY_COMPARE(item("appsPicker")->opacity(), 1.0);  // the fade of the switch
    QVERIFY(ScreenGrabs::coloursIn(grab(QStringLiteral("apps-popover-search")), item("candidates")) > 2);

    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(blockedIDs(*f_.manager).last(), QStringLiteral("org.example.Mail.desktop"));
    QVERIFY(!popover().isPicking());
    QCOMPARE(model_.appsCount(), 4);
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("addApp"));
    // The keys stop on "Add app…" alone: it reads out the list under it, the new app with the rest.
    QTRY_COMPARE(appRows().size(), 4);
    const QString description = addAppDescription();
    QVERIFY2(description.contains(QLatin1String("Mail")), qPrintable(description));
    for (QQuickItem* row : appRows())
      QVERIFY2(description.contains(row->property("title").toString()), qPrintable(description));
  }

  // The window keeps its own views free of scroll bars, but a list in the
  // pop-over that holds more rows than fit keeps its bar.
  void thePickersLongListKeepsItsScrollBar() {
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QVERIFY(popover().isPicking());
    QTRY_COMPARE(item("appsPicker")->opacity(), 1.0);
    QQuickItem* bar = verticalBarOf(item("candidates"));
    QVERIFY(bar);
    suppressor_->windowDidUpdate();
    QTRY_VERIFY(!suppressor_->isSuppressionQueued());
    QCOMPARE(bar->property("policy").toInt(), 0);  // as needed
    QVERIFY(bar->isVisible());
    QVERIFY(bar->property("size").toReal() < 1.0);
    // It shows while the list scrolls under the wheel.
    const QPointF at = ScreenGrabs::centreOf(item("candidates"));
    QWheelEvent wheel(at, view_->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(view_.get(), &wheel);
    QTRY_VERIFY(item("candidates")->property("contentY").toReal() > 0);
    QTRY_VERIFY(bar->opacity() > 0.5);
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QVERIFY(!popover().isPicking());
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("addApp"));
  }

  void theArrowsReachTheCandidatesAndSpaceAddsOne() {
    QTest::keyClick(view_.get(), Qt::Key_Space);
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("search"));
    QCOMPARE(popover().candidates().size(), 11);  // neither Kelvo nor anything blocked
    QVERIFY(item("candidates")->height() == 272.0);  // scrolls from nine rows on
    QTRY_COMPARE(item("appsPicker")->opacity(), 1.0);
    QVERIFY(ScreenGrabs::coloursIn(grab(QStringLiteral("apps-popover-picker")), item("candidates")) > 2);
    QTest::keyClick(view_.get(), Qt::Key_Up);
    QCOMPARE(popover().focusedBundleID(), QStringLiteral("org.example.Videos.desktop"));
    QTRY_VERIFY(view_->activeFocusItem() && view_->activeFocusItem()->property("bundleID") == "org.example.Videos.desktop");
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QCOMPARE(blockedIDs(*f_.manager).last(), QStringLiteral("org.example.Videos.desktop"));
    QVERIFY(!popover().isPicking());
  }

  void aClickOnACandidateAddsIt() {
    click(item("addApp"));
    QVERIFY(popover().isPicking());
    QTRY_COMPARE(item("appsPicker")->opacity(), 1.0);
    QQuickItem* row = candidateRow(item("candidates"), "org.example.Chat.desktop");
    QVERIFY(row);
    QTRY_COMPARE(row->y(), 64.0);  // laid out under Browser and Calendar on the next frame
    click(row);
    QCOMPARE(blockedIDs(*f_.manager).last(), QStringLiteral("org.example.Chat.desktop"));
    QVERIFY(!popover().isPicking());
  }

  void escapeTwiceClosesAndFocusReturnsToTheSegment() {
    click(item("addApp"));
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("search"));
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QVERIFY(!popover().isPicking());
    QVERIFY(popover().isOpen());
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("addApp"));
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QVERIFY(!popover().isOpen());
    QVERIFY(!model_.isScopePopoverPresented());
    QTRY_VERIFY(!item("appsPopoverContent") || !item("appsPopoverContent")->isVisible());
    QTRY_COMPARE(model_.focusTarget(), int(ActiveSessionPresentation::FocusTarget::activeAppScope));
    QTRY_VERIFY(view_->activeFocusItem() == item("segments")->property("appSegment").value<QQuickItem*>());
    // The view has the keys again.
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(model_.focusTarget(), int(ActiveSessionPresentation::FocusTarget::activeWebsiteScope));
  }

  void aViewBuiltAnewStartsClosed() {
    click(item("segments")->property("appSegment").value<QQuickItem*>());
    QVERIFY(popover().isOpen());
    // The session ends while the pop-over is open, and the next one builds the view again.
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Session/ActiveSessionView.qml")));
    QVERIFY(view_->status() == QQuickView::Ready);
    QVERIFY(!popover().isOpen());
    QVERIFY(!model_.isScopePopoverPresented());
  }

  // A new blocked app's row fades in while the rows already there stay as
  // they are; a row whose app leaves the list fades out before it goes.
  void rowsFadeInAndOutByThemselves() {
    if (!popover().isOpen()) click(item("segments")->property("appSegment").value<QQuickItem*>());
    if (popover().isPicking()) popover().stopPicking();
    turn();
    QTRY_VERIFY(item("appsList") && item("appsList")->isVisible());
    QTRY_COMPARE(item("appsList")->opacity(), 1.0);
    turn();
    QTRY_VERIFY(!appRows().isEmpty());
    const auto allShown = [this] {
      const QList<QQuickItem*> rows = appRows();
      return std::all_of(rows.begin(), rows.end(), [](QQuickItem* r) { return r->opacity() == 1.0; });
    };
    QTRY_VERIFY(allShown());
    const QList<QQuickItem*> before = appRows();
    std::vector<std::unique_ptr<PropertyTrace>> steady;
    for (QQuickItem* row : before) steady.push_back(std::make_unique<PropertyTrace>(row, "opacity"));

    QVERIFY(f_.manager->addBlockedAppDuringSession("org.example.Notes.desktop", "Notes"));
    QCOMPARE(appRows().size(), before.size() + 1);
    QQuickItem* added = nullptr;
    for (QQuickItem* row : appRows())
      if (!before.contains(row)) added = row;
    QVERIFY(added);
    QVERIFY(added->opacity() < 1.0);
    QTRY_COMPARE(added->opacity(), 1.0);
    for (const auto& trace : steady) QVERIFY(trace->values.isEmpty());  // no replayed entry

    // The engine's list drops its first app.
    QPointer<QQuickItem> leaving = before.first();
    PropertyTrace fade(leaving, "opacity");
    SessionAppsPopoverModel::Services shorter;
    shorter.blockedApps = [this] {
      auto apps = f_.manager->blockedApps();
      apps.removeFirst();
      return apps;
    };
    shorter.isAddable = [](const QString&) { return false; };
    shorter.add = [](const InstalledApp&) {};
    {
      AnimationClock clock;  // the fade's frames come from the test, however busy the machine
      popover().setServices(shorter);
      QVERIFY(leaving);
      QVERIFY(clock.finish());
    }
    QTRY_VERIFY(!leaving);
    QVERIFY(fade.passedBetween(1, 0));
    QCOMPARE(appRows().size(), before.size());
    popover().follow(*f_.manager);
  }

  // When the session's last app goes (the status menu can take it away), its
  // row fades out where it stood; the empty text takes its place after.
  void theLastRowFadesOutBeforeTheEmptyText_data() { motionRows(); }
  void theLastRowFadesOutBeforeTheEmptyText() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    openOnTheList();
    QTRY_VERIFY(!appRows().isEmpty());
    QQuickItem* empty = item("appsEmptyText");
    QVERIFY(empty && !empty->isVisible());
    QList<QPointer<QQuickItem>> leaving;
    for (QQuickItem* row : appRows()) leaving << row;
    SessionAppsPopoverModel::Services none;
    none.blockedApps = [] { return QList<FocusSessionManager::AppPair>{}; };
    none.isAddable = [](const QString&) { return false; };
    none.add = [](const InstalledApp&) {};
    {
      AnimationClock clock;  // the fade's frames come from the test, however busy the machine
      PropertyTrace fade(leaving.first(), "opacity");
      popover().setServices(none);
      QCOMPARE(popover().apps().size(), 0);
      if (!reduceMotion) {
        bool seenMidway = false;
        for (int i = 0; i < 30 && leaving.first() && leaving.first()->opacity() > 0; ++i) {
          // Mid-fade the row shows, and the empty text does not yet.
          QVERIFY(leaving.first()->isVisible());
          QVERIFY(!empty->isVisible());
          if (leaving.first()->opacity() < 1) seenMidway = true;
          if (i == 3) grab(QStringLiteral("apps-popover-last-row-leaving"));
          clock.advance(AnimationClock::kFrameMs);
        }
        QVERIFY(seenMidway);
        QVERIFY(fade.passedBetween(1, 0));
      }
      QVERIFY(clock.finish());
    }
    QTRY_VERIFY(std::none_of(leaving.cbegin(), leaving.cend(), [](const QPointer<QQuickItem>& row) { return bool(row); }));
    QVERIFY(empty->isVisible());
    QVERIFY(!item("blockedAppRows")->isVisible());
    QCOMPARE(addAppDescription(), empty->property("text").toString());
    popover().follow(*f_.manager);
    QTRY_VERIFY(!appRows().isEmpty());
    QTRY_VERIFY(!empty->isVisible());
    DesktopAppearance::shared().setReduceMotion(false);
  }

  // The list and the picker take each other's place with a fade each way;
  // the one that goes stays on screen until its fade ends. With reduce
  // motion they switch at once.
  void listAndPickerFadeIntoEachOthersPlace_data() { motionRows(); }
  void listAndPickerFadeIntoEachOthersPlace() {
    QFETCH(bool, reduceMotion);
    DesktopAppearance::shared().setReduceMotion(reduceMotion);
    openOnTheList();
    QQuickItem* list = item("appsList");
    QQuickItem* picker = item("appsPicker");
    QCOMPARE(list->opacity(), 1.0);
    QVERIFY(!picker->isVisible());
    PropertyTrace listFade(list, "opacity");
    PropertyTrace pickerFade(picker, "opacity");

    AnimationClock clock;  // the fades' frames come from the test, however busy the machine
    click(item("addApp"));
    QVERIFY(popover().isPicking());
    if (!reduceMotion) {
      clock.advance(64);
      QVERIFY(list->isVisible() && !list->isEnabled());
      QVERIFY(list->opacity() > 0 && list->opacity() < 1);
      QVERIFY(picker->opacity() > 0 && picker->opacity() < 1);
      QVERIFY(picker->z() > list->z());
      grab(QStringLiteral("apps-popover-list-to-picker"));
    }
    QVERIFY(clock.finish());
    QVERIFY(!list->isVisible());
    QCOMPARE(picker->opacity(), 1.0);
    QCOMPARE(listFade.passedBetween(1, 0), !reduceMotion);
    QCOMPARE(pickerFade.passedBetween(0, 1), !reduceMotion);

    listFade.clear();
    pickerFade.clear();
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("search"));
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QVERIFY(!popover().isPicking());
    if (!reduceMotion) {
      clock.advance(64);
      QVERIFY(picker->isVisible() && !picker->isEnabled());
      QVERIFY(picker->opacity() > 0 && picker->opacity() < 1);
      grab(QStringLiteral("apps-popover-picker-to-list"));
    }
    QVERIFY(clock.finish());
    QVERIFY(!picker->isVisible());
    QCOMPARE(list->opacity(), 1.0);
    QCOMPARE(pickerFade.passedBetween(1, 0), !reduceMotion);
    QCOMPARE(listFade.passedBetween(0, 1), !reduceMotion);
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("addApp"));
    DesktopAppearance::shared().setReduceMotion(false);
  }

  // The back button is a plain button: the pointer over it lays no fill
  // under its chevron.
  void theBackButtonIsPlainUnderThePointer() {
    openOnTheList();
    // Held: the picker's arrival and the hover run to their end before the grab, whatever the load.
    AnimationClock clock;
    popover().startPicking();
    turn();
    QVERIFY(clock.finish());
    QQuickItem* back = item("back");
    QVERIFY(back && back->isVisible());
    const QRectF at = ScreenGrabs::sceneRect(back);
    QCOMPARE(at.size(), QSizeF(26, 30));
    // The offscreen platform's theme turns hover effects off; a desktop's has them on.
    back->setProperty("hoverEnabled", true);
    QTest::mouseMove(view_.get(), (at.topLeft() + QPointF(4, 15)).toPoint());
    QTRY_VERIFY(back->property("hovered").toBool());
    QVERIFY(clock.finish());
    const QImage image = grab(QStringLiteral("apps-popover-back-hovered"));
    const qreal dpr = image.devicePixelRatio();
    // Beside the chevron, inside the button's frame: the pop-over's own white.
    // The card lies at a fractional position, where its texture lets a trace of
    // what lies behind through (a level or two); a hover fill is far greyer.
    for (const QPointF& p : {at.topLeft() + QPointF(3, 15), at.topLeft() + QPointF(13, 4), at.bottomRight() - QPointF(3, 15)}) {
      const QColor seen = image.pixelColor((p * dpr).toPoint());
      QVERIFY2(std::min({seen.red(), seen.green(), seen.blue()}) >= 252, qPrintable(seen.name()));
    }
    popover().stopPicking();
    turn();
  }

  // While the picker fades out it takes nothing: a click where its back
  // button was reaches the list's "Add app…" under it, one where a candidate
  // was adds nothing, and a key typed then does not reach its search field.
  void theLeavingPickerTakesNoInput_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("picksAgain");
    QTest::newRow("back button") << QStringLiteral("back") << true;
    QTest::newRow("candidate") << QStringLiteral("candidate") << false;
    QTest::newRow("typed key") << QStringLiteral("key") << false;
  }
  void theLeavingPickerTakesNoInput() {
    QFETCH(QString, target);
    QFETCH(bool, picksAgain);
    openOnTheList();
    click(item("addApp"));
    QVERIFY(AnimationClock::settle());
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("search"));
    QVERIFY(!popover().candidates().isEmpty());
    const QString firstCandidate = popover().candidates().first().toMap().value("bundleID").toString();
    QQuickItem* row = candidateRow(item("candidates"), firstCandidate);
    QVERIFY(row);
    QTRY_VERIFY(row->y() == 0.0 && row->height() > 0);  // laid out
    const QStringList blockedBefore = blockedIDs(*f_.manager);
    QQuickItem* picker = item("appsPicker");

    AnimationClock clock;
    QTest::keyClick(view_.get(), Qt::Key_Escape);  // the focus move waits a turn
    QVERIFY(!popover().isPicking());
    clock.advance(48);
    QVERIFY(picker->isVisible());  // fading out
    QVERIFY(picker->opacity() > 0 && picker->opacity() < 1);
    // Where its controls are now: over the list, whichever side of the segment the card is on.
    const QPoint backAt = ScreenGrabs::centreOf(item("back"));
    const QPoint candidateAt = ScreenGrabs::centreOf(row);
    const QRectF card = ScreenGrabs::sceneRect(item("appsPopoverContent"));
    QVERIFY(card.contains(backAt) && card.contains(candidateAt));
    if (target == QLatin1String("back")) QTest::mouseClick(view_.get(), Qt::LeftButton, {}, backAt);
    else if (target == QLatin1String("candidate")) QTest::mouseClick(view_.get(), Qt::LeftButton, {}, candidateAt);
    else QTest::keyClick(view_.get(), 'x');
    QVERIFY(popover().isOpen());
    QCOMPARE(popover().isPicking(), picksAgain);
    QCOMPARE(blockedIDs(*f_.manager), blockedBefore);
    QCOMPARE(popover().query(), QString());
    QVERIFY(clock.finish());
    if (popover().isPicking()) popover().stopPicking();
    QVERIFY(clock.finish());
  }

  // The row that has the keys shows the ring, and only it: "Add app…" in the
  // list, a candidate in the picker.
  void theRowWithTheKeysShowsTheRing() {
    openOnTheList();
    if (QTest::currentTestFailed()) return;
    const auto ringed = [this] {
      QList<QQuickItem*> out;
      QList<QQuickItem*> pending{view_->contentItem()};
      while (!pending.isEmpty()) {
        QQuickItem* at = pending.takeFirst();
        pending += at->childItems();
        if (QLatin1String(at->metaObject()->className()).startsWith(QLatin1String("KelvoFocusRing")) &&
            at->isVisible() && at->property("shown").toBool())
          out << at;
      }
      return out;
    };
    const auto holds = [](QQuickItem* row, const QList<QQuickItem*>& rings) {
      return rings.size() == 1 && row && row->isAncestorOf(rings.first());
    };
    QTRY_VERIFY(holds(view_->activeFocusItem(), ringed()));
    QCOMPARE(focusedName(), QStringLiteral("addApp"));
    QTest::keyClick(view_.get(), Qt::Key_Space);
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("search"));
    QVERIFY(AnimationClock::settle());
    QVERIFY(ringed().isEmpty());  // a field shows its own caret
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTRY_VERIFY(view_->activeFocusItem() && !view_->activeFocusItem()->property("bundleID").toString().isEmpty());
    QTRY_VERIFY(holds(view_->activeFocusItem(), ringed()));
    popover().stopPicking();
    turn();
    QVERIFY(AnimationClock::settle());
  }

  // Return and the keypad's Enter press the button with the keys, as Space
  // does: "Add app…" opens the picker, its back button closes it. With Ctrl
  // the key is not a press.
  void returnPressesTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
  }
  void returnPressesTheFocusedButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    openOnTheList();
    if (QTest::currentTestFailed()) return;
    QTest::keyClick(view_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers) | Qt::ControlModifier);
    QVERIFY(!popover().isPicking());
    QTest::keyClick(view_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(popover().isPicking());
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("search"));
    QTest::keyClick(view_.get(), Qt::Key_Tab, Qt::ShiftModifier);
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("back"));
    QTest::keyClick(view_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!popover().isPicking());
    QVERIFY(popover().isOpen());
    turn();
    QTRY_COMPARE(focusedName(), QStringLiteral("addApp"));
    QVERIFY(AnimationClock::settle());
  }
};

QTEST_MAIN(TestSessionAppsPopoverView)
#include "tst_sessionappspopoverview.moc"
