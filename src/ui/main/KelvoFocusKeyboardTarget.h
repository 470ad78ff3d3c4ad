#pragma once
// The controls of the main window that can hold keyboard focus. Four carry a
// payload (a preset's id, an app's bundle id, a domain); equality compares the
// case and, for those, the payload exactly.
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <variant>

struct KelvoFocusKeyboardTarget {
  Q_GADGET
  Q_PROPERTY(Kind kind MEMBER kind)
  Q_PROPERTY(QString payload READ payloadText)
  // How QML views name a target: "presetName", "removeWebsite:example.com".
  Q_PROPERTY(QString key READ key)

 public:
  // Declaration order; hashing feeds this index first.
  enum Kind {
    sidebarHome,
    sidebarSchedule,
    sidebarAnalytics,
    sidebarAI,
    sidebarShareFeedback,
    sidebarSettings,
    createEmptyPreset,
    createPresetHeader,
    savedPresetCreate,
    resetPresetStorage,
    presetUse,
    presetDelete,
    presetName,
    editPreset,
    addBlockedApp,
    addWebsite,
    removeBlockedApp,
    removeWebsite,
    cancelNewPreset,
    cancelPresetChanges,
    savePreset,
    durationMenu,
    startFocus,
    viewSchedule,
    activePauseResume,
    activeEndSession,
    activeAppScope,
    activeWebsiteScope,
  };
  Q_ENUM(Kind)

  Kind kind = sidebarHome;
  std::variant<std::monostate, QUuid, QString> payload;

  static KelvoFocusKeyboardTarget plain(Kind kind) { return {kind, {}}; }
  static KelvoFocusKeyboardTarget preset(Kind kind, const QUuid& id) { return {kind, id}; }
  static KelvoFocusKeyboardTarget text(Kind kind, const QString& value) { return {kind, value}; }

  QString payloadText() const;
  QString key() const;
  friend bool operator==(const KelvoFocusKeyboardTarget& a, const KelvoFocusKeyboardTarget& b) {
    return a.kind == b.kind && a.payload == b.payload;
  }
  friend bool operator!=(const KelvoFocusKeyboardTarget& a, const KelvoFocusKeyboardTarget& b) { return !(a == b); }
};

size_t qHash(const KelvoFocusKeyboardTarget& target, size_t seed = 0);
Q_DECLARE_METATYPE(KelvoFocusKeyboardTarget)
