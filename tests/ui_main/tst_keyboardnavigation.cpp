// The main window's keyboard layer: the chord table, what a text field keeps
// for itself, the monitor's life with its window, and the focus targets.
#include "ui/kit/KelvoQml.h"
#include "ui/main/KelvoFocusKeyboardTarget.h"
#include "ui/main/SessionKeyboardNavigation.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include "support/WindowWait.h"

using Command = SessionKeyboardNavigation::Command;
namespace C = SessionKeyboardNavigationCommand;

class TestKeyboardNavigation : public QObject {
  Q_OBJECT

 private slots:
  void chords_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The column is an int so that -1 can stand for no command; chords() maps an empty result to
    // it.
    QTest::addColumn<int>("command");  // -1: passes untouched
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
              meta = Qt::MetaModifier, keypad = Qt::KeypadModifier;
    QTest::newRow("up") << int(Qt::Key_Up) << none << int(C::moveUp);
    // Qt adds the keypad modifier to keys from the number pad, and it must not change the command.
    // The two keypad Enter rows check the same, once together with Ctrl.
    QTest::newRow("up on the keypad") << int(Qt::Key_Up) << keypad << int(C::moveUp);
    QTest::newRow("down") << int(Qt::Key_Down) << none << int(C::moveDown);
    QTest::newRow("shift down") << int(Qt::Key_Down) << shift << -1;
    QTest::newRow("space") << int(Qt::Key_Space) << none << int(C::toggleSelection);
    QTest::newRow("tab") << int(Qt::Key_Tab) << none << int(C::focusNext);
    QTest::newRow("shift tab") << int(Qt::Key_Tab) << shift << int(C::focusPrevious);
    // Qt usually reports Shift+Tab as Key_Backtab with Shift still set. The rows around this one
    // cover the other forms, and all must step backwards.
    QTest::newRow("backtab") << int(Qt::Key_Backtab) << shift << int(C::focusPrevious);
    QTest::newRow("backtab without shift") << int(Qt::Key_Backtab) << none << int(C::focusPrevious);
    QTest::newRow("ctrl tab") << int(Qt::Key_Tab) << ctrl << -1;
    QTest::newRow("alt tab") << int(Qt::Key_Tab) << alt << -1;
    // Alt rules the chord out even where Shift alone would give focusPrevious.
    QTest::newRow("shift alt tab") << int(Qt::Key_Backtab) << (shift | alt) << -1;
    QTest::newRow("return") << int(Qt::Key_Return) << none << int(C::submitFocusedItem);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << keypad << int(C::submitFocusedItem);
    QTest::newRow("ctrl return") << int(Qt::Key_Return) << ctrl << int(C::apply);
    QTest::newRow("ctrl keypad enter") << int(Qt::Key_Enter) << (ctrl | keypad) << int(C::apply);
    QTest::newRow("shift return") << int(Qt::Key_Return) << shift << -1;
    QTest::newRow("alt return") << int(Qt::Key_Return) << alt << -1;
    QTest::newRow("meta return") << int(Qt::Key_Return) << meta << -1;
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << int(C::cancel);
    QTest::newRow("shift escape") << int(Qt::Key_Escape) << shift << -1;
    QTest::newRow("a letter") << int(Qt::Key_A) << none << -1;
  }
  void chords() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, command);
    const auto found = SessionKeyboardNavigation::commandFor(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(found ? int(*found) : -1, command);
  }

  void textEntryKeepsReturnAndCompositionKeepsEverything_data() {
    QTest::addColumn<bool>("isTextEntry");
    QTest::addColumn<bool>("hasMarkedText");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("return, no field") << false << false << int(C::submitFocusedItem) << true;
    // Of the commands tried in a field without composition, plain Return is the only one held
    // back; Ctrl+Return, Space and Escape still go out.
    QTest::newRow("return in a field") << true << false << int(C::submitFocusedItem) << false;
    QTest::newRow("ctrl return in a field") << true << false << int(C::apply) << true;
    QTest::newRow("space in a field") << true << false << int(C::toggleSelection) << true;
    QTest::newRow("escape in a field") << true << false << int(C::cancel) << true;
    // While text is being composed, Escape and Tab are held back too, although the same field lets
    // Escape through otherwise.
    QTest::newRow("escape while composing") << true << true << int(C::cancel) << false;
    QTest::newRow("tab while composing") << true << true << int(C::focusNext) << false;
  }
  void textEntryKeepsReturnAndCompositionKeepsEverything() {
    QFETCH(bool, isTextEntry);
    QFETCH(bool, hasMarkedText);
    QFETCH(int, command);
    QFETCH(bool, delivered);
    SessionKeyboardNavigation::TextFocus focus{isTextEntry, hasMarkedText};
    QCOMPARE(SessionKeyboardNavigation::isDeliverable(Command(command), focus), delivered);
  }

  void monitorDeliversWhileActiveInItsActiveWindow() {
    QQuickView view;
    KelvoQml::prepareEngine(*view.engine());
    view.setSource(QUrl(QStringLiteral("data:text/plain,") +
                        QStringLiteral("import QtQuick\nItem { width: 200; height: 100\n"
                                       "TextInput { objectName: 'field'; width: 100; height: 20 } }")));
    QCOMPARE(view.status(), QQuickView::Ready);
    // The monitor starts with no parent item. setParentItem later sets only the visual parent and
    // not the QObject owner, so the test deletes it itself at the end.
    auto* monitor = new SessionKeyboardNavigationMonitor;
    QList<Command> received;
    // The handler returns this by reference, so the test can change the answer between key
    // presses: true swallows the key, false lets it go on to the focused item.
    bool answer = true;
    monitor->onCommand = [&](Command c) {
      received << c;
      return answer;
    };
    // Being active is not enough: monitoring also needs a window, which arrives with the parent
    // item below.
    monitor->setActive(true);
    QVERIFY(!monitor->isMonitoring());  // not in a window yet
    monitor->setParentItem(view.rootObject());
    QVERIFY(monitor->isMonitoring());
    view.show();
    view.requestActivate();
    // Activation is asynchronous, so the keys wait for it; sent earlier, they could meet a window
    // that is not yet active.
    QVERIFY(WindowWait::active(&view));

    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_A);
    // Each click is a press and a release, yet each command is listed once. The letter A has no
    // command and leaves no entry.
    QCOMPARE(received, (QList<Command>{C::moveDown, C::focusPrevious}));

    // In a field, Return goes to the field; a declined Space reaches it as well.
    auto* field = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("field"));
    // From here the focused item is a text entry, which changes what happens to Return.
    field->forceActiveFocus();
    received.clear();
    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(received, QList<Command>{});
    // With false, the command is still offered first and the Space then types into the field.
    answer = false;
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(received, QList<Command>{C::toggleSelection});
    QCOMPARE(field->property("text").toString(), QStringLiteral(" "));
    answer = true;
    // The field already holds one space from the declined press, so a second one here would show
    // that the accepted key had leaked through.
    QTest::keyClick(&view, Qt::Key_Space);  // swallowed
    QCOMPARE(field->property("text").toString(), QStringLiteral(" "));

    // Inactive: nothing is delivered and the monitor is gone.
    monitor->setActive(false);
    QVERIFY(!monitor->isMonitoring());
    received.clear();
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(received, QList<Command>{});
    // Switching back on resumes at once, as the monitor never left the window.
    monitor->setActive(true);
    QVERIFY(monitor->isMonitoring());
    // Leaving the window ends the monitoring although the monitor is still set active.
    monitor->setParentItem(nullptr);
    QVERIFY(!monitor->isMonitoring());
    delete monitor;
  }

  void aQmlOwnerAnswersThroughItsHandler() {
    QQuickView view;
    KelvoQml::prepareEngine(*view.engine());
    view.setSource(QUrl(QStringLiteral("data:text/plain,") +
                        QStringLiteral("import QtQuick\nimport Kelvo.Main\nItem { width: 200; height: 100\n"
                                       "property var seen: []\n"
                                       "SessionKeyboardNavigationMonitor { isActive: true\n"
                                       "handler: function(c) { seen.push(c); return c === SessionKeyboardNavigationCommand.cancel } } }")));
    // A failed load stops here with the QML errors in the message, before rootObject() is used.
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(QDebug::toString(view.errors())));
    view.show();
    view.requestActivate();
    QVERIFY(WindowWait::active(&view));
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_Up);
    const QVariantList seen = view.rootObject()->property("seen").toList();
    // Up is listed although the handler accepts only cancel: the answer decides what becomes of
    // the key, not whether the handler is asked.
    QCOMPARE(seen, (QVariantList{int(C::cancel), int(C::moveUp)}));
  }

  void focusTargetsCompareCaseAndPayload() {
    using T = KelvoFocusKeyboardTarget;
    const QUuid id = QUuid::createUuid();
    QVERIFY(T::preset(T::presetUse, id) == T::preset(T::presetUse, id));
    QVERIFY(T::preset(T::presetUse, id) != T::preset(T::presetDelete, id));
    // Two fresh ids differ, so the payload counts even where the case is the same.
    QVERIFY(T::preset(T::presetUse, id) != T::preset(T::presetUse, QUuid::createUuid()));
    // The payloads differ only in upper and lower case and must stay distinct.
    QVERIFY(T::text(T::removeBlockedApp, "com.Example.App") != T::text(T::removeBlockedApp, "com.example.app"));
    QVERIFY(T::text(T::removeWebsite, "example.com") != T::text(T::removeBlockedApp, "example.com"));
    QVERIFY(T::plain(T::sidebarHome) == T::plain(T::sidebarHome));
    // Equal targets must hash alike, or the QSet below could miss an entry it holds.
    QCOMPARE(qHash(T::preset(T::presetUse, id)), qHash(T::preset(T::presetUse, id)));
    // Two of the three share the id and differ only in case, so a size of 3 shows that neither
    // replaced the other.
    QSet<T> set{T::plain(T::savePreset), T::preset(T::presetUse, id), T::preset(T::presetDelete, id)};
    QCOMPARE(set.size(), 3);
    QVERIFY(set.contains(T::preset(T::presetDelete, id)));
    // These two checks pin the numbers at both places, so a change to the enum that moves either
    // one is noticed.
    QCOMPARE(int(T::sidebarHome), 0);
    QCOMPARE(int(T::activeWebsiteScope), 27);
  }

  // Views name a target by its key: the case alone, or the case and its payload.
  void focusTargetKeysForViews_data() {
    using T = KelvoFocusKeyboardTarget;
    QTest::addColumn<T>("target");
    QTest::addColumn<QString>("key");
    // The id is fixed so that the expected key can be written out. The key carries it in upper
    // case and without braces, unlike the form parsed here.
    const QUuid id = QUuid::fromString(QStringLiteral("{0b4e7a52-39d1-4f4e-9d1c-5a7e2f1c9e01}"));
    QTest::newRow("plain") << T::plain(T::presetName) << QStringLiteral("presetName");
    QTest::newRow("app") << T::text(T::removeBlockedApp, QStringLiteral("org.example.Mail"))
                         << QStringLiteral("removeBlockedApp:org.example.Mail");
    // The payload is not escaped, so whoever splits a key has to do it at the first colon.
    QTest::newRow("domain with a colon") << T::text(T::removeWebsite, QStringLiteral("example.com:8080"))
                                         << QStringLiteral("removeWebsite:example.com:8080");
    // The colon stays even with nothing behind it, which tells an empty payload from a target
    // without one.
    QTest::newRow("empty text payload") << T::text(T::removeWebsite, QString()) << QStringLiteral("removeWebsite:");
    QTest::newRow("preset") << T::preset(T::presetUse, id)
                            << QStringLiteral("presetUse:0B4E7A52-39D1-4F4E-9D1C-5A7E2F1C9E01");
  }
  void focusTargetKeysForViews() {
    QFETCH(KelvoFocusKeyboardTarget, target);
    QFETCH(QString, key);
    QCOMPARE(target.key(), key);
    QQmlEngine engine;
    // Reads the key as a script property too, the way QML sees it, and expects the same string as
    // from C++.
    QCOMPARE(engine.toScriptValue(target).property(QStringLiteral("key")).toString(), key);
  }
};

// Unlike an appless main, this creates the application object that QQuickView and its events need.
QTEST_MAIN(TestKeyboardNavigation)
#include "tst_keyboardnavigation.moc"
