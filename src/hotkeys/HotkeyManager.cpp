#include "hotkeys/HotkeyManager.h"

#include <QKeySequence>

#include "platform/KeyHold.h"
#include "platform/DebugLog.h"
#include "platform/HotKeyCodes.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <limits>

namespace {
const QString kKeyCode = QStringLiteral("keyCode");
const QString kModifiers = QStringLiteral("modifiers");

void debugLine(const QString& message) { DebugLog::print(DebugLog::kHotkeys, "Hotkeys", message); }

bool hasPrimaryModifier(quint32 modifiers) {
  return modifiers & (HotkeyManager::kCommand | HotkeyManager::kControl | HotkeyManager::kOption);
}

// A stored whole number that fits 32 bits; negatives read as 0.
std::optional<quint32> storedInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
      break;
    default:
      return std::nullopt;
  }
  if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
    const auto n = value.toULongLong();
    if (n > std::numeric_limits<quint32>::max()) return std::nullopt;
    return quint32(n);
  }
  const qint64 n = value.toLongLong();
  if (n < 0) return 0;
  if (n > qint64(std::numeric_limits<quint32>::max())) return std::nullopt;
  return quint32(n);
}

const QHash<quint32, QString>& ansiKeyNames() {
  static const QHash<quint32, QString> names = [] {
    QHash<quint32, QString> n;
    const std::pair<quint32, const char*> table[] = {
        {0, "A"},   {11, "B"},  {8, "C"},   {2, "D"},   {14, "E"},  {3, "F"},   {5, "G"},   {4, "H"},   {34, "I"},
        {38, "J"},  {40, "K"},  {37, "L"},  {46, "M"},  {45, "N"},  {31, "O"},  {35, "P"},  {12, "Q"},  {15, "R"},
        {1, "S"},   {17, "T"},  {32, "U"},  {9, "V"},   {13, "W"},  {7, "X"},   {16, "Y"},  {6, "Z"},   {29, "0"},
        {18, "1"},  {19, "2"},  {20, "3"},  {21, "4"},  {23, "5"},  {22, "6"},  {26, "7"},  {28, "8"},  {25, "9"},
        {27, "-"},  {24, "="},  {33, "["},  {30, "]"},  {42, "\\"}, {41, ";"},  {39, "'"},  {43, ","},  {47, "."},
        {44, "/"},  {50, "`"},  {82, "0"},  {83, "1"},  {84, "2"},  {85, "3"},  {86, "4"},  {87, "5"},  {88, "6"},
        {89, "7"},  {91, "8"},  {92, "9"},  {65, "."},  {67, "×"},  {69, "+"},  {71, "Clear"}, {75, "÷"},
        {76, "Enter"}, {78, "-"}, {81, "="},
    };
    for (const auto& [code, name] : table) n.insert(code, QString::fromUtf8(name));
    return n;
  }();
  return names;
}

// Keys named by the desktop's own words (QKeySequence's native text: "Return", "PgUp", "Left").
const QHash<quint32, QString>& fixedKeyNames() {
  static const QHash<quint32, QString> names = [] {
    QHash<quint32, QString> n;
    const std::pair<quint32, Qt::Key> table[] = {
        {36, Qt::Key_Return}, {48, Qt::Key_Tab},     {49, Qt::Key_Space}, {51, Qt::Key_Backspace},
        {53, Qt::Key_Escape}, {122, Qt::Key_F1},     {120, Qt::Key_F2},   {99, Qt::Key_F3},
        {118, Qt::Key_F4},    {96, Qt::Key_F5},      {97, Qt::Key_F6},    {98, Qt::Key_F7},
        {100, Qt::Key_F8},    {101, Qt::Key_F9},     {109, Qt::Key_F10},  {103, Qt::Key_F11},
        {111, Qt::Key_F12},   {115, Qt::Key_Home},   {116, Qt::Key_PageUp}, {117, Qt::Key_Delete},
        {119, Qt::Key_End},   {121, Qt::Key_PageDown}, {123, Qt::Key_Left}, {124, Qt::Key_Right},
        {125, Qt::Key_Down},  {126, Qt::Key_Up},
    };
    for (const auto& [code, key] : table) n.insert(code, QKeySequence(key).toString(QKeySequence::NativeText));
    return n;
  }();
  return names;
}
}  // namespace

const QList<HotkeyManager::Action>& HotkeyManager::allActions() {
  static const QList<Action> actions{Action::startSession, Action::pauseResume, Action::stopSession,
                                     Action::openWindow};
  return actions;
}

QString HotkeyManager::rawValue(Action action) {
  switch (action) {
    case Action::startSession: return QStringLiteral("shortcut_startSession");
    case Action::pauseResume: return QStringLiteral("shortcut_pauseResume");
    case Action::stopSession: return QStringLiteral("shortcut_stopSession");
    case Action::openWindow: return QStringLiteral("shortcut_openWindow");
  }
  return {};
}

std::optional<HotkeyManager::Action> HotkeyManager::action(const QString& raw) {
  for (const Action a : allActions())
    if (rawValue(a) == raw) return a;
  return std::nullopt;
}

quint32 HotkeyManager::hotKeyID(Action action) { return quint32(allActions().indexOf(action) + 1); }

QString HotkeyManager::title(Action action) {
  switch (action) {
    case Action::startSession: return QStringLiteral("Start Session");
    case Action::pauseResume: return QStringLiteral("Pause / Resume");
    case Action::stopSession: return QStringLiteral("Stop Session");
    case Action::openWindow: return QStringLiteral("Open Main Window");
  }
  return {};
}

HotkeyManager::ShortcutBinding HotkeyManager::defaultBinding(Action action) {
  const quint32 modifiers = kCommand | kShift;
  switch (action) {
    case Action::startSession: return {3, modifiers};
    case Action::pauseResume: return {35, modifiers};
    case Action::stopSession: return {1, modifiers};
    case Action::openWindow: return {37, modifiers};
  }
  return {};
}

HotkeyManager::HotkeyManager(UserDefaults& defaults, NotificationCenter& center, GlobalHotKeys& hotKeys,
                             Services services)
    : defaults_(defaults), center_(center), hotKeys_(hotKeys), services_(std::move(services)) {}

bool HotkeyManager::isModifierKeyCode(quint32 keyCode) { return keyCode >= 54 && keyCode <= 63; }

quint32 HotkeyManager::hotKeyModifierFlags(quint32 modifiers) {
  quint32 flags = 0;
  if (modifiers & kCommand) flags |= HotKeyCodes::kCommandKey;
  if (modifiers & kShift) flags |= HotKeyCodes::kShiftKey;
  if (modifiers & kOption) flags |= HotKeyCodes::kOptionKey;
  if (modifiers & kControl) flags |= HotKeyCodes::kControlKey;
  return flags;
}

std::optional<HotkeyManager::RegistrationStatus> HotkeyManager::validationFailure(const ShortcutBinding& binding) {
  if (isModifierKeyCode(binding.keyCode)) return RegistrationStatus::invalid(kModifierOnlyMessage);
  if (!hasPrimaryModifier(binding.modifiers)) return RegistrationStatus::invalid(kNeedsModifierMessage);
  return std::nullopt;
}

void HotkeyManager::writeDefaultsIfNeeded() {
  for (const Action a : allActions())
    if (!defaults_.contains(rawValue(a))) saveBinding({}, a);
}

void HotkeyManager::unregisterRegisteredHotKeys() {
  for (const Action a : registered_) hotKeys_.unregisterHotKey(hotKeyID(a));
  registered_.clear();
}

GlobalHotKeys::Result HotkeyManager::installEventHandlerIfNeeded() {
  if (handlerInstalled_) return GlobalHotKeys::Result::ok;
  const auto result = hotKeys_.installHandler([this](quint32 id) { handleHotKey(id); });
  if (result != GlobalHotKeys::Result::ok) {
    debugLine(QStringLiteral("Failed to install hotkey handler: %1").arg(int(result)));
    return result;
  }
  handlerInstalled_ = true;
  return result;
}

void HotkeyManager::registerAll() {
  writeDefaultsIfNeeded();
  unregisterRegisteredHotKeys();
  const auto handler = installEventHandlerIfNeeded();
  Statuses statuses;
  for (const Action a : allActions()) {
    const auto stored = loadBinding(a);
    if (!stored) {
      saveBinding({}, a);
      statuses.insert(a, RegistrationStatus::disabled());
    } else if (stored->isEmpty()) {
      statuses.insert(a, RegistrationStatus::disabled());
    } else if (const auto invalid = validationFailure(*stored)) {
      statuses.insert(a, *invalid);
    } else if (handler == GlobalHotKeys::Result::unavailable) {
      statuses.insert(a, RegistrationStatus::failed(kUnavailableMessage));
    } else if (handler != GlobalHotKeys::Result::ok) {
      statuses.insert(a, RegistrationStatus::failed(kHandlerFailedMessage));
    } else {
      statuses.insert(a, registerAction(a, *stored));
    }
  }
  setRegistrationStatuses(statuses);
}

HotkeyManager::RegistrationStatus HotkeyManager::registerAction(Action action, const ShortcutBinding& binding) {
  if (binding.isEmpty()) return RegistrationStatus::disabled();
  if (!allActions().contains(action)) return RegistrationStatus::failed(kUnknownIDMessage);
  if (const auto invalid = validationFailure(binding)) return *invalid;
  const auto result = hotKeys_.registerHotKey(hotKeyID(action), binding.keyCode, hotKeyModifierFlags(binding.modifiers));
  switch (result) {
    case GlobalHotKeys::Result::ok:
      registered_.append(action);
      return RegistrationStatus::registered();
    case GlobalHotKeys::Result::unavailable:
      return RegistrationStatus::failed(kUnavailableMessage);
    case GlobalHotKeys::Result::taken:
    case GlobalHotKeys::Result::failed:
      break;
  }
  debugLine(QStringLiteral("Failed to register hotkey %1: %2").arg(rawValue(action)).arg(int(result)));
  return RegistrationStatus::failed(kTakenMessage);
}

void HotkeyManager::unregisterAll() {
  unregisterRegisteredHotKeys();
  Statuses statuses;
  for (const Action a : allActions()) {
    auto stored = loadBinding(a);
    if (!stored) {
      saveBinding({}, a);
      stored = ShortcutBinding{};
    }
    if (stored->isEmpty()) statuses.insert(a, RegistrationStatus::disabled());
    else if (const auto invalid = validationFailure(*stored)) statuses.insert(a, *invalid);
    else statuses.insert(a, RegistrationStatus::inactive());
  }
  setRegistrationStatuses(statuses);
}

void HotkeyManager::setRegistrationStatuses(const Statuses& statuses) {
  if (statuses == registrationStatuses_) return;
  registrationStatuses_ = statuses;
  center_.post(Notifications::hotkeyRegistrationStatusDidChange);
}

bool HotkeyManager::updateBinding(Action action, const ShortcutBinding& binding) {
  if (binding.isEmpty() || validationFailure(binding)) {
    debugLine(QStringLiteral("Rejected invalid hotkey for %1").arg(rawValue(action)));
    return false;
  }
  saveBinding(binding, action);
  registerAll();
  center_.post(Notifications::hotkeyBindingsDidChange);
  return true;
}

void HotkeyManager::clearBinding(Action action) {
  saveBinding({}, action);
  registerAll();
  center_.post(Notifications::hotkeyBindingsDidChange);
}

void HotkeyManager::resetToDefaults() {
  for (const Action a : allActions()) saveBinding(defaultBinding(a), a);
  registerAll();
  center_.post(Notifications::hotkeyBindingsDidChange);
}

HotkeyManager::ShortcutBinding HotkeyManager::binding(Action action) {
  if (const auto stored = loadBinding(action)) return *stored;
  saveBinding({}, action);
  return {};
}

std::optional<HotkeyManager::Action> HotkeyManager::conflictingAction(const ShortcutBinding& candidate,
                                                                      Action excluding) {
  for (const Action a : allActions())
    if (a != excluding && binding(a) == candidate) return a;
  return std::nullopt;
}

QString HotkeyManager::keyDisplayString(quint32 keyCode) {
  if (const auto it = ansiKeyNames().constFind(keyCode); it != ansiKeyNames().cend()) return *it;
  if (const auto it = fixedKeyNames().constFind(keyCode); it != fixedKeyNames().cend()) return *it;
  return QStringLiteral("Key %1").arg(keyCode);
}

QStringList HotkeyManager::displayKeys(const ShortcutBinding& binding) {
  if (binding.isEmpty()) return {};
  // The stored bits read as the keys they are here: Command is Ctrl, Control is
  // Super, Option is Alt, in the order and words of the desktop's own shortcuts.
  Qt::KeyboardModifiers qt;
  if (binding.modifiers & kCommand) qt |= Qt::ControlModifier;
  if (binding.modifiers & kControl) qt |= Qt::MetaModifier;
  if (binding.modifiers & kOption) qt |= Qt::AltModifier;
  if (binding.modifiers & kShift) qt |= Qt::ShiftModifier;
  QStringList keys;
  if (qt) {
    const QString native = QKeySequence(QKeyCombination(qt, Qt::Key_A)).toString(QKeySequence::NativeText);
    keys = native.left(native.size() - 1).split(u'+', Qt::SkipEmptyParts);
    for (QString& key : keys)
      if (key == QLatin1String("Meta")) key = QStringLiteral("Super");
  }
  keys << keyDisplayString(binding.keyCode);
  return keys;
}

QString HotkeyManager::displayString(const ShortcutBinding& binding) {
  if (binding.isEmpty()) return QStringLiteral("Not Set");
  return displayKeys(binding).join(u'+');
}

void HotkeyManager::saveBinding(const ShortcutBinding& binding, Action action) {
  defaults_.set(rawValue(action),
                QVariantMap{{kKeyCode, qint64(binding.keyCode)}, {kModifiers, qint64(binding.modifiers)}});
}

std::optional<HotkeyManager::ShortcutBinding> HotkeyManager::loadBinding(Action action) const {
  const QVariant stored = defaults_.object(rawValue(action));
  if (stored.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = stored.toMap();
  if (!map.contains(kKeyCode) || !map.contains(kModifiers)) return std::nullopt;
  const auto keyCode = storedInteger(map.value(kKeyCode));
  const auto modifiers = storedInteger(map.value(kModifiers));
  if (!keyCode || !modifiers) return std::nullopt;
  return ShortcutBinding{*keyCode, *modifiers};
}

void HotkeyManager::setRecording(bool recording) {
  if (recording == recording_) return;
  recording_ = recording;
  if (recording) unregisterRegisteredHotKeys();
  // Only where they were taken before: a manager never registered takes none.
  else if (handlerInstalled_) registerAll();
}

void HotkeyManager::handleHotKey(quint32 id) {
  if (recording_) return;
  std::optional<Action> pressed;
  for (const Action a : allActions())
    if (hotKeyID(a) == id) pressed = a;
  if (!pressed) return;
  if (services_.track)
    services_.track(AnalyticsEvent{QStringLiteral("shortcut_used"), {{QStringLiteral("action"), rawValue(*pressed)}}});
  using State = FocusSessionManager::State;
  const State state = services_.currentState ? services_.currentState() : State::idle;
  switch (*pressed) {
    case Action::startSession:
      if (state == State::idle) handleStartLastSession();
      break;
    case Action::pauseResume:
      if (state == State::active && services_.pauseSession) services_.pauseSession();
      else if (state == State::paused && services_.resumeSession) services_.resumeSession();
      break;
    case Action::stopSession:
      if (state != State::idle && services_.stopSession) services_.stopSession();
      break;
    case Action::openWindow:
      center_.post(Notifications::appOpenMainWindowRequested);
      break;
  }
}

void HotkeyManager::handleStartLastSession() {
  using State = FocusSessionManager::State;
  if (services_.currentState && services_.currentState() != State::idle) return;
  const QDateTime now = services_.now ? services_.now() : QDateTime::currentDateTimeUtc();
  if (services_.manualStartBlockReason) {
    if (const auto reason = services_.manualStartBlockReason(now)) {
      if (services_.presentStartError) services_.presentStartError(*reason);
      return;
    }
  }
  const QList<RuleInfo> rules = services_.rules ? services_.rules() : QList<RuleInfo>{};
  const auto scheduled = [&rules](const QUuid& id) {
    for (const auto& rule : rules)
      if (rule.presetID == id) return rule.isEnabled;  // the first rule of the preset decides
    return false;
  };
  std::optional<PresetInfo> chosen;
  const QList<PresetInfo> presets = services_.presets ? services_.presets() : QList<PresetInfo>{};
  for (const auto& preset : presets) {
    if (scheduled(preset.id)) continue;
    const QDateTime date = preset.lastUsedAt.value_or(preset.createdAt);
    if (!chosen || date > chosen->lastUsedAt.value_or(chosen->createdAt)) chosen = preset;
  }
  if (!chosen) {
    center_.post(Notifications::appOpenSessionsRequested);
    return;
  }
  // The session's start moves the keys; opening the window alone is the user's own switch.
  KeyHold::shared().programMoves();
  center_.post(Notifications::appOpenMainWindowRequested);
  center_.post(Notifications::appStartPresetRequested, QVariant::fromValue(chosen->id));
}
