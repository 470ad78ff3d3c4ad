// Keys while a screen reader runs, against an AT-SPI registry of the test's
// own, on a throw-away X desktop and bus (the bus's launcher is the test's
// too: it says a screen reader runs and names the same bus as the
// accessibility bus). The registry answers each key's notification only when
// the test lets it, or at once with "used" or "not used": an ordinary key
// reaches the focused item before any answer, and a key the screen reader may
// take for a command waits for it, reaching the item only when not used.
// The test starts itself again on that desktop; skipped, with the reason,
// when Xvfb, openbox or dbus-daemon is missing.
#include <QAccessible>
#include <QAccessibleObject>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QApplication>
#include <QKeySequence>
#include <QMutex>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include "platform/linux/ScreenReaderKeys.h"
#include "support/PrivateSessionBus.h"
#include "support/WindowWait.h"
#include "support/X11TestDesktop.h"
#include "support/MissingPart.h"

namespace {
const char* kChild = "KELVO_SCREEN_READER_KEYS_CHILD";
const char* kMissing = "KELVO_SCREEN_READER_KEYS_MISSING";
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");

// One listener as GetRegisteredEvents lists it: Qt's bridge offers keys only
// while a screen reader listens for something.
struct Listener {
  QString bus, event;
};
QDBusArgument& operator<<(QDBusArgument& out, const Listener& l) {
  out.beginStructure();
  out << l.bus << l.event;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Listener& l) {
  in.beginStructure();
  in >> l.bus >> l.event;
  in.endStructure();
  return in;
}
}  // namespace
Q_DECLARE_METATYPE(Listener)

namespace {
// A key's notification as the registry read it.
struct Heard {
  QString signature;  // the message's
  bool press = false;
  QString name;
  bool operator==(const Heard&) const = default;
};
QDebug operator<<(QDebug d, const Heard& h) {
  return d << h.signature << (h.press ? "press" : "release") << h.name;
}

// The registry, on its own connection and thread, as a screen reader's
// registry answers keys: whether the screen reader used each one.
class FakeRegistry : public QDBusVirtualObject {
 public:
  enum class Answer { later, used, notUsed };

  bool start(const QString& address) {
    address_ = address;
    bus_ = QDBusConnection::connectToBus(address, QStringLiteral("fake-registry"));
    const bool ok = bus_.isConnected() &&
                    bus_.registerVirtualObject(QStringLiteral("/org/a11y"), this, QDBusConnection::SubPath);
    moveToThread(&thread_);
    thread_.start();
    // The accessibility bus's launcher last: Qt's bridge turns on as it appears.
    return ok && bus_.registerService(kRegistry) && bus_.registerService(QStringLiteral("org.a11y.Bus"));
  }
  ~FakeRegistry() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-registry"));
    thread_.quit();
    thread_.wait();
  }
  void answer(Answer answer) {
    QMutexLocker lock(&mutex_);
    answer_ = answer;
  }
  // Answers the keys held so far.
  void answerHeld(bool used) {
    QMutexLocker lock(&mutex_);
    for (const QDBusMessage& call : std::exchange(held_, {})) bus_.send(call.createReply(used));
  }
  QList<Heard> heard() {
    QMutexLocker lock(&mutex_);
    return heard_;
  }
  void forget() {
    QMutexLocker lock(&mutex_);
    heard_.clear();
  }
  int listenerQuestions() {
    QMutexLocker lock(&mutex_);
    return listenerQuestions_;
  }
  // Whether a screen reader listens: with none, GetRegisteredEvents lists
  // nothing; the registry tells of the change.
  void setListening(bool listening) {
    {
      QMutexLocker lock(&mutex_);
      listening_ = listening;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                                   listening ? QStringLiteral("EventListenerRegistered")
                                             : QStringLiteral("EventListenerDeregistered"));
    signal << QStringLiteral(":1.1") << QStringLiteral("object:state-changed:focused");
    bus_.send(signal);
  }
  // As the registry tells of a screen reader's new listener.
  void newListener() {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                                                     QStringLiteral("EventListenerRegistered"));
    signal << QStringLiteral(":1.1") << QStringLiteral("object:state-changed:checked");
    bus_.send(signal);
  }

  bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override {
    if (call.member() == QLatin1String("NotifyListenersSync")) {
      const QDBusArgument event = call.arguments().value(0).value<QDBusArgument>();
      uint type = 0;
      int id = 0, code = 0, modifiers = 0, time = 0;
      QString name;
      bool isText = false;
      event.beginStructure();
      event >> type >> id >> code >> modifiers >> time >> name >> isText;
      event.endStructure();
      QMutexLocker lock(&mutex_);
      heard_ << Heard{call.signature(), type == 0, name};
      if (answer_ == Answer::later) held_ << call;
      else bus.send(call.createReply(answer_ == Answer::used));
    } else if (call.member() == QLatin1String("GetAddress")) {
      // The launcher's: this one bus is the accessibility bus too.
      bus.send(call.createReply(address_));
    } else if (call.member() == QLatin1String("Get") && call.arguments().value(0) == QLatin1String("org.a11y.Status")) {
      // IsEnabled, ScreenReaderEnabled: a screen reader runs.
      bus.send(call.createReply(QVariant::fromValue(QDBusVariant(true))));
    } else if (call.member() == QLatin1String("GetRegisteredEvents")) {
      QMutexLocker lock(&mutex_);
      ++listenerQuestions_;
      QList<Listener> listeners;
      if (listening_) listeners << Listener{QStringLiteral(":1.1"), QStringLiteral("object:state-changed:focused")};
      bus.send(call.createReply(QVariant::fromValue(listeners)));
    } else {
      bus.send(call.createErrorReply(QDBusError::UnknownMethod, call.member()));
    }
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

 private:
  QThread thread_;
  QString address_;
  QDBusConnection bus_{QString()};
  QMutex mutex_;
  Answer answer_ = Answer::later;
  QList<QDBusMessage> held_;
  QList<Heard> heard_;
  int listenerQuestions_ = 0;
  bool listening_ = true;
};

// The focused item: the keys it is pressed with, in order. A control (a
// text field) to assistive technologies, or with `pane` an item with no
// element of its own, as a window's content the keys rest on.
class KeyLog : public QQuickItem {
 public:
  QStringList pressed;
  bool pane = false;

 protected:
  void keyPressEvent(QKeyEvent* e) override { pressed << QKeySequence(e->key()).toString(); }
  void keyReleaseEvent(QKeyEvent*) override {}
};

class KeyLogElement : public QAccessibleObject {
 public:
  using QAccessibleObject::QAccessibleObject;
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(static_cast<QQuickItem*>(object())->window());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? QStringLiteral("Log") : QString(); }
  QAccessible::Role role() const override { return QAccessible::EditableText; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.focusable = true;
    state.focused = static_cast<QQuickItem*>(object())->hasActiveFocus();
    return state;
  }
};
QAccessibleInterface* keyLogElement(const QString&, QObject* object) {
  auto* log = dynamic_cast<KeyLog*>(object);
  return log && !log->pane ? new KeyLogElement(log) : nullptr;
}
}  // namespace

class TestScreenReaderKeys : public QObject {
  Q_OBJECT

  FakeRegistry registry_;
  std::unique_ptr<QQuickWindow> window_;
  KeyLog* log_ = nullptr;
  KeyLog* pane_ = nullptr;

  // Every answer the registry sent has been through Qt's bridge, and any key
  // it let through delivered: a call after them comes back after them.
  void settle() {
    QDBusConnection(QStringLiteral("a11y"))
        .call(QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                                             QStringLiteral("GetRegisteredEvents")));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void start() {
    registry_.forget();
    log_->pressed.clear();
  }
  // The registry's listeners change, and the program has asked what they are
  // now (Qt's bridge and the filter each ask once).
  bool listening(bool listening) {
    const int asked = registry_.listenerQuestions();
    registry_.setListening(listening);
    if (!QTest::qWaitFor([&] { return registry_.listenerQuestions() >= asked + 2; }, kTimeoutMs)) return false;
    settle();
    return true;
  }

 private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsSet(kMissing)) KELVO_MISSING(qEnvironmentVariable(kMissing));
    qDBusRegisterMetaType<Listener>();
    qDBusRegisterMetaType<QList<Listener>>();
    QVERIFY2(registry_.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")), "the registry did not start");
    QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "Qt's bridge did not turn on", kTimeoutMs);
    QAccessible::installFactory(keyLogElement);
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(200, 100);
    pane_ = new KeyLog;
    pane_->pane = true;
    pane_->setParentItem(window_->contentItem());
    log_ = new KeyLog;
    log_->setParentItem(window_->contentItem());
    log_->setFocus(true);
    window_->show();
    window_->requestActivate();
    QVERIFY(WindowWait::active(window_.get()));
    QTRY_VERIFY(log_->hasActiveFocus());
  }
  void cleanupTestCase() { window_.reset(); }
  void init() {
    registry_.answer(FakeRegistry::Answer::later);
    log_->forceActiveFocus();
  }
  void cleanup() { registry_.answerHeld(false); }

  // The key is there the moment it is typed; the registry hears of it as
  // from Qt's bridge, and its late answer brings no second copy.
  void anOrdinaryKeyIsThereBeforeTheAnswer() {
    start();
    QTest::keyClick(window_.get(), Qt::Key_A);
    QCOMPARE(log_->pressed, QStringList{QStringLiteral("A")});
    const QString signature = QStringLiteral("(uiiiisb)");
    QTRY_COMPARE(registry_.heard(), (QList<Heard>{{signature, true, QStringLiteral("a")},
                                                  {signature, false, QStringLiteral("a")}}));
    registry_.answerHeld(true);
    settle();
    QCOMPARE(log_->pressed, QStringList{QStringLiteral("A")});
  }

  // Qt's bridge installs its filter again when the screen reader's listeners
  // change: keys are still there at once after.
  void anOrdinaryKeyIsThereAtOnceAfterTheListenersChange() {
    start();
    const int asked = registry_.listenerQuestions();
    registry_.newListener();
    QTRY_VERIFY(registry_.listenerQuestions() > asked);
    settle();
    QTest::keyClick(window_.get(), Qt::Key_A);
    QCOMPARE(log_->pressed, QStringList{QStringLiteral("A")});
    QTRY_COMPARE(registry_.heard().size(), 2);
  }

  // A key with the screen reader's modifier held (Insert) and a keypad key
  // wait for its answer: taken, they never reach the item; let through, they do.
  void aKeyTheScreenReaderMayTakeWaits_data() {
    QTest::addColumn<QList<Qt::Key>>("held");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QStringList>("reached");
    const QList<Qt::Key> insert{Qt::Key_Insert};
    QTest::newRow("Insert+A taken") << insert << Qt::Key_A << Qt::KeyboardModifiers() << true << QStringList();
    QTest::newRow("Insert+A let through")
        << insert << Qt::Key_A << Qt::KeyboardModifiers() << false << QStringList{"Ins", "A"};
    QTest::newRow("keypad Up taken") << QList<Qt::Key>() << Qt::Key_Up << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                     << true << QStringList();
    QTest::newRow("keypad Up let through") << QList<Qt::Key>() << Qt::Key_Up
                                           << Qt::KeyboardModifiers(Qt::KeypadModifier) << false
                                           << QStringList{"Up"};
  }
  void aKeyTheScreenReaderMayTakeWaits() {
    QFETCH(QList<Qt::Key>, held);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, used);
    QFETCH(QStringList, reached);
    start();
    registry_.answer(used ? FakeRegistry::Answer::used : FakeRegistry::Answer::notUsed);
    for (Qt::Key k : held) QTest::keyPress(window_.get(), k);
    QTest::keyClick(window_.get(), key, modifiers);
    for (Qt::Key k : held) QTest::keyRelease(window_.get(), k);
    QTRY_COMPARE(registry_.heard().size(), 2 * (held.size() + 1));
    if (!reached.isEmpty()) QTRY_COMPARE(log_->pressed, reached);
    settle();
    QCOMPARE(log_->pressed, reached);
  }

  // A command may start a mode in which the screen reader takes every key
  // (Orca's learn mode, Insert+H, whose own keys Orca 43 lets through): after
  // one, keys wait until it lets one through; then they are there at once again.
  void afterACommandKeysWaitUntilOneIsLetThrough() {
    start();
    registry_.answer(FakeRegistry::Answer::notUsed);
    QTest::keyPress(window_.get(), Qt::Key_Insert);
    QTest::keyClick(window_.get(), Qt::Key_H);
    QTest::keyRelease(window_.get(), Qt::Key_Insert);
    QTRY_COMPARE(registry_.heard().size(), 4);
    registry_.answer(FakeRegistry::Answer::used);
    QTest::keyClick(window_.get(), Qt::Key_B);  // taken by the mode
    QTRY_COMPARE(registry_.heard().size(), 6);
    registry_.answer(FakeRegistry::Answer::notUsed);
    QTest::keyClick(window_.get(), Qt::Key_C);  // let through
    const QStringList reached{QStringLiteral("Ins"), QStringLiteral("H"), QStringLiteral("C")};
    QTRY_COMPARE(log_->pressed, reached);
    // C's release is answered too: a key typed after it is not behind it.
    QTRY_COMPARE(registry_.heard().size(), 8);
    settle();
    registry_.answer(FakeRegistry::Answer::later);
    QTest::keyClick(window_.get(), Qt::Key_D);
    QCOMPARE(log_->pressed, reached + QStringList{QStringLiteral("D")});
    QTRY_COMPARE(registry_.heard().size(), 10);
    settle();
    QCOMPARE(log_->pressed, reached + QStringList{QStringLiteral("D")});
  }

  // A window whose keys rest on no control (its content, as it opens): a
  // screen reader handling a key there takes whatever control has the keys
  // by then as its focus, unsaid, so the key (the first Tab) waits for its
  // answer; on a control keys are there at once again.
  void aKeyOnNoControlWaitsForTheAnswer() {
    // A loaded machine must not let the key through on time while the test looks.
    ScreenReaderKeys::setAnswerTimeout(30000);
    const auto restore = qScopeGuard([] { ScreenReaderKeys::setAnswerTimeout(0); });
    start();
    pane_->pressed.clear();
    pane_->forceActiveFocus();
    QVERIFY(pane_->hasActiveFocus());
    QTest::keyClick(window_.get(), Qt::Key_Tab);
    QTRY_COMPARE(registry_.heard().size(), 2);
    QCOMPARE(pane_->pressed, QStringList());
    registry_.answerHeld(false);
    QTRY_COMPARE(pane_->pressed, QStringList{QStringLiteral("Tab")});
    settle();  // the release's answer too
    log_->forceActiveFocus();
    QTest::keyClick(window_.get(), Qt::Key_A);
    QCOMPARE(log_->pressed, QStringList{QStringLiteral("A")});
  }

  // With accessibility on and no screen reader listening, no key is told to
  // the registry (a password typed stays in the program), as with Qt alone.
  void nothingIsToldWithoutAListener() {
    QVERIFY(listening(false));
    start();
    registry_.answer(FakeRegistry::Answer::notUsed);
    for (const char c : {'s', 'e', 'c', 'r', 'e', 't', '1'}) QTest::keyClick(window_.get(), c);
    QTest::keyPress(window_.get(), Qt::Key_Insert);
    QTest::keyClick(window_.get(), Qt::Key_H);
    QTest::keyRelease(window_.get(), Qt::Key_Insert);
    const QStringList typed{"S", "E", "C", "R", "E", "T", "1", "Ins", "H"};
    QTRY_COMPARE(log_->pressed, typed);
    settle();
    QCOMPARE(registry_.heard(), QList<Heard>());
    // A screen reader starts listening: keys are told again.
    QVERIFY(listening(true));
    QTest::keyClick(window_.get(), Qt::Key_A);
    QTRY_COMPARE(registry_.heard().size(), 2);
    QCOMPARE(log_->pressed, typed + QStringList{"A"});
  }

  // A registry that never answers: the screen reader's modifier, a key with
  // it and every key after wait no longer than Qt's bridge would hold them
  // (100 ms), not a second each.
  void aSilentRegistryCostsNoMoreThanQtsOwn() {
    start();
    QElapsedTimer took;
    took.start();
    QTest::keyPress(window_.get(), Qt::Key_Insert);
    QTest::keyClick(window_.get(), Qt::Key_A);
    QTest::keyRelease(window_.get(), Qt::Key_Insert);
    QTest::keyClick(window_.get(), Qt::Key_B);
    QTRY_COMPARE(log_->pressed, (QStringList{"Ins", "A", "B"}));
    QVERIFY2(took.elapsed() < 900, qPrintable(QStringLiteral("held %1 ms").arg(took.elapsed())));
    QTRY_COMPARE(registry_.heard().size(), 6);
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kChild)) {
    // Qt Test's key events take the application for a QApplication where widgets are linked.
    QApplication app(argc, argv);
    // As the program does, at its start.
    ScreenReaderKeys::install();
    TestScreenReaderKeys test;
    return QTest::qExec(&test, argc, argv);
  }
  // This process sets up the desktop and the bus, and runs the test again on them.
  QCoreApplication app(argc, argv);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  X11TestDesktop desktop{QString()};
  PrivateSessionBus bus;
  QStringList missing;
  if (const QString x = X11TestDesktop::missingPrograms(); !x.isEmpty()) missing << x;
  if (!PrivateSessionBus::isAvailable()) missing << QStringLiteral("dbus-daemon");
  if (!missing.isEmpty()) {
    env.insert(QString::fromLatin1(kMissing), QStringLiteral("missing: ") + missing.join(QStringLiteral(", ")));
  } else {
    if (!desktop.startServer() || !desktop.startWindowManager() || !bus.start()) {
      std::fprintf(stderr, "the desktop or its bus did not start\n");
      return 1;
    }
    env = desktop.clientEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    // One bus for all, the session's and the accessibility bus: nothing reaches the user's.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
  }
  env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
  if (!child.waitForStarted(kTimeoutMs) || !child.waitForFinished(-1)) return 1;
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

#include "tst_screenreaderkeys.moc"
