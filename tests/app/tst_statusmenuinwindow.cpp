// The main window's "Kelvo" line opens the status menu (the tray's own,
// built by the same builder) whatever the desktop's panel: a tray icon is
// often out of reach of the keys and of a screen reader. From it a
// background sound plays from a file already on this computer.
#include <QAccessible>
#include <QMenu>
#include <QQuickItem>
#include <QTest>
#include <QWidgetAction>

#include "support/NatureSoundFakes.h"
#include "support/WindowWait.h"
#include "ShellFixture.h"
#include "sounds/NatureSoundCache.h"
#include "sounds/NatureSoundManager.h"
#include "app/statusitem/StatusMenu.h"
#include "app/statusitem/StatusMenuInWindow.h"
#include "menubar/MenuFixture.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

namespace {
// Depth-first search through the visual children, so each branch is followed to its end before the
// next sibling is looked at and the first match wins. The starting item itself is not tested, and
// null comes back when no descendant has the name.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// Matches on the start of the text, so an entry may carry more after its title. Submenus are not
// entered: their actions need a second lookup on the submenu itself.
QAction* actionTitled(QMenu& menu, const QString& prefix) {
  for (QAction* a : menu.actions())
    if (a->text().startsWith(prefix)) return a;
  return nullptr;
}
}  // namespace

class TestStatusMenuInWindow : public QObject {
  Q_OBJECT

 private slots:
  void theWindowOpensTheMenuAndPlaysASound() {
    ShellFixture shell;
    shell.completeOnboarding();
    auto delegate = shell.makeDelegate();
    delegate->showMainWindow();
    QQuickWindow* window = delegate->mainWindowController()->window();
    QVERIFY(WindowWait::exposed(window));
    auto& navigation = delegate->mainWindowController()->navigationModel();

    // A background sound whose file is already in the cache folder.
    QTemporaryDir dir;
    QNetworkAccessManager network;
    // Work the decoder hands to this function is queued on the shell's clock and waits there until
    // the clock's pending work is run.
    FakeNatureSoundDecoder decoder{[&shell](std::function<void()> fn) { shell.clock.post(std::move(fn)); }};
    FakeNatureSoundOutput output;
    // Nothing listens on port 1: a download would fail at once.
    NatureSoundCache cache{dir.path(), QUrl(QStringLiteral("http://127.0.0.1:1/")), network, decoder, shell.clock};
    NatureSoundManager sounds({shell.defaults, shell.center, shell.clock, cache, output, [] {},
                               [](double) { return 0.0; }, [](const QString&) {}});
    // first() needs a list that is not empty, so at least one sound must be visible here.
    const NatureSound sound = sounds.visibleSounds().first();
    {
      // The inner scope closes the file before anything plays it. It has only a length and no
      // audio; the samples are set on the fake decoder instead.
      QFile file(cache.cachedPath(sound));
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.resize(NatureSoundCache::kMinimumFileSize));
    }
    decoder.pcm = makePcm(2.0);

    MenuWorld world;
    MenuServices services = world.services();
    // Bound before the builder is made and the menu rebuilt, so that the entries are built with
    // this manager behind them.
    StatusMenu::bindSounds(services, sounds);
    StatusMenu menu(std::make_unique<MenuBuilder>(services, shell.center, shell.clock, QStringLiteral("Kelvo")));
    menu.builder().rebuildMenu();

    // The function hands out the address of a local, so the menu must outlive the offer; declared
    // later, the offer is destroyed first.
    StatusMenuInWindow offer([&menu] { return &menu; });
    offer.attach(&navigation);
    QVERIFY(navigation.offersStatusMenu());
    QQuickItem* brand = findItem(window->contentItem(), QStringLiteral("brandLineMenuArea"));
    QVERIFY(brand);
    QTRY_VERIFY(brand->isVisible());
    QVERIFY(findItem(window->contentItem(), QStringLiteral("brandLineMenuIndicator"))->isVisible());
    // The click takes window coordinates, which are those of the scene. An unscaled area of 120 by
    // 40 at (16, 200) has its centre at (60, 20), which maps to (76, 220).
    const QPoint at = brand->mapToScene(QPointF(brand->width() / 2, brand->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTRY_VERIFY(menu.menu().isVisible());

    // Background Sounds, then the sound: it plays from the file on disk.
    QAction* soundsAction = actionTitled(menu.menu(), QStringLiteral("Background Sounds"));
    QVERIFY(soundsAction && soundsAction->menu());
    QMenu* soundsMenu = soundsAction->menu();
    soundsMenu->popup(menu.menu().geometry().topRight());
    QVERIFY(WindowWait::exposed(soundsMenu));
    QWidget* row = nullptr;
    // The row is a widget inside its action, so the click goes to that widget and passes through
    // its own mouse handling; triggering the action would bypass it.
    for (QAction* a : soundsMenu->actions())
      if (auto* w = qobject_cast<QWidgetAction*>(a); w && w->text() == sound.title) row = w->defaultWidget();
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QTRY_COMPARE(sounds.selectedSoundID(), sound.id);
    // The whole lambda is run again on each try, so work queued by the previous round gets its
    // turn. Waiting on isPlaying() alone would not run the clock.
    QTRY_VERIFY([&] {
      shell.clock.runPending();
      return sounds.isPlaying();
    }());
    QVERIFY(output.running);
    // Comparing the whole list also fails on a second decode or on another path.
    QCOMPARE(decoder.decoded, QStringList{cache.cachedPath(sound)});
    menu.menu().hide();
    sounds.togglePlayback();  // stops it
  }

  // Keys only: F6 to the sidebar, Down to the "Kelvo" line, which says it
  // opens a menu, and Space opens the menu there.
  void theKeysOpenTheMenu() {
    ShellFixture shell;
    shell.completeOnboarding();
    auto delegate = shell.makeDelegate();
    delegate->showMainWindow();
    QQuickWindow* window = delegate->mainWindowController()->window();
    window->requestActivate();
    // Being exposed is not enough for this test: a Qt Quick window gives an item active focus only
    // while the window itself has focus.
    QVERIFY(WindowWait::active(window));
    auto& navigation = delegate->mainWindowController()->navigationModel();
    MenuWorld world;
    StatusMenu menu(std::make_unique<MenuBuilder>(world.services(), shell.center, shell.clock, QStringLiteral("Kelvo")));
    menu.builder().rebuildMenu();
    StatusMenuInWindow offer([&menu] { return &menu; });
    offer.attach(&navigation);

    QQuickItem* line = findItem(window->contentItem(), QStringLiteral("brandLine"));
    QVERIFY(line && line->parentItem());
    // The named item only serves to find the line; the keys land on its parent, which is also the
    // item that accessibility is asked about.
    line = line->parentItem();
    QTest::keyClick(window, Qt::Key_F6);
    QTRY_COMPARE(window->activeFocusItem(), findItem(window->contentItem(), QStringLiteral("sidebarHome")));
    // From sidebarHome the third Down must land on the line, so a stop added or removed between
    // them changes this count.
    for (int i = 0; i < 3; ++i) QTest::keyClick(window, Qt::Key_Down);
    QTRY_COMPARE(window->activeFocusItem(), line);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(line);
    QVERIFY(element);
    QCOMPARE(element->role(), QAccessible::ButtonMenu);
    QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Kelvo"));
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(menu.menu().isVisible());
    menu.menu().hide();
  }

  // The offer comes with the window; the menu behind it is built only when
  // it first opens, and once.
  void theOfferBuildsTheMenuOnlyWhenItOpens() {
    ShellFixture shell;
    shell.completeOnboarding();
    auto delegate = shell.makeDelegate();
    delegate->showMainWindow();
    QQuickWindow* window = delegate->mainWindowController()->window();
    QVERIFY(WindowWait::exposed(window));
    auto& navigation = delegate->mainWindowController()->navigationModel();

    MenuWorld world;
    std::unique_ptr<StatusMenu> menu;
    int built = 0;
    // Both the menu and the counter are captured by reference, so the test sees what the function
    // did. The second function answers true without touching the menu, so asking it leaves the
    // count at 0.
    StatusMenuInWindow offer([&]() -> StatusMenu* {
                               if (!menu) {
                                 ++built;
                                 menu = std::make_unique<StatusMenu>(std::make_unique<MenuBuilder>(
                                     world.services(), shell.center, shell.clock, QStringLiteral("Kelvo")));
                                 menu->builder().rebuildMenu();
                               }
                               return menu.get();
                             },
                             [] { return true; });
    offer.attach(&navigation);
    offer.refresh();
    QVERIFY(navigation.offersStatusMenu());
    QQuickItem* brand = findItem(window->contentItem(), QStringLiteral("brandLineMenuArea"));
    QVERIFY(brand);
    QTRY_VERIFY(brand->isVisible());
    // Checked once the area is visible, so attaching, refreshing and showing the offer are all
    // covered.
    QCOMPARE(built, 0);

    const QPoint at = brand->mapToScene(QPointF(brand->width() / 2, brand->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    // No waiting here: the menu must be built while the click is handled. This also guards the
    // next line, which would follow a null pointer if nothing had been built.
    QCOMPARE(built, 1);
    QTRY_VERIFY(menu->menu().isVisible());
    menu->menu().hide();
    // The first menu must be gone before the second click, or the visibility check after it could
    // pass on the menu still open.
    QTRY_VERIFY(!menu->menu().isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTRY_VERIFY(menu->menu().isVisible());
    // The second opening went through the same function, found the menu already there and left the
    // count at 1.
    QCOMPARE(built, 1);
    menu->menu().hide();
  }
};

// With Qt Widgets in the build this creates a QApplication, which QMenu and the row widgets need.
QTEST_MAIN(TestStatusMenuInWindow)
#include "tst_statusmenuinwindow.moc"
