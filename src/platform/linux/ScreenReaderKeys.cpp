#include "platform/linux/ScreenReaderKeys.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

// The registry's DeviceEvent, (uiiiisb): press or release, key symbol,
// hardware code, modifiers, time, name, whether the name is text.
namespace screen_reader_keys {
struct DeviceEvent {
  uint type = 0;
  int id = 0;
  int hardwareCode = 0;
  int modifiers = 0;
  int timestamp = 0;
  QString text;
  bool isText = false;
};
QDBusArgument& operator<<(QDBusArgument& out, const DeviceEvent& e) {
  out.beginStructure();
  out << e.type << e.id << e.hardwareCode << e.modifiers << e.timestamp << e.text << e.isText;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, DeviceEvent& e) {
  in.beginStructure();
  in >> e.type >> e.id >> e.hardwareCode >> e.modifiers >> e.timestamp >> e.text >> e.isText;
  in.endStructure();
  return in;
}
}  // namespace screen_reader_keys
Q_DECLARE_METATYPE(screen_reader_keys::DeviceEvent)

namespace {
// The accessibility bus as Qt's bridge names its connection to it.
const QString kBus = QStringLiteral("a11y");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");

// What a screen reader may take for itself: its own modifier (Orca's:
// Insert, or Caps Lock on a laptop layout) and the keypad (its flat review).
bool mayBeTaken(const QKeyEvent& key) {
  return key.key() == Qt::Key_Insert || key.key() == Qt::Key_CapsLock || (key.modifiers() & Qt::KeypadModifier);
}

// Whether the keys rest on no control: on the window, or on an item with no
// element or a dialog's. There the screen reader's focus is the window or
// dialog, and a screen reader (Orca) handling a key then takes the control
// that has the keys by then as its focus, unsaid: a key that moves the keys
// (the first Tab in a window) waits for it, so that the move comes after and
// is said.
bool keysOnNoControl() {
  QObject* const focus = QGuiApplication::focusObject();
  if (!focus) return false;  // no window of ours has the keys
  QAccessibleInterface* const element = QAccessible::queryAccessibleInterface(focus);
  if (!element || !element->isValid()) return true;
  switch (element->role()) {
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::Client:
      return true;
    default:
      return false;
  }
}

// One key told apart from the others held: by its scan code, or by its key
// where it has none (a key a test sends).
quint64 idOf(const QKeyEvent& key) {
  return key.nativeScanCode() ? key.nativeScanCode() : (quint64(key.key()) << 32);
}

// The key's name as Qt's bridge gives it to the registry (the keypad's
// names are left out: keypad keys go Qt's way).
QString nameOf(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Tab: return QStringLiteral("Tab");
    case Qt::Key_Backtab: return QStringLiteral("Backtab");
    case Qt::Key_Control: return QStringLiteral("Control_L");
    case Qt::Key_Left: return QStringLiteral("Left");
    case Qt::Key_Right: return QStringLiteral("Right");
    case Qt::Key_Up: return QStringLiteral("Up");
    case Qt::Key_Down: return QStringLiteral("Down");
    case Qt::Key_Enter:
    case Qt::Key_Return: return QStringLiteral("Return");
    case Qt::Key_Backspace: return QStringLiteral("BackSpace");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_PageUp: return QStringLiteral("Page_Up");
    case Qt::Key_PageDown: return QStringLiteral("Page_Down");
    case Qt::Key_Home: return QStringLiteral("Home");
    case Qt::Key_End: return QStringLiteral("End");
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Space: return QStringLiteral("space");
    case Qt::Key_NumLock: return QStringLiteral("Num_Lock");
    default: return key.text();
  }
}

// AT-SPI's modifier bits (AtspiModifierType) and X's Lock bit.
enum : int { kShift = 1 << 0, kShiftLock = 1 << 1, kControl = 1 << 2, kAlt = 1 << 3, kMeta = 1 << 4 };
constexpr quint32 kXLockMask = 1 << 1;

// How long a key the screen reader may take waits for its answer: as long as
// Qt's bridge waits. Past this the key is the program's (a registry that
// never answers must cost no more than with Qt alone).
constexpr int kAnswerMs = 100;
int answerMs = kAnswerMs;

// The registry's NotifyListenersSync as Qt's bridge calls it, with the
// DeviceEvent struct the registry reads, (uiiiisb). Its answer: whether the
// screen reader used the key.
QDBusPendingCall tellRegistry(const QKeyEvent& key) {
  const Qt::KeyboardModifiers held = key.modifiers();
  int modifiers = 0;
  if ((held & Qt::ShiftModifier) && key.key() != Qt::Key_Shift) modifiers |= kShift;
  if (key.nativeModifiers() & kXLockMask) modifiers |= kShiftLock;
  if ((held & Qt::ControlModifier) && key.key() != Qt::Key_Control) modifiers |= kControl;
  if ((held & Qt::AltModifier) && key.key() != Qt::Key_Alt) modifiers |= kAlt;
  if ((held & Qt::MetaModifier) && key.key() != Qt::Key_Meta) modifiers |= kMeta;
  screen_reader_keys::DeviceEvent event;
  event.type = key.type() == QEvent::KeyPress ? 0 : 1;
  event.id = int(key.nativeVirtualKey());
  event.hardwareCode = int(key.nativeScanCode());
  event.modifiers = modifiers;
  event.timestamp = int(QDateTime::currentMSecsSinceEpoch());  // truncated, as Qt's bridge sends it
  event.text = nameOf(key);
  event.isText = !event.text.isEmpty();
  QDBusMessage call =
      QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
                                     QStringLiteral("org.a11y.atspi.DeviceEventController"),
                                     QStringLiteral("NotifyListenersSync"));
  call.setArguments({QVariant::fromValue(event)});
  return QDBusConnection(kBus).asyncCall(call, answerMs);
}
}  // namespace

namespace {
QPointer<ScreenReaderKeys>& installedKeys() {
  static QPointer<ScreenReaderKeys> keys;
  return keys;
}
}  // namespace

void ScreenReaderKeys::keepAhead() {
  if (ScreenReaderKeys* keys = installedKeys()) keys->keepFirst();
}

void ScreenReaderKeys::install() {
  static QPointer<ScreenReaderKeys>& keys = installedKeys();
  if (keys || !qApp) return;
  qDBusRegisterMetaType<screen_reader_keys::DeviceEvent>();
  keys = new ScreenReaderKeys;
  keys->setParent(qApp);
  // Qt's bridge installs its filter just after accessibility turns on, and
  // again whenever a screen reader's listeners change; a filter installed
  // later runs first, so ours is installed again after each, on a later turn.
  struct Observer : QAccessible::ActivationObserver {
    void accessibilityActiveChanged(bool active) override {
      if (!active || !keys) return;
      QMetaObject::invokeMethod(
          keys, [] { keys->followRegistry(); keys->keepFirst(); }, Qt::QueuedConnection);
    }
  };
  static Observer observer;
  static const bool observing = [] {
    QAccessible::installActivationObserver(&observer);
    return true;
  }();
  Q_UNUSED(observing);
  if (QAccessible::isActive()) observer.accessibilityActiveChanged(true);
}

ScreenReaderKeys::ScreenReaderKeys() = default;

void ScreenReaderKeys::keepFirst() { qApp->installEventFilter(this); }

void ScreenReaderKeys::followRegistry() {
  QDBusConnection bus(kBus);
  if (followingRegistry_ || !bus.isConnected()) return;
  followingRegistry_ = true;
  for (const char* signal : {"EventListenerRegistered", "EventListenerDeregistered"})
    bus.connect(kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry, QLatin1String(signal), this,
                SLOT(listenersChanged()));
  askListeners();
}

// Qt's bridge answers the same signal by installing its filter again, before
// or after this answer: ours goes first now and again on the next turn.
void ScreenReaderKeys::listenersChanged() {
  keepFirst();
  QMetaObject::invokeMethod(this, &ScreenReaderKeys::keepFirst, Qt::QueuedConnection);
  askListeners();
}

// Whether anything listens, as Qt's bridge asks it: with no listener no key
// is told to anyone (a typed password stays in the program). The latest
// question's answer counts; until the first, keys go Qt's way.
void ScreenReaderKeys::askListeners() {
  const quint64 question = ++listenerQuestion_;
  const QDBusMessage call =
      QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                                     QStringLiteral("GetRegisteredEvents"));
  auto* answer = new QDBusPendingCallWatcher(QDBusConnection(kBus).asyncCall(call, answerMs), this);
  connect(answer, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    if (question != listenerQuestion_) return;
    bool any = false;
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("a(ss)")) {
      const QDBusArgument listeners = reply.arguments().value(0).value<QDBusArgument>();
      listeners.beginArray();
      any = !listeners.atEnd();
      listeners.endArray();
    }
    listening_ = any;
  });
}

bool ScreenReaderKeys::eventFilter(QObject* target, QEvent* event) {
  // A key held as the program loses the keys is released elsewhere.
  if (event->type() == QEvent::ApplicationDeactivate) waiting_.clear();
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  if (own_.contains(event)) return false;
  if (!event->spontaneous()) {
    // A key Qt's bridge held: its filter got ahead of ours some other way. The next key is ours again.
    QMetaObject::invokeMethod(this, &ScreenReaderKeys::keepFirst, Qt::QueuedConnection);
    return false;
  }
  // No listener: nothing to tell, and Qt's bridge tells nothing either. Keys
  // still held go on as answered.
  if (!QAccessible::isActive() || !QDBusConnection(kBus).isConnected() || (!listening_ && held_.empty()))
    return false;
  const auto& key = *static_cast<QKeyEvent*>(event);
  // The key as Qt's bridge delivers it once answered: not spontaneous, so the bridge lets it pass.
  auto copy = std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                          key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                          key.isAutoRepeat(), key.count());
  // Keys after a held one wait their turn, in the order typed.
  if (const Wait wait = waits(key); wait != Wait::no || !held_.empty()) {
    hold(target, std::move(copy), wait == Wait::afterCommand);
    return true;
  }
  tellRegistry(key);  // the answer is not awaited
  deliver(target, *copy);
  event->setAccepted(copy->isAccepted());
  return true;
}

// Whether the key waits for the screen reader's answer: one it may take, any
// key pressed while such a key is held (a command), the release of a key
// pressed that way, after a command every key until the screen reader lets
// one through (a command may start a mode, as Orca's learn mode, in which it
// takes every key; Orca lets the command's own keys through), and a key
// pressed while the keys rest on no control (keysOnNoControl).
ScreenReaderKeys::Wait ScreenReaderKeys::waits(const QKeyEvent& key) {
  const quint64 id = idOf(key);
  if (key.type() == QEvent::KeyRelease) return waiting_.remove(id) ? Wait::mayBeTaken : Wait::no;
  const bool command = !waiting_.isEmpty() && !waiting_.contains(id);
  if (command) afterCommand_ = true;
  if (mayBeTaken(key) || command || waiting_.contains(id)) {
    waiting_.insert(id);
    return Wait::mayBeTaken;
  }
  if (afterCommand_) return Wait::afterCommand;
  return keysOnNoControl() ? Wait::firstOnTheWindow : Wait::no;
}

void ScreenReaderKeys::hold(QObject* target, std::unique_ptr<QKeyEvent> key, bool afterCommand) {
  const quint64 serial = ++serial_;
  auto* answer = new QDBusPendingCallWatcher(tellRegistry(*key), this);
  connect(answer, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<bool> reply = *call;
    // No answer (none in time, or an error): the key is the program's, as with Qt's bridge.
    answered(serial, reply.isValid() && reply.value());
    call->deleteLater();
  });
  held_.push_back(Held{serial, target, std::move(key), std::nullopt, afterCommand});
}

// Delivers the held keys answered so far, in order; a key the screen reader
// used is dropped.
void ScreenReaderKeys::answered(quint64 serial, bool used) {
  for (Held& h : held_)
    if (h.serial == serial) h.used = used;
  while (!held_.empty() && held_.front().used) {
    Held h = std::move(held_.front());
    held_.pop_front();
    if (*h.used || !h.target) continue;
    // A key after the command let through: the screen reader takes keys again only for its commands.
    if (h.afterCommand) afterCommand_ = false;
    deliver(h.target, *h.key);
  }
}

void ScreenReaderKeys::deliver(QObject* target, QKeyEvent& key) {
  own_.append(&key);
  QCoreApplication::sendEvent(target, &key);
  own_.removeOne(&key);
}

void ScreenReaderKeys::setAnswerTimeout(int ms) { answerMs = ms > 0 ? ms : kAnswerMs; }
