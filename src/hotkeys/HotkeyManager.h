#pragma once
// The four system-wide shortcuts: start the last used preset, pause or resume,
// stop, open the main window. Bindings live in the user defaults as
// {"keyCode", "modifiers"} under each action's name and are registered through
// the hot-key seam; each action publishes a registration status for the
// shortcut settings.
#include "platform/GlobalHotKeys.h"
#include "platform/PlatformWording.h"
#include "session/FocusSessionManager.h"
#include "stats/AnalyticsEvent.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

class NotificationCenter;
class UserDefaults;

class HotkeyManager {
 public:
  enum class Action { startSession, pauseResume, stopSession, openWindow };
  static const QList<Action>& allActions();
  // The raw value doubles as the defaults key and the name in logs and analytics.
  static QString rawValue(Action action);
  static std::optional<Action> action(const QString& rawValue);
  static quint32 hotKeyID(Action action);
  static QString title(Action action);

  // Modifier bits of a stored binding.
  static constexpr quint32 kShift = 1u << 17;
  static constexpr quint32 kControl = 1u << 18;
  static constexpr quint32 kOption = 1u << 19;
  static constexpr quint32 kCommand = 1u << 20;

  struct ShortcutBinding {
    quint32 keyCode = 0;
    quint32 modifiers = 0;
    bool isEmpty() const { return keyCode == 0 && modifiers == 0; }
    bool operator==(const ShortcutBinding&) const = default;
  };
  static ShortcutBinding defaultBinding(Action action);

  struct RegistrationStatus {
    enum class Kind { invalid, failed, inactive, disabled, registered };
    Kind kind = Kind::disabled;
    QString message;
    bool operator==(const RegistrationStatus&) const = default;
    static RegistrationStatus invalid(const QString& m) { return {Kind::invalid, m}; }
    static RegistrationStatus failed(const QString& m) { return {Kind::failed, m}; }
    static RegistrationStatus inactive() { return {Kind::inactive, {}}; }
    static RegistrationStatus disabled() { return {Kind::disabled, {}}; }
    static RegistrationStatus registered() { return {Kind::registered, {}}; }
  };
  using Statuses = QMap<Action, RegistrationStatus>;

  static inline const QString kModifierOnlyMessage =
      QStringLiteral("A shortcut needs a regular key, not only a modifier.");
  static inline const QString kNeedsModifierMessage = PlatformWording::adapt(
      QStringLiteral("Use Command, Control, or Option with the key. Shift only works together with them."));
  static inline const QString kHandlerFailedMessage =
      QStringLiteral("Kelvo could not activate this shortcut. Try restarting Kelvo.");
  static inline const QString kUnknownIDMessage =
      QStringLiteral("Kelvo could not identify this shortcut. Reset it and try again.");
  static inline const QString kTakenMessage =
      QStringLiteral("This shortcut could not be activated. It may already be used by another app.");
  static inline const QString kNoReferenceMessage =
      QStringLiteral("This shortcut could not be activated. Try assigning it again.");
  // Wayland keeps global keys from programs: said plainly rather than pretending.
  static inline const QString kUnavailableMessage =
      QStringLiteral("Global shortcuts are not available in this desktop session.");

  // What a pressed shortcut acts on.
  struct PresetInfo {
    QUuid id;
    QDateTime createdAt;
    std::optional<QDateTime> lastUsedAt;
  };
  struct RuleInfo {
    QUuid presetID;
    bool isEnabled = false;
  };
  struct Services {
    std::function<FocusSessionManager::State()> currentState;
    std::function<void()> pauseSession, resumeSession, stopSession;
    std::function<void(const QString&)> presentStartError;
    std::function<QList<PresetInfo>()> presets;
    std::function<QList<RuleInfo>()> rules;
    std::function<std::optional<QString>(const QDateTime&)> manualStartBlockReason;
    std::function<void(const AnalyticsEvent&)> track;
    std::function<QDateTime()> now;
  };

  HotkeyManager(UserDefaults& defaults, NotificationCenter& center, GlobalHotKeys& hotKeys, Services services);
  static HotkeyManager& shared();

  void registerAll();
  void unregisterAll();
  bool updateBinding(Action action, const ShortcutBinding& binding);
  void clearBinding(Action action);
  void resetToDefaults();
  ShortcutBinding binding(Action action);
  std::optional<Action> conflictingAction(const ShortcutBinding& binding, Action excluding);
  // "Ctrl+Shift+F": the desktop's own form; "Not Set" for an empty binding.
  static QString displayString(const ShortcutBinding& binding);
  // The same, one entry per key ({"Ctrl", "Shift", "F"}); empty for an empty binding.
  static QStringList displayKeys(const ShortcutBinding& binding);
  static QString keyDisplayString(quint32 keyCode);
  static bool isModifierKeyCode(quint32 keyCode);
  static quint32 hotKeyModifierFlags(quint32 modifiers);
  const Statuses& registrationStatuses() const { return registrationStatuses_; }

  // A pressed hot key, by id; ids of no action are ignored.
  void handleHotKey(quint32 id);

  // While a shortcut is being recorded its keys go to the recorder: the
  // program's own keys are let go (a press already on its way does nothing)
  // and taken again when the recording ends. The statuses stay as they are.
  void setRecording(bool recording);
  bool isRecording() const { return recording_; }

 private:
  void writeDefaultsIfNeeded();
  void unregisterRegisteredHotKeys();
  GlobalHotKeys::Result installEventHandlerIfNeeded();
  RegistrationStatus registerAction(Action action, const ShortcutBinding& binding);
  static std::optional<RegistrationStatus> validationFailure(const ShortcutBinding& binding);
  void setRegistrationStatuses(const Statuses& statuses);
  void saveBinding(const ShortcutBinding& binding, Action action);
  std::optional<ShortcutBinding> loadBinding(Action action) const;
  void handleStartLastSession();

  UserDefaults& defaults_;
  NotificationCenter& center_;
  GlobalHotKeys& hotKeys_;
  Services services_;
  bool handlerInstalled_ = false;
  bool recording_ = false;
  QList<Action> registered_;
  Statuses registrationStatuses_;
};
