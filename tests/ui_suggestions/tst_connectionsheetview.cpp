// Loads the browser connection sheet and the favicon badge offscreen (and
// under Xvfb), grabs them and checks what a user sees and does: the sizes,
// the sections that come and go, focus on "Browser" after opening, Tab and
// Escape, a badge's initial and its icon. KELVO_GRAB_DIR=<folder> keeps the
// grabs for looking at.
#include "../stats/LoopbackHttpServer.h"
#include "platform/fake/FakeFolderChooser.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "suggestions/BrowserHistorySuggestionStore.h"
#include "suggestions/WebsiteFaviconImageCache.h"
#include "support/BuiltPaths.h"
#include "web/WebsiteIconStore.h"
#include "support/ScreenGrabs.h"
#include "support/QuickClicks.h"
#include "support/TextSizes.h"
#include "support/WindowWait.h"
#include "platform/AccessibilityAnnouncement.h"
#include "ui/kit/KelvoQml.h"
#include "ui/suggestions/BrowserHistoryConnectionSheetModel.h"
#include "ui/suggestions/WebsiteFaviconBadgeItem.h"

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using B = BrowserHistoryBrowser;
using Model = BrowserHistoryConnectionSheetModel;
using ScreenGrabs::coloursIn;

namespace {

// One fixed instant serves as both the visit time and the read time of the snapshots built below,
// so no row text can depend on the day the tests run.
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Stands in for the reading of browser history: a refresh finishes when a test takes its callback
// from calls and runs it, so the test decides when a connect succeeds and with what. The length of
// calls also shows whether a key press started a read.
struct ScriptedIndex : BrowserHistoryIndexing {
  QList<Done> calls;
  CancelRefresh refresh(const BrowserHistoryProfile&, const QDateTime&, Done done) override {
    calls.append(std::move(done));
    // Cancelling does nothing here: the callback stays in calls, and the test still decides
    // whether it is ever run.
    return [] {};
  }
  void invalidate(const QString&) override {}
};

// Identifier and display name are both the given name. The selectionID is new on each call, so two
// profiles made from the same arguments still differ in it.
BrowserHistoryProfile profile(B browser, const QString& folder, const QString& name) {
  BrowserHistoryProfile p;
  p.browser = browser;
  p.identifier = name;
  p.displayName = name;
  p.profileDirectory = folder;
  p.selectionID = QUuid::createUuid();
  return p;
}

// A paint device that keeps the fonts its texts are drawn in, at the given
// logical dpi: what a painted item draws its letters at.
class TextRecorder : public QPaintDevice {
 public:
  // The dpi is given by the test and not read from a screen, so one run can paint the same badge
  // at 96 and at 120 and compare the letters.
  explicit TextRecorder(int dpi) : dpi_(dpi) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  // The size each text was drawn at, in device-independent pixels.
  QList<double> pixels() const {
    QList<double> found;
    // A QFont holds its size either in whole pixels or in points, and pixelSize() is -1 for the
    // latter. Points are turned into pixels by the device's dpi: 7.68 pt at 96 dpi is 7.68 × 96 /
    // 72 = 10.24, and 6.144 pt at 120 dpi gives 10.24 as well.
    for (const QFont& font : engine_.fonts)
      found << (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi_ / 72);
    return found;
  }

 protected:
  // QPainter and the painted item learn the device's size and dpi from here. The logical and
  // physical dpi agree, and the millimetres follow from them: 100 pixels at 96 dpi are 26.46 mm,
  // cut to 26.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
      case PdmHeight: return 100;
      case PdmWidthMM:
      case PdmHeightMM: return int(100 * 25.4 / dpi_);
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return dpi_;
      case PdmDepth: return 32;
      case PdmNumColors: return 0x7fffffff;
      case PdmDevicePixelRatio: return 1;
      // Qt divides this value by the same scale to get the fractional pixel ratio, so it comes out
      // as exactly 1 and the recorded sizes need no further correction.
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return QPaintDevice::metric(metric);
    }
  }

 private:
  // A paint engine that throws the drawing away and keeps the font of each text. It claims all
  // features so that QPainter hands the calls over directly and does not emulate what the engine
  // lacks.
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    QList<QFont> fonts;
    // QPainter stays inactive unless begin() returns true, and then no text would reach
    // drawTextItem().
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& text) override { fonts << text.font(); }
    Type type() const override { return QPaintEngine::User; }
  };
  int dpi_;
  // Mutable because paintEngine() is const but has to return a pointer through which the painter
  // changes the engine, here by adding to its fonts.
  mutable Engine engine_;
};

}  // namespace

// Qt Test uses one object for all the tests, while init() and cleanup() make and drop the store,
// model and view around each. A test drives the model or sends keys to the view, then plays the
// outside world through index_, discoveries_ and chooser_. Members are declared in the order they
// depend on each other, so destruction takes the view first and the index last.
class TestConnectionSheetView : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  // Unlike discoveries_ and chooser_.shown, its calls are not cleared by init(), and a test may
  // leave one unanswered. Take the newest entry or compare counts before and after; don't expect
  // it to start empty.
  ScriptedIndex index_;
  ManualClock clock_;
  std::unique_ptr<BrowserHistorySuggestionStore> store_;
  FakeFolderChooser chooser_;
  // The finish callbacks of the profile searches that the model has started and the test has not
  // answered yet. Until one is run, the model is still searching.
  QList<std::function<void(BrowserHistoryDiscoveryResult)>> discoveries_;
  std::unique_ptr<Model> model_;
  std::unique_ptr<QQuickView> view_;

  // Looks an item up by objectName, hidden ones included. It gives null when there is none, and
  // callers use the result without a check, so a renamed item in the QML crashes the test. Rows
  // share one objectName; for a certain row ask the sheet's controlFor.
  QQuickItem* item(const char* name) { return view_->rootObject()->findChild<QQuickItem*>(QLatin1String(name)); }

  // Waits for the window's size and then for a frame before grabbing. Both waits are bounded and
  // neither fails the test: when they run out, the grab shows the window as it stands and the
  // caller's checks judge it.
  QImage grab(const QString& name) {
    // On X11 the window takes the sheet's new size a little later: grab once it has.
    const QQuickItem* root = view_->rootObject();
    if (!QTest::qWaitFor([&] { return view_->size() == QSize(qRound(root->width()), qRound(root->height())); }, 5000))
      qWarning("the window kept its old size; grabbing it as it is");
    // ...and the render thread has drawn a frame at that size.
    QSignalSpy swapped(view_.get(), &QQuickWindow::frameSwapped);
    // The spy is set up before the update is asked for, so a frame swapped at once is counted too.
    view_->update();
    swapped.wait(2000);
    return ScreenGrabs::grab(*view_, name);
  }

  // Connects a profile in the store from start to finish: connect() makes the store ask index_ for
  // a refresh, and the callback just added is answered with a snapshot of one visited domain. With
  // cached set, the answer carries the snapshot together with a busy-database error, which gives a
  // connected profile whose latest read failed.
  void connectInStore(const BrowserHistoryProfile& p, bool cached) {
    store_->connect(p, [](BrowserHistoryConnectResult) {});
    BrowserHistorySnapshot snapshot{p, {{"example.com", p.browser, p.id(), p.displayName, kNow}}, kNow};
    // The callback leaves the list before it runs, so a refresh that the store starts while
    // handling the answer can add its own entry undisturbed.
    index_.calls.takeLast()(cached ? BrowserHistoryRefresh::cached(snapshot, BrowserHistoryReadError::databaseBusy)
                                   : BrowserHistoryRefresh::fresh(snapshot));
  }

 private slots:
  // Builds from the bottom up, since the model holds the store and the view shows the model. The
  // test starts with the sheet loaded, shown and exposed, but with the clock's pending work not
  // yet run: tests that need the opening focus settled call runPending() first.
  void init() {
    store_ = std::make_unique<BrowserHistorySuggestionStore>(index_, clock_);
    discoveries_.clear();
    chooser_.shown.clear();
    // The search function given to the model reads no disk: it keeps the finish callback and drops
    // the other arguments. Home and config folder lie in an empty temporary folder, so browsers
    // installed on the machine running the tests can't change the result.
    model_ = std::make_unique<Model>(
        *store_, chooser_, clock_,
        [this](B, const QString&, const std::optional<QString>&, BrowserHistoryCancelFlag,
               std::function<void(BrowserHistoryDiscoveryResult)> done) { discoveries_.append(std::move(done)); },
        home_.path(), home_.filePath(".config"));
    view_ = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view_->engine());
    // The window follows the size of the sheet, which is what lets the tests see its height change
    // through the window.
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    // Initial properties are applied as the root object is created, so this has to come before
    // setSource(). Set later, the sheet's bindings would first run without their model.
    view_->setInitialProperties({{"sheet", QVariant::fromValue(model_.get())}});
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Suggestions/BrowserHistoryConnectionSheet.qml")));
    QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(QDebug::toString(view_->errors())));
    view_->show();
    QVERIFY(WindowWait::exposed(view_.get()));
  }
  // Takes down in the reverse order of init(): the QML bindings read the model, and the model
  // refers to the store, so neither may go while its user is alive. Qt Test calls this after a
  // failed test as well.
  void cleanup() {
    view_.reset();
    model_.reset();
    store_.reset();
  }

  void opensWithFocusOnTheBrowserPicker() {
    // The height without connected profiles; with some it is 430, as the next test checks. The
    // width is checked here alone.
    QCOMPARE(view_->rootObject()->height(), 330.0);
    QCOMPARE(view_->rootObject()->width(), 520.0);
    // The manual clock does nothing by itself. What the model put off at opening runs here, and
    // the focus is looked for after that.
    clock_.runPending();
    QTRY_VERIFY(item("browserPicker")->hasActiveFocus());
    QCOMPARE(model_->focusedControl(), QStringLiteral("browser"));
    QVERIFY(!item("profilePicker")->isVisible());
    QVERIFY(!item("statusLine")->isVisible());
    QVERIFY(!item("progress")->isVisible());
    const QImage image = grab(QStringLiteral("sheet-empty"));
    // Counting colours tells a drawn sheet from a blank one without comparing pixels, which would
    // differ between platforms and fonts. A flat area has one colour; text with smooth edges
    // brings many.
    QVERIFY(coloursIn(image, view_->rootObject()) > 8);
    QVERIFY(coloursIn(image, item("chooseButton")) > 2);
  }

  // Goes through the sheet's sections in one run: two connected profiles, a search that finds
  // three, a second search that finds two, then scrolling and the focus order at the bottom.
  void connectedProfilesAndDiscoveredOnes() {
    connectInStore(profile(B::chrome, "/home/u/.config/google-chrome/Default", "Default"), false);
    connectInStore(profile(B::brave, "/home/u/.config/BraveSoftware/Brave-Browser/Profile 1", "Profile 1"), true);
    QTRY_COMPARE(view_->rootObject()->height(), 430.0);
    // Checked apart from the root's height because the window system may apply the new size a
    // little after the item has it.
    QTRY_COMPARE(view_->height(), 430);
    model_->setSelectedBrowser(B::chrome);
    model_->discoverProfiles("/data", std::nullopt);
    QTRY_VERIFY(item("progress")->isVisible());
    // The answer is held back until progress was seen, since that shows just while a search is
    // under way. The three parts are the profiles found, an optional error and a flag.
    discoveries_.takeLast()(
        {{profile(B::chrome, "/d/Default", "Default"), profile(B::chrome, "/d/Profile 2", "Profile 2"),
          profile(B::chrome, "/d/Profile 3", "Profile 3")},
         std::nullopt,
         false});
    QTRY_VERIFY(item("profilePicker")->isVisible());
    QVERIFY(item("statusLine")->isVisible());
    QCOMPARE(item("statusLine")->property("text").toString(), QStringLiteral("Found 3 profiles."));
    QVERIFY(item("connectButton")->isEnabled());
    // A pick in the picker reaches the view-model; a new discovery puts the picker back on the first.
    QMetaObject::invokeMethod(item("profilePicker"), "activated", Q_ARG(int, 2));
    item("profilePicker")->setProperty("currentIndex", 2);
    QCOMPARE(model_->selectedProfileIndex(), 2);
    model_->discoverProfiles("/data", std::nullopt);
    discoveries_.takeLast()({{profile(B::chrome, "/e/Default", "Default"), profile(B::chrome, "/e/Profile 4", "Profile 4")},
                             std::nullopt,
                             false});
    // Index 2 was valid among three profiles but lies past the end of the new two, so the box has
    // to be put back to 0 and not merely keep its number.
    QTRY_COMPARE(item("profilePicker")->property("currentIndex").toInt(), 0);
    QCOMPARE(item("statusLine")->property("text").toString(), QStringLiteral("Found 2 profiles."));
    QVERIFY(!item("progress")->isVisible());
    const QImage image = grab(QStringLiteral("sheet-connected"));
    QVERIFY(coloursIn(image, item("profilePicker")) > 2);

    // Content taller than the sheet scrolls; a control reached by keyboard comes into view.
    model_->setFocusedControl("connect");
    QTRY_VERIFY(item("connectButton")->hasActiveFocus());
    // Maps the button's bottom edge, not its top, to the window. A bottom at or above the window's
    // height means the whole button has been scrolled up into view.
    const QPointF connectAt = item("connectButton")->mapToScene(QPointF(0, item("connectButton")->height()));
    QVERIFY(connectAt.y() <= view_->height());
    grab(QStringLiteral("sheet-scrolled"));

    // The rows' Disconnect buttons come right after Done.
    clock_.runPending();
    model_->setFocusedControl("done");
    QTRY_VERIFY(item("doneButton")->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QVERIFY(model_->focusedControl().startsWith("disconnect:"));
  }

  // A Disconnect pressed from the keys takes its row away: the keys go on to
  // the next row's Disconnect, then to the Browser picker, never to nothing.
  // Each row's Disconnect names its profile; pressing one says which went,
  // where the keys go on; a connect with the same words as the line shown
  // shows it again (a screen reader speaks it once more).
  void disconnectAndConnectAreSaid() {
    connectInStore(profile(B::chrome, "/home/u/.config/google-chrome/Default", "Default"), false);
    connectInStore(profile(B::brave, "/home/u/.config/BraveSoftware/Brave-Browser/Profile 1", "Profile 1"), false);
    QTRY_COMPARE(model_->connectedProfileRows().size(), 2);
    clock_.runPending();
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    QStringList names;
    // Counts down so that the focus ends on row 0, which the Space below presses. The labels are
    // gathered in that order too: names.last() is row 0, the one expected in the announcement.
    for (int row = 1; row >= 0; --row) {
      const QVariantMap shownRow = model_->connectedProfileRows().value(row).toMap();
      model_->setFocusedControl(Model::disconnectControl(shownRow.value("id").toString()));
      QTRY_COMPARE(view_->activeFocusItem()->objectName(), QStringLiteral("disconnectButton"));
      QCOMPARE(QAccessible::queryAccessibleInterface(view_->activeFocusItem())->text(QAccessible::Name),
               QStringLiteral("Disconnect ") + shownRow.value("label").toString());
      names << shownRow.value("label").toString();
    }
    QCOMPARE(names.size(), 2);
    // Were the labels equal, the two buttons would read the same and the check of the announcement
    // below couldn't tell which profile went.
    QVERIFY(names.first() != names.last());
    QStringList shown;
    // Takes the announcements in place of a screen reader. ObjectShow is the event under which a
    // line is spoken here; others, such as focus changes, are left out so that the exact
    // comparison of the list holds.
    AccessibilityAnnouncement::setSink([&shown](QAccessibleEvent& event) {
      if (event.type() == QAccessible::ObjectShow && event.accessibleInterface())
        shown << event.accessibleInterface()->text(QAccessible::Name);
    });
    // The sink refers to a local list, and a failed QCOMPARE returns early. The guard removes the
    // sink on each way out, before the list is gone.
    const auto stopListening = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    QTest::keyClick(view_.get(), Qt::Key_Space);  // on the first row's
    QTRY_COMPARE(model_->connectedProfileRows().size(), 1);
    QCOMPARE(shown, QStringList{names.last() + QStringLiteral(" disconnected")});
    model_->findStandardProfiles();  // no folder here: a line shows
    QTRY_VERIFY(item("statusLine")->isVisible());
    // Lets the announcement of the newly shown line go out first, so that clear() removes it. What
    // is left afterwards comes from the repeat alone.
    QCoreApplication::processEvents();
    shown.clear();
    emit model_->statusRepeated();  // as a second connect's result would
    QCOMPARE(shown, QStringList{model_->statusAccessibleName()});
  }

  // Removes both rows by key, one after the other, and follows the focus each time: from the first
  // row to the second, then from the last row to the picker.
  void disconnectHandsTheKeysOn() {
    connectInStore(profile(B::chrome, "/home/u/.config/google-chrome/Default", "Default"), false);
    connectInStore(profile(B::brave, "/home/u/.config/BraveSoftware/Brave-Browser/Profile 1", "Profile 1"), false);
    QTRY_COMPARE(model_->connectedProfileRows().size(), 2);
    clock_.runPending();
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    // Read before anything is removed: once row 0 is gone the second profile moves up to its
    // place, and row 1 no longer exists.
    const QString second = model_->connectedProfileRows().value(1).toMap().value("id").toString();
    model_->setFocusedControl(Model::disconnectControl(model_->connectedProfileRows().value(0).toMap().value("id").toString()));
    QTRY_COMPARE(view_->activeFocusItem()->objectName(), QStringLiteral("disconnectButton"));

    QTest::keyClick(view_.get(), Qt::Key_Space);
    // Compared at once, without waiting: the focus has to be handed on within the key press
    // itself, or a quick second key would find no button.
    QCOMPARE(model_->connectedProfileRows().size(), 1);
    QCOMPARE(model_->focusedControl(), Model::disconnectControl(second));
    QCOMPARE(view_->activeFocusItem()->objectName(), QStringLiteral("disconnectButton"));
    // The rows that went are deleted before the next frame lays the sheet out
    // again, as the event loop does right after the key.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QTest::keyClick(view_.get(), Qt::Key_Space);
    QTRY_VERIFY(!model_->hasConnectedProfiles());
    QCOMPARE(model_->focusedControl(), QStringLiteral("browser"));
    QTRY_COMPARE(view_->activeFocusItem(), item("browserPicker"));
  }

  // A picker reads as a pop-up button, which hides its list's state: the
  // entry lit in the open list is said as it opens and as the arrows move,
  // and the new choice as the list closes on it.
  void aPickerSaysWhatIsLitAndChosen_data() {
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("control");
    QTest::newRow("Browser") << "browserPicker" << "browser";
    QTest::newRow("Profile") << "profilePicker" << "profile";
  }
  void aPickerSaysWhatIsLitAndChosen() {
    QFETCH(QString, picker);
    QFETCH(QString, control);
    // The Profile picker is hidden until a search has found something. Two profiles are the least
    // that give the Down key an entry to move to.
    model_->discoverProfiles("/data", std::nullopt);
    discoveries_.takeLast()({{profile(B::chrome, "/d/Default", "Default"), profile(B::chrome, "/d/Work", "Work")},
                             std::nullopt,
                             false});
    QTRY_VERIFY(item("profilePicker")->isVisible());
    clock_.runPending();
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    model_->setFocusedControl(control);
    QQuickItem* box = item(qPrintable(picker));
    QTRY_COMPARE(view_->activeFocusItem(), box);
    const QStringList entries = box->property("model").toStringList();
    QVERIFY(entries.size() >= 2);

    QStringList told;  // a focus said anew: name, then description
    // Keeps focus events as "name: description". The list is compared whole, so an entry said
    // twice fails as surely as one left unsaid.
    AccessibilityAnnouncement::setSink([&told](QAccessibleEvent& event) {
      QAccessibleInterface* element = event.accessibleInterface();
      if (event.type() == QAccessible::Focus && element)
        told << element->text(QAccessible::Name) + QStringLiteral(": ") + element->text(QAccessible::Description);
    });
    const auto stopListening = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    const QString name = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);

    QTest::keyClick(view_.get(), Qt::Key_Space);
    // Opening says the entry that is current, the first. Down then says the second and Return says
    // the second again, this time as the choice; told is emptied between the steps so each is
    // checked alone.
    QTRY_COMPARE(told, QStringList{name + QStringLiteral(": ") + entries.at(0)});
    told.clear();
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTRY_COMPARE(told, QStringList{name + QStringLiteral(": ") + entries.at(1)});
    told.clear();
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QTRY_VERIFY(!box->property("popup").value<QObject*>()->property("visible").toBool());
    QTRY_COMPARE(told, QStringList{name + QStringLiteral(": ") + entries.at(1)});
    QCOMPARE(box->property("displayText").toString(), entries.at(1));
    QCOMPARE(view_->activeFocusItem(), box);
    // Opened and closed by Escape: the box with the keys is said again.
    QTest::keyClick(view_.get(), Qt::Key_Space);
    // Waits for "opened", which turns true after the opening transition, and not for "visible",
    // which is true from its start. What is said on opening is then out of the way before told is
    // cleared.
    QTRY_VERIFY(box->property("popup").value<QObject*>()->property("opened").toBool());
    told.clear();
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QTRY_VERIFY(!box->property("popup").value<QObject*>()->property("visible").toBool());
    // Escape keeps the earlier choice, so the box is said with the second entry and not the first.
    QTRY_COMPARE(told, QStringList{name + QStringLiteral(": ") + entries.at(1)});
    QCOMPARE(view_->activeFocusItem(), box);
  }

  // The folder chooser is a window of its own, which has the keys while it is
  // open; closed, cancelled or with a folder (once that folder was searched),
  // it leaves them on "Choose profile folder…" again.
  void theFolderChooserGivesTheKeysBack_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancelled") << "cancel";
    QTest::newRow("a folder with a profile") << "found";
    QTest::newRow("a folder without profiles") << "none";
  }
  void theFolderChooserGivesTheKeysBack() {
    QFETCH(QString, answer);
    clock_.runPending();
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    model_->setFocusedControl("chooseFolder");
    QTRY_COMPARE(view_->activeFocusItem(), item("chooseButton"));

    QTest::keyClick(view_.get(), Qt::Key_Space);
    QVERIFY(chooser_.isOpen());
    // A real second window, because the fake chooser opens none. It takes the activation away from
    // the sheet, as a chooser on screen would.
    QWindow dialog;
    dialog.setTitle(chooser_.shown.last().message);
    dialog.resize(320, 240);
    dialog.show();
    dialog.requestActivate();
    QVERIFY(WindowWait::active(&dialog));
    // Qt Quick takes the active focus from an item that becomes disabled. The button therefore
    // can't simply keep the keys while the chooser is open; they have to be given back once it is
    // enabled.
    QVERIFY(!item("chooseButton")->isEnabled());
    dialog.close();
    // The answer comes before the sheet is asked to become active again, so the focus has to be
    // right even when it was set while another window had been in front.
    chooser_.answer(answer == QLatin1String("cancel") ? std::nullopt : std::optional<QString>(home_.filePath("chosen")));
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    if (answer != QLatin1String("cancel")) {
      // Exactly one search for the chosen folder; init() emptied the list and nothing before this
      // starts another. In the cancelled case no search is waited for or answered.
      QCOMPARE(discoveries_.size(), 1);
      QList<BrowserHistoryProfile> found;
      if (answer == QLatin1String("found")) found << profile(B::chrome, home_.filePath("chosen"), "Default");
      // An empty list goes with the noProfilesFound error, a found profile with no error. Both
      // outcomes put up a status line, which shows that the answer was taken in before the focus
      // is checked.
      discoveries_.takeLast()({found, found.isEmpty() ? std::optional(BrowserHistoryReadError::noProfilesFound) : std::nullopt,
                               false});
      QTRY_VERIFY(item("statusLine")->isVisible());
    }
    QTRY_COMPARE(view_->activeFocusItem(), item("chooseButton"));
    QCOMPARE(model_->focusedControl(), QStringLiteral("chooseFolder"));
  }

  // The store makes the rows anew as its list changes (a profile connected,
  // a status line): the keys on a row's Disconnect stay there.
  void theKeysStayOnDisconnectAsTheRowsChange() {
    connectInStore(profile(B::chrome, "/home/u/.config/google-chrome/Default", "Default"), false);
    QTRY_COMPARE(model_->connectedProfileRows().size(), 1);
    clock_.runPending();
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    const QString first = model_->connectedProfileRows().value(0).toMap().value("id").toString();
    model_->setFocusedControl(Model::disconnectControl(first));
    QTRY_COMPARE(view_->activeFocusItem()->objectName(), QStringLiteral("disconnectButton"));

    // The cached answer changes the list of rows while the first row's button has the keys. The
    // checks after it don't wait, so a focus lost for a moment and restored later would fail.
    connectInStore(profile(B::brave, "/home/u/.config/BraveSoftware/Brave-Browser/Profile 1", "Profile 1"), true);
    QCOMPARE(model_->connectedProfileRows().size(), 2);
    QVERIFY(view_->activeFocusItem());
    QCOMPARE(view_->activeFocusItem()->objectName(), QStringLiteral("disconnectButton"));
    QCOMPARE(model_->focusedControl(), Model::disconnectControl(first));
    // The one of the same row.
    QVariant target;
    // All rows' buttons have the same objectName, so the check above would pass on the wrong row.
    // The sheet's own lookup gives the item for this id; a QML function called from C++ takes and
    // returns QVariant.
    QVERIFY(QMetaObject::invokeMethod(view_->rootObject(), "controlFor", Q_RETURN_ARG(QVariant, target),
                                      Q_ARG(QVariant, Model::disconnectControl(first))));
    QCOMPARE(view_->activeFocusItem(), target.value<QQuickItem*>());
  }

  // The sheet's half-size texts at their sizes in the screen's pixels.
  void halfSizeTexts_data() {
    QTest::addColumn<QString>("text");  // empty: the connected profile's label; or a control's name
    QTest::addColumn<double>("pixels");
    QTest::newRow("subtitle") << "Connect a browser profile to add visited domains to website suggestions." << 12.5;
    QTest::newRow("connected profiles") << "CONNECTED PROFILES" << 10.5;
    QTest::newRow("profile label") << QString() << 12.5;
    QTest::newRow("Disconnect") << "disconnectButton" << 11.5;  // a styled button: its font
  }
  void halfSizeTexts() {
    QFETCH(QString, text);
    QFETCH(double, pixels);
    connectInStore(profile(B::chrome, "/home/u/.config/google-chrome/Default", "Default"), false);
    QTRY_VERIFY(model_->hasConnectedProfiles());
    // The label is made by the model, so it is read from there and not written into the data
    // table. QFETCH made text a local variable, so this changes nothing for other rows.
    if (text.isEmpty()) text = model_->connectedProfileRows().value(0).toMap().value("label").toString();
    QQuickItem* shown = nullptr;
    // The table's string is tried first as a text on show and then as an item's name. The
    // assignments sit inside the wait, so shown holds the item found by the try that succeeded.
    QTRY_VERIFY((shown = TextSizes::textItem(view_->rootObject(), text)) ||
                (shown = QuickClicks::findItem(view_->rootObject(), text)));
    QCOMPARE(TextSizes::pixels(shown), pixels);
  }

  // A screen reader presses the pickers as a click would: the list opens.
  void aScreenReaderOpensThePickers() {
    QQuickItem* picker = item("browserPicker");
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(picker);
    QVERIFY(node && node->actionInterface());
    QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Browser"));
    QVERIFY(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QObject* list = picker->property("popup").value<QObject*>();
    // The list has to be closed beforehand, or finding it open after the press would prove
    // nothing.
    QVERIFY(list && !list->property("visible").toBool());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(list->property("visible").toBool());
  }

  void tabAndEscape() {
    clock_.runPending();
    QTRY_VERIFY(item("browserPicker")->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    // Tab goes from the Browser picker straight to "findProfiles" because no profiles were found
    // yet and the Profile picker between them is hidden.
    QCOMPARE(model_->focusedControl(), QStringLiteral("findProfiles"));
    QTRY_VERIFY(item("findButton")->hasActiveFocus());
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so a plain Key_Tab with Shift
    // would not be what a keyboard sends.
    QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(item("browserPicker")->hasActiveFocus());

    // A click moves the view-model's focus along.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                      item("chooseButton")->mapToScene(QPointF(10, 10)).toPoint());
    // The click opened the chooser once. While it is open, the sheet shows progress and disables
    // the button, so a second chooser can't be opened on top of it; the cancel below ends both.
    QCOMPARE(chooser_.shown.size(), 1);
    QTRY_VERIFY(item("progress")->isVisible());
    QVERIFY(!item("chooseButton")->isEnabled());
    chooser_.answer(std::nullopt);
    QTRY_VERIFY(!item("progress")->isVisible());

    QSignalSpy dismissed(model_.get(), &Model::dismissRequested);
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QCOMPARE(dismissed.size(), 1);
  }

  // Return and the keypad's Enter press the button with the keys, as Space
  // does; Ctrl+Return stays the sheet's own (connect the selected profile),
  // whatever has the keys, and Return on a picker presses nothing.
  void returnPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("control");  // the view-model's name for it; "disconnect" for the row's
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("outcome");
    // Test data must have exactly the column's type, and the key and modifier enums would not
    // match the int columns. Plain ints here, and the int() cast in the Ctrl row, take care of
    // that.
    const int ret = Qt::Key_Return, enter = Qt::Key_Enter, none = Qt::NoModifier, keypad = Qt::KeypadModifier;
    QTest::newRow("Done, Return") << "done" << ret << none << "dismissed";
    QTest::newRow("Done, keypad Enter") << "done" << enter << keypad << "dismissed";
    QTest::newRow("Find profiles, Return") << "findProfiles" << ret << none << "looked";
    QTest::newRow("Choose profile folder, Return") << "chooseFolder" << ret << none << "chooser";
    QTest::newRow("Connect selected profile, keypad Enter") << "connect" << enter << keypad << "connecting";
    QTest::newRow("Disconnect, Return") << "disconnect" << ret << none << "disconnected";
    // Done has the keys, yet the expected outcome is a connect and no dismissal: the sheet's
    // shortcut has to win over the focused button.
    QTest::newRow("Done, Ctrl+Return connects") << "done" << ret << int(Qt::ControlModifier) << "connecting";
    QTest::newRow("browser picker, Return") << "browser" << ret << none << "nothing";
  }
  void returnPressesTheFocusedButton() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, outcome);
    // Sets up a state in which every button in the table has something to act on: a connected
    // "Default" to disconnect and a found "Profile 2" to connect.
    connectInStore(profile(B::chrome, "/home/u/.config/google-chrome/Default", "Default"), false);
    QTRY_VERIFY(model_->hasConnectedProfiles());
    model_->setSelectedBrowser(B::chrome);
    model_->discoverProfiles("/data", std::nullopt);
    discoveries_.takeLast()({{profile(B::chrome, "/d/Profile 2", "Profile 2")}, std::nullopt, false});
    QTRY_VERIFY(item("connectButton")->isVisible() && item("connectButton")->isEnabled());
    clock_.runPending();
    view_->requestActivate();
    QVERIFY(WindowWait::active(view_.get()));
    if (control == QLatin1String("disconnect"))
      control += QLatin1Char(':') + model_->connectedProfileRows().value(0).toMap().value("id").toString();
    model_->setFocusedControl(control);
    QVariant target;
    QVERIFY(QMetaObject::invokeMethod(view_->rootObject(), "controlFor", Q_RETURN_ARG(QVariant, target),
                                      Q_ARG(QVariant, control)));
    QVERIFY(target.value<QQuickItem*>());
    QTRY_COMPARE(view_->activeFocusItem(), target.value<QQuickItem*>());

    QSignalSpy dismissed(model_.get(), &Model::dismissRequested);
    // Counts before the key press. Index calls may be left over from other tests, so growth is
    // compared and not the totals. Each effect is then checked in every row: the expected one must
    // happen and the others must not, which for "nothing" means none at all.
    const qsizetype chosen = chooser_.shown.size(), looks = discoveries_.size(), reads = index_.calls.size();
    const QString status = model_->property("statusMessage").toString();
    QTest::keyClick(view_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    clock_.runPending();
    QCOMPARE(dismissed.size(), outcome == QLatin1String("dismissed") ? 1 : 0);
    QCOMPARE(chooser_.shown.size() > chosen, outcome == QLatin1String("chooser"));
    // "Find profiles" may start a search or, with nothing in the empty home folder, just change
    // the status line; either counts. The status is considered in that row alone, because other
    // actions, such as a disconnect, may change it too.
    QCOMPARE(discoveries_.size() > looks || (outcome == QLatin1String("looked") &&
                                              model_->property("statusMessage").toString() != status),
             outcome == QLatin1String("looked"));
    QCOMPARE(index_.calls.size() > reads, outcome == QLatin1String("connecting"));
    QCOMPARE(model_->hasConnectedProfiles(), outcome != QLatin1String("disconnected"));
    // The chooser is shared by all tests, so it is not left open with an answer still due to a
    // model that cleanup() is about to destroy.
    if (outcome == QLatin1String("chooser")) chooser_.answer(std::nullopt);
  }

  // A badge without an icon draws the site's initial at max(size × 0.64, 8),
  // fractions kept, whatever the screen's dpi.
  void faviconInitialAtItsSize_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("pixels");
    // 10 × 0.64 is 6.4, below the least size, so 8 is used. 15 gives 9.6 and 16 gives 10.24, which
    // a font set in whole pixels could not hold; 25 gives 16 exactly.
    QTest::newRow("10, the least letter") << 10.0 << 96 << 8.0;
    QTest::newRow("15") << 15.0 << 96 << 9.6;
    QTest::newRow("16") << 16.0 << 96 << 10.24;
    // Same badge and same expected pixels as the row above at another dpi: a point size worked out
    // for 96 dpi would come out a quarter larger here, at 12.8.
    QTest::newRow("16 at 120 dpi") << 16.0 << 120 << 10.24;
    QTest::newRow("25") << 25.0 << 96 << 16.0;
  }
  void faviconInitialAtItsSize() {
    QFETCH(double, size);
    QFETCH(int, dpi);
    QFETCH(double, pixels);
    InMemoryUserDefaults defaults;
    WebsiteIconStore icons(defaults);
    WebsiteFaviconImageCache cache(icons, clock_);
    // The cache is a static setting shared by all badges, while this one lives on the stack. It is
    // set back to null before the test ends so that later badges don't reach a destroyed cache.
    WebsiteFaviconBadgeItem::setImageCache(&cache);
    WebsiteFaviconBadgeItem badge;
    badge.setFetchesIcon(false);  // no icon: the letter
    badge.setDomain("youtube.com");
    badge.setSize(size);
    badge.setWidth(size);
    badge.setHeight(size);
    QVERIFY(!badge.hasImage());
    TextRecorder device(dpi);
    QPainter painter(&device);
    // Painted straight onto the recorder, with no window or scene, so no screen scaling takes part
    // in the measured size.
    badge.paint(&painter);
    painter.end();
    WebsiteFaviconBadgeItem::setImageCache(nullptr);
    QCOMPARE(device.pixels().size(), 1);
    // A small tolerance, since the size may have gone through points and back; it is far below the
    // 0.24 that rounding to whole pixels would cost at size 16.
    QVERIFY2(std::abs(device.pixels().first() - pixels) < 1e-6, qPrintable(QString::number(device.pixels().first())));
  }

  void faviconBadges() {
    InMemoryUserDefaults defaults;
    WebsiteIconStore icons(defaults);
    WebsiteFaviconImageCache cache(icons, clock_);
    // known.example serves a red icon from this loopback server; the other sites have none.
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(QColor("#E53935"));
    QByteArray redPng;
    QBuffer buffer(&redPng);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(red.save(&buffer, "PNG"));
    LoopbackHttpServer sites;
    // The Host header decides the reply, because every site is reached through this one server.
    // The PNG is captured by reference and has to outlive the server's use of it.
    sites.route = [&](const LoopbackHttpServer::Received& r) {
      return r.headers.value("host") == "known.example" ? LoopbackHttpServer::Reply::with(200, redPng)
                                                        : LoopbackHttpServer::Reply::with(404, "<html>Not found</html>");
    };
    // Port, decoder and cache are all set before the QML is loaded, because its badges may ask for
    // their icons as soon as they have a domain.
    cache.setPlainLoopbackPortForTesting(sites.port());
    cache.setDecoderProgramForTesting(BuiltPaths::resolve(KELVO_ICON_DECODER_PATH));
    WebsiteFaviconBadgeItem::setImageCache(&cache);

    QQuickView badges;
    KelvoQml::prepareEngine(*badges.engine());
    badges.setResizeMode(QQuickView::SizeViewToRootObject);
    badges.setSource(QUrl(QStringLiteral("qrc:/kelvo/tests/FaviconBadges.qml")));
    QVERIFY2(badges.status() == QQuickView::Ready, qPrintable(QDebug::toString(badges.errors())));
    badges.show();
    QVERIFY(WindowWait::exposed(&badges));
    auto* root = badges.rootObject();
    auto* known = root->findChild<WebsiteFaviconBadgeItem*>("known");
    auto* digit = root->findChild<WebsiteFaviconBadgeItem*>("digit");
    auto* none = root->findChild<WebsiteFaviconBadgeItem*>("none");
    QCOMPARE(digit->initial(), QStringLiteral("9"));
    // U+2022 is the bullet shown in place of an initial by the badge named "none".
    QCOMPARE(none->initial(), QStringLiteral("\u2022"));
    QCOMPARE(known->lookupKey(), QStringLiteral("known.example"));
    // The icon has to be fetched and decoded first, so this waits, unlike the checks of the
    // initials.
    QTRY_VERIFY(known->hasImage());

    const QImage image = badges.grabWindow();
    // The platform's name is part of the file name, so an offscreen run and an Xvfb run with the
    // same folder don't overwrite each other's grab.
    if (const QString grabs = qEnvironmentVariable("KELVO_GRAB_DIR"); !grabs.isEmpty())
      image.save(QStringLiteral("%1/favicon-badges-%2.png").arg(grabs, QGuiApplication::platformName()));
    const QPointF centre = known->mapToScene(QPointF(known->width() / 2, known->height() / 2));
    // Item positions are in device-independent pixels and the grab is in real ones. At a ratio of
    // 2, a centre of (20, 20) is the pixel (40, 40).
    QCOMPARE(image.pixelColor((centre * image.devicePixelRatio()).toPoint()).rgb(), QColor("#E53935").rgb());
    QVERIFY(coloursIn(image, digit) > 2);

    // A badge made again for a known site shows the icon at once.
    auto* again = new WebsiteFaviconBadgeItem;
    again->setDomain("https://www.Known.example/");
    QVERIFY(again->hasImage());
    delete again;

    // A site known only from browser history is never asked for its icon,
    // unless the icon is cached already.
    const qsizetype asked = sites.received.size();
    WebsiteFaviconBadgeItem visited;
    visited.setFetchesIcon(false);
    visited.setDomain("visited.example");
    WebsiteFaviconBadgeItem cachedVisited;
    cachedVisited.setFetchesIcon(false);
    cachedVisited.setDomain("known.example");
    QVERIFY(cachedVisited.hasImage());
    WebsiteFaviconBadgeItem fetched;
    // This request also marks the end of the wait. It is made last, and the total must be exactly
    // one more than before, so a request for visited.example or a second one for known.example
    // would show in the count.
    fetched.setDomain("other.example");
    QTRY_COMPARE(sites.received.size(), asked + 1);  // other.example only
    QCOMPARE(sites.received.last().headers.value("host"), QByteArray("other.example"));
    QVERIFY(!visited.hasImage());
    // Cleared while the local cache still exists; the badges declared after it are destroyed first
    // when the function returns.
    WebsiteFaviconBadgeItem::setImageCache(nullptr);
  }
};

// Makes the application object and runs the private slots as tests, with each "_data" slot
// supplying the rows of its namesake. The moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestConnectionSheetView)
#include "tst_connectionsheetview.moc"
