// Home's app chooser from the keys, in the main window over its live screens:
// the dialog opens from the "Add apps" control, Space ticks an app, Return
// on "Apply" (or Escape) closes it, and the keys come back to the control
// that opened it, a control a screen reader names: never a bare panel.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "app/shell/MainWindowController.h"
#include "platform/Accessibility.h"
#include "platform/Keychain.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/InMemoryKeychain.h"
#include "session/SessionStore.h"
#include "support/AnimationClock.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/presets/KelvoAppPicker.h"
#include "ui/tour/FirstRunTourController.h"
#include "MainWindowWorld.h"

namespace {

// Past every entrance and exit.
void settle() {
  AnimationClock clock;
  clock.advance(1200);
}

QString pathOf(const QQuickItem* item) {
  if (!item) return QStringLiteral("(nothing)");
  QStringList parts;
  const QString type = QString::fromLatin1(item->metaObject()->className()).section(QLatin1String("_QML"), 0, 0);
  parts << (item->objectName().isEmpty() ? type : type + QLatin1Char('(') + item->objectName() + QLatin1Char(')'));
  for (const QQuickItem* up = item->parentItem(); up && parts.size() < 4; up = up->parentItem())
    if (!up->objectName().isEmpty()) parts.prepend(up->objectName());
  return parts.join(QLatin1Char('/'));
}

}  // namespace

class TestDialogKeys : public QObject {
  Q_OBJECT

  // The desktop's applications: one of ours, none of the machine's.
  QTemporaryDir data_;
  MainWindowWorld world_;

  QQuickWindow* window() { return world_.main->window(); }
  QQuickItem* focused() { return window()->activeFocusItem(); }
  KelvoFocusViewModel* home() {
    const auto find = [this] { return window()->contentItem()->findChild<KelvoFocusViewModel*>(); };
    (void)QTest::qWaitFor([&] { return find() != nullptr; });
    return find();
  }
  KelvoAddAppsModel* picker() { return window()->contentItem()->findChild<KelvoAddAppsModel*>(); }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window(), k, modifiers);
    world_.clock->runPending();
  }
  // Past the dialogs' entrances and exits, which run on the clock too.
  void run() {
    for (int i = 0; i < 3; ++i) {
      settle();
      world_.clock->advance(0.5);
      world_.clock->runPending();
      QCoreApplication::processEvents();
    }
  }

 private slots:
  void initTestCase() {
    QVERIFY(data_.isValid());
    QVERIFY(QDir().mkpath(data_.filePath(QStringLiteral("home/applications"))));
    QFile entry(data_.filePath(QStringLiteral("home/applications/org.example.Maps.desktop")));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Map Maker\nExec=maps\n");
    entry.close();
    qputenv("XDG_DATA_HOME", data_.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_DIRS", data_.filePath(QStringLiteral("none")).toUtf8());
    world_.setUp();
    FocusSessionPreset p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Deep Work");
    p.blockedDomains = {QStringLiteral("news.example")};
    p.icon = QStringLiteral("target");
    p.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    QCOMPARE(SessionStore::shared().createSessionResult(p), SessionStore::MutationResult::success);
  }
  void cleanupTestCase() {
    world_.tearDown();
  }
  void init() {
    world_.open();
    window()->requestActivate();
    QVERIFY(WindowWait::active(window()));
    world_.clock->runPending();
    settle();
  }
  void cleanup() {
    world_.close();
  }

  void closingTheAppChooserGivesTheKeysBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Return on Apply") << "Return";
    QTest::newRow("Space on Apply") << "Space";
    QTest::newRow("Escape") << "Escape";
  }
  void closingTheAppChooserGivesTheKeysBack() {
    QFETCH(QString, how);
    KelvoFocusViewModel* model = home();
    QVERIFY(model);
    model->openPresetEditorForNew();
    run();
    // The keys on "Add apps", as Tab brings them; Space opens the chooser.
    model->focusByKey(QStringLiteral("addBlockedApp"));
    run();
    QQuickItem* opener = focused();
    QAccessibleInterface* openerElement = opener ? QAccessible::queryAccessibleInterface(opener) : nullptr;
    QVERIFY2(openerElement && !openerElement->text(QAccessible::Name).isEmpty(), qPrintable(pathOf(opener)));
    const QString openerName = openerElement->text(QAccessible::Name);
    key(Qt::Key_Space);
    QTRY_VERIFY(model->showAddApps());
    run();
    KelvoAddAppsModel* chooser = picker();
    QVERIFY(chooser);
    QTRY_COMPARE(chooser->focusedTarget(), QStringLiteral("search"));
    if (how != QLatin1String("Escape")) {
      // An app ticked by the keys: its row ringed, Space.
      QTRY_VERIFY(!chooser->property("visibleApps").toList().isEmpty());
      chooser->setFocusedTarget(QStringLiteral("row:org.example.Maps.desktop"));
      run();
      key(Qt::Key_Space);
      QTRY_VERIFY(chooser->canApply());
      chooser->setFocusedTarget(QStringLiteral("apply"));
      run();
      key(how == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    } else {
      // One step back a press: out of the search field, then the dialog.
      for (int i = 0; i < 3 && model->showAddApps(); ++i) {
        key(Qt::Key_Escape);
        run();
      }
    }
    QTRY_VERIFY(!model->showAddApps());
    run();
    QTRY_VERIFY(!picker());
    run();
    QQuickItem* keys = focused();
    QAccessibleInterface* element = keys ? QAccessible::queryAccessibleInterface(keys) : nullptr;
    QVERIFY2(element && element->role() == QAccessible::Button && element->text(QAccessible::Name) == openerName,
             qPrintable(QStringLiteral("the keys are on ") + pathOf(keys) + QStringLiteral(" \"") +
                        (element ? element->text(QAccessible::Name) : QString()) + QLatin1Char('"')));
    // And they work there: Space opens the chooser again.
    key(Qt::Key_Space);
    QTRY_VERIFY(model->showAddApps());
    // The next row starts from a new preset's empty draft.
    key(Qt::Key_Escape);
    run();
    model->cancelNewPresetCreation();
  }
};

QTEST_MAIN(TestDialogKeys)
#include "tst_dialogkeys.moc"
