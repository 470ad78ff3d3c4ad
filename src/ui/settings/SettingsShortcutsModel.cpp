#include "ui/settings/SettingsShortcutsModel.h"

#include "platform/HotKeyCodes.h"
#include "platform/PlatformWording.h"

namespace {
bool hasPrimaryModifier(quint32 modifiers) {
  return modifiers & (HotkeyManager::kCommand | HotkeyManager::kControl | HotkeyManager::kOption);
}
constexpr int kEscapeKeyCode = 53;
}  // namespace

SettingsShortcutsModel::SettingsShortcutsModel(HotkeyManager& hotkeys, NotificationCenter* center, QObject* parent)
    : QObject(parent), hotkeys_(hotkeys) {
  if (center)
    for (const QString& name : {Notifications::hotkeyBindingsDidChange, Notifications::hotkeyRegistrationStatusDidChange})
      observers_.push_back(center->addObserver(name, [this](const Notification&) { emit rowsChanged(); }));
}

// A page closed while it records lets the program take its keys again.
SettingsShortcutsModel::~SettingsShortcutsModel() {
  if (recordingAction_) hotkeys_.setRecording(false);
}

std::optional<SettingsShortcutsModel::Action> SettingsShortcutsModel::actionAt(int index) {
  if (index < 0 || index >= HotkeyManager::allActions().size()) return std::nullopt;
  return HotkeyManager::allActions().at(index);
}

std::optional<QString> SettingsShortcutsModel::subtitle(Action action) const {
  if (hotkeys_.binding(action).isEmpty()) return std::nullopt;
  const auto& statuses = hotkeys_.registrationStatuses();
  const auto it = statuses.constFind(action);
  if (it == statuses.cend()) return QStringLiteral("Saved. It activates while Kelvo is running.");
  using Kind = HotkeyManager::RegistrationStatus::Kind;
  switch (it->kind) {
    case Kind::invalid: return QStringLiteral("Kelvo can't use this shortcut. Pick another one.");
    case Kind::failed: return PlatformWording::adapt(QStringLiteral("Saved, but macOS did not activate it."));
    case Kind::inactive: return QStringLiteral("Saved. It activates while Kelvo is running.");
    case Kind::disabled: return std::nullopt;
    case Kind::registered: return QStringLiteral("Active globally.");
  }
  return std::nullopt;
}

std::optional<QString> SettingsShortcutsModel::errorMessage(Action action) const {
  const auto& statuses = hotkeys_.registrationStatuses();
  const auto it = statuses.constFind(action);
  if (it == statuses.cend()) return std::nullopt;
  using Kind = HotkeyManager::RegistrationStatus::Kind;
  if (it->kind == Kind::invalid || it->kind == Kind::failed) return it->message;
  return std::nullopt;
}

QList<SettingsShortcutsModel::Row> SettingsShortcutsModel::rowList() const {
  QList<Row> rows;
  for (const Action action : HotkeyManager::allActions()) {
    Row row{action, HotkeyManager::title(action), hotkeys_.binding(action), {}, subtitle(action), errorMessage(action)};
    row.keyCaps = HotkeyManager::displayKeys(row.binding);
    rows << row;
  }
  return rows;
}

QVariantList SettingsShortcutsModel::rows() const {
  QVariantList list;
  const auto rows = rowList();
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const Row& row = rows.at(i);
    list << QVariantMap{{QStringLiteral("index"), int(i)},
                        {QStringLiteral("title"), row.title},
                        {QStringLiteral("isEmpty"), row.binding.isEmpty()},
                        {QStringLiteral("keyCaps"), row.keyCaps},
                        {QStringLiteral("subtitle"), row.subtitle.value_or(QString())},
                        {QStringLiteral("errorMessage"), row.errorMessage.value_or(QString())},
                        {QStringLiteral("showsDivider"), i < 3}};
  }
  return list;
}

QString SettingsShortcutsModel::recorderTitle() const {
  return recordingAction_ ? QStringLiteral("Change %1 Shortcut").arg(HotkeyManager::title(*recordingAction_)) : QString();
}

QString SettingsShortcutsModel::recorderCurrentBinding() const {
  return recordingAction_ ? HotkeyManager::displayString(hotkeys_.binding(*recordingAction_)) : QString();
}

QString SettingsShortcutsModel::recorderAccessibilityLabel() const {
  return recordingAction_ ? QStringLiteral("Record %1 shortcut").arg(HotkeyManager::title(*recordingAction_)) : QString();
}

quint32 SettingsShortcutsModel::bindingModifiers(Qt::KeyboardModifiers modifiers) {
  const quint32 bits = HotKeyCodes::hotKeyModifiersForQt(modifiers);
  quint32 stored = 0;
  if (bits & HotKeyCodes::kShiftKey) stored |= HotkeyManager::kShift;
  if (bits & HotKeyCodes::kControlKey) stored |= HotkeyManager::kControl;
  if (bits & HotKeyCodes::kOptionKey) stored |= HotkeyManager::kOption;
  if (bits & HotKeyCodes::kCommandKey) stored |= HotkeyManager::kCommand;
  return stored;
}

std::optional<HotkeyManager::ShortcutBinding> SettingsShortcutsModel::binding(int qtKey, Qt::KeyboardModifiers modifiers) {
  const auto keyCode = HotKeyCodes::keyCodeForQtKey(qtKey, modifiers & Qt::KeypadModifier);
  if (!keyCode) return std::nullopt;
  return Binding{*keyCode, bindingModifiers(modifiers)};
}

void SettingsShortcutsModel::setStatusMessage(std::optional<QString> message) {
  if (message == statusMessage_) return;
  statusMessage_ = std::move(message);
  emit statusMessageChanged();
}

void SettingsShortcutsModel::setRecordingAction(std::optional<Action> action) {
  // Every sheet starts without a message.
  if (action == recordingAction_ && !validationMessage_) return;
  recordingAction_ = action;
  validationMessage_.reset();
  // A combination of the program's own (another action's) reaches the
  // recorder, and is refused there, rather than running that action.
  hotkeys_.setRecording(action.has_value());
  emit recordingChanged();
}

void SettingsShortcutsModel::beginRecording(int actionIndex) {
  const auto action = actionAt(actionIndex);
  if (!action) return;
  setStatusMessage(std::nullopt);
  setRecordingAction(action);
}

void SettingsShortcutsModel::cancelRecording() { setRecordingAction(std::nullopt); }

bool SettingsShortcutsModel::handleKeyPress(int qtKey, int qtModifiers) {
  if (!recordingAction_) return false;
  const auto modifiers = Qt::KeyboardModifiers::fromInt(qtModifiers);
  const auto captured = binding(qtKey, modifiers);
  // A key with no stored code cannot become a shortcut; it is passed over.
  if (!captured) return true;
  if (captured->keyCode == kEscapeKeyCode) {
    cancelRecording();
    return true;
  }
  if (HotkeyManager::isModifierKeyCode(captured->keyCode)) return true;
  acceptCapturedBinding(*captured);
  return true;
}

void SettingsShortcutsModel::acceptCapturedBinding(const Binding& binding) {
  if (!recordingAction_) return;
  if (!hasPrimaryModifier(binding.modifiers)) {
    const bool repeated = validationMessage_ == HotkeyManager::kNeedsModifierMessage;
    validationMessage_ = HotkeyManager::kNeedsModifierMessage;
    emit recordingChanged();
    if (repeated) emit validationRepeated();
    return;
  }
  validationMessage_.reset();
  recordShortcut(*recordingAction_, binding);
}

void SettingsShortcutsModel::recordShortcut(Action action, const Binding& binding) {
  setRecordingAction(std::nullopt);
  QString message;
  if (HotkeyManager::isModifierKeyCode(binding.keyCode)) {
    message = HotkeyManager::kModifierOnlyMessage;
  } else if (!hasPrimaryModifier(binding.modifiers)) {
    message = HotkeyManager::kNeedsModifierMessage;
  } else if (const auto other = hotkeys_.conflictingAction(binding, action)) {
    message = QStringLiteral("That shortcut is already assigned to %1.").arg(HotkeyManager::title(*other));
  } else {
    hotkeys_.updateBinding(action, binding);
    const auto& statuses = hotkeys_.registrationStatuses();
    const auto it = statuses.constFind(action);
    using Kind = HotkeyManager::RegistrationStatus::Kind;
    if (it != statuses.cend() && (it->kind == Kind::invalid || it->kind == Kind::failed))
      message = it->message;
    else
      message = QStringLiteral("%1 set to %2.")
                    .arg(HotkeyManager::title(action), HotkeyManager::displayString(hotkeys_.binding(action)));
  }
  setStatusMessage(message);
  emit rowsChanged();
}

void SettingsShortcutsModel::disable(int actionIndex) {
  const auto action = actionAt(actionIndex);
  if (!action) return;
  // Stores the empty binding, registers again and tells the observers.
  hotkeys_.clearBinding(*action);
  setStatusMessage(std::nullopt);
  emit rowsChanged();
}

void SettingsShortcutsModel::resetToDefaults() {
  hotkeys_.resetToDefaults();
  setStatusMessage(QStringLiteral("All shortcuts were reset to their defaults."));
  emit rowsChanged();
}
