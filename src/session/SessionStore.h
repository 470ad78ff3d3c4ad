#pragma once
// The saved focus presets (at most 10) and the home screen's unsaved edits of
// them. The list is loaded once, kept in memory, written back whole through the
// recoverable store after every change and announced with `sessionsDidChange`.
// A stored list that cannot be read back leaves the store empty and read-only
// until the user discards it.
#include "session/FocusSessionPreset.h"
#include "session/RecoverableDefaultsPersistence.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

class Clock;
class NotificationCenter;
class ScheduleStore;
class UserDefaults;

struct HomePresetDraft {
  QUuid presetID;
  QStringList blockedAppBundleIDs;
  QStringList blockedAppNames;
  QStringList excludedSystemAppBundleIDs;
  QStringList blockedDomains;
  bool operator==(const HomePresetDraft&) const = default;
};

struct NewHomePresetDraft {
  QString name;
  QString iconID;
  QStringList blockedAppBundleIDs;
  QStringList blockedAppNames;
  QStringList excludedSystemAppBundleIDs;
  QStringList blockedDomains;
  bool operator==(const NewHomePresetDraft&) const = default;
};

class SessionStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasUnrecoverablePersistenceError READ hasUnrecoverablePersistenceError NOTIFY
                 hasUnrecoverablePersistenceErrorChanged)
  Q_PROPERTY(bool isNewHomePresetDraftActive READ isNewHomePresetDraftActive WRITE setNewHomePresetDraftActive NOTIFY
                 isNewHomePresetDraftActiveChanged)
  Q_PROPERTY(qint64 selectedLaunchDurationSeconds READ selectedLaunchDurationSeconds WRITE
                 setSelectedLaunchDurationSeconds NOTIFY selectedLaunchDurationSecondsChanged)

 public:
  static inline const QString kDefaultStorageKey = QStringLiteral("savedSessionPresets");
  static constexpr qsizetype kPresetLimit = 10;
  static inline const QString kUnrecoverableSentence =
      QStringLiteral("Kelvo could not recover saved session presets; writes are disabled for this store.");
  // Written when loading had to drop presets (past the limit, or without a
  // name); the stored list was copied to the key's quarantine list first.
  static inline const QString kDroppedPresetsSentence =
      QStringLiteral("Kelvo set aside saved session presets it could not keep; a copy of the stored list was kept.");
  static inline const QString kResetRefusedSentence = QStringLiteral(
      "Kelvo did not reset the unreadable session presets: a copy of them could not be kept.");

  enum class MutationResult { success, storageUnavailable, limitReached, invalidName, duplicateID, notFound };
  Q_ENUM(MutationResult)

  using Presets = QList<FocusSessionPreset>;
  using Persistence = RecoverableDefaultsPersistence<Presets>;
  // Writes the whole list; answers whether it was written. Replaceable so tests
  // can make a save fail.
  using SaveFunction = std::function<bool(const Presets&, UserDefaults&, const QString& key, bool allowsWrites)>;

  SessionStore(UserDefaults& defaults, NotificationCenter& center, Clock& clock, ScheduleStore& schedules,
               QString storageKey = kDefaultStorageKey, SaveFunction save = {}, QObject* parent = nullptr);
  static SessionStore& shared();

  UserDefaults& defaults() const { return defaults_; }
  const QString& storageKey() const { return storageKey_; }

  const Presets& sessions() const { return sessions_; }
  bool hasUnrecoverablePersistenceError() const { return hasUnrecoverablePersistenceError_; }
  bool persistenceAllowsWrites() const { return persistenceAllowsWrites_; }

  std::optional<FocusSessionPreset> getSession(const QUuid& id) const;
  void markUsed(const QUuid& id);
  MutationResult createSessionResult(const FocusSessionPreset& preset);
  MutationResult updateSessionResult(const FocusSessionPreset& preset);
  void deleteSession(const QUuid& id);
  // Sets the unreadable stored list aside and starts an empty one. The primary
  // and backup values are removed only once their bytes were read back from the
  // quarantine lists; answers false (and changes nothing else) when they were not.
  bool resetUnrecoverableStorage();

  // A preset with a blank name is never shown or kept; the limit counts the others.
  static bool countsAsNamed(const FocusSessionPreset& preset) { return !preset.name.trimmed().isEmpty(); }
  qsizetype presetsTowardLimit() const;

  // Drafts: in memory only.
  const QHash<QUuid, HomePresetDraft>& homePresetDrafts() const { return homePresetDrafts_; }
  std::optional<QUuid> activeHomePresetDraftID() const { return activeHomePresetDraftID_; }
  std::optional<HomePresetDraft> homePresetDraft() const;
  void rememberHomePresetDraft(const QUuid& presetID, const QStringList& excludedSystemAppBundleIDs,
                               const QStringList& blockedDomains, const QStringList& blockedAppBundleIDs,
                               const QStringList& blockedAppNames);
  void activateHomePresetDraft(const QUuid& presetID);
  void activateNewHomePresetDraft();
  void clearHomePresetDraft();

  // The home screen owns the new-preset draft and writes these directly.
  const std::optional<NewHomePresetDraft>& newHomePresetDraft() const { return newHomePresetDraft_; }
  void setNewHomePresetDraft(const std::optional<NewHomePresetDraft>& draft);
  bool isNewHomePresetDraftActive() const { return isNewHomePresetDraftActive_; }
  // Making the new-preset draft active leaves no saved preset's draft active.
  void setNewHomePresetDraftActive(bool active);

  qint64 selectedLaunchDurationSeconds() const { return selectedLaunchDurationSeconds_; }
  void setSelectedLaunchDurationSeconds(qint64 seconds);

  static QStringList normalizedBundleIDs(const QStringList& ids) { return FocusSessionPreset::normalizedBundleIDs(ids); }

 signals:
  void sessionsChanged();
  void homePresetDraftsChanged();
  void activeHomePresetDraftIDChanged();
  void newHomePresetDraftChanged();
  void isNewHomePresetDraftActiveChanged();
  void hasUnrecoverablePersistenceErrorChanged();
  void selectedLaunchDurationSecondsChanged();

 private:
  void loadSessions();
  bool save(const Presets& presets);
  // Saves the list and, only when it was written, publishes it, runs
  // beforePost and posts `sessionsDidChange`.
  bool commit(const Presets& presets, const std::function<void()>& beforePost = {});
  void setSessions(const Presets& presets);
  void setActiveHomePresetDraftID(const std::optional<QUuid>& id);
  qsizetype indexOf(const QUuid& id) const;

  UserDefaults& defaults_;
  NotificationCenter& center_;
  Clock& clock_;
  ScheduleStore& schedules_;
  const QString storageKey_;
  SaveFunction save_;

  Presets sessions_;
  QHash<QUuid, HomePresetDraft> homePresetDrafts_;
  std::optional<QUuid> activeHomePresetDraftID_;
  std::optional<NewHomePresetDraft> newHomePresetDraft_;
  bool isNewHomePresetDraftActive_ = false;
  bool hasUnrecoverablePersistenceError_ = false;
  qint64 selectedLaunchDurationSeconds_ = 5400;  // 90 minutes
  bool persistenceAllowsWrites_ = true;
};
