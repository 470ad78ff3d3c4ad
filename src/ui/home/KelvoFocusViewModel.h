#pragma once
// The Home tab's state: which preset the launcher shows, selects, edits or
// creates, the unsaved draft of its rules (mirrored into the preset store after
// every change), the dialogs that are open, the storage-recovery banner and a
// start that the status menu or a shortcut asked for. The view only draws it.
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "session/FocusSessionManager.h"
#include "session/FocusSessionPreset.h"
#include "session/SessionStore.h"
#include "ui/main/KelvoFocusKeyboardTarget.h"
#include "ui/presets/FocusPresetForm.h"
#include "ui/presets/KelvoAddWebsiteModel.h"
#include "ui/presets/KelvoAppPicker.h"
#include "ui/presets/PresetsTabModel.h"
#include "ui/session/ActiveSessionViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class KelvoRootViewModel;
class UserDefaults;
class WebsiteIconStore;

class KelvoFocusViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* rootViewModel READ rootViewModelObject WRITE setRootViewModelObject NOTIFY changed)
  Q_PROPERTY(QObject* sessionManager READ sessionManagerObject WRITE setSessionManagerObject NOTIFY changed)
  Q_PROPERTY(bool keyboardNavigationIsActive READ keyboardNavigationIsActive WRITE setKeyboardNavigationIsActive NOTIFY
                 changed)
  Q_PROPERTY(bool isSessionRunning READ isSessionRunning NOTIFY changed)
  Q_PROPERTY(QString launcherSituation READ launcherSituationName NOTIFY changed)
  Q_PROPERTY(bool centersTopContent READ centersTopContent NOTIFY changed)
  Q_PROPERTY(bool hasVisiblePresets READ hasVisiblePresets NOTIFY changed)
  Q_PROPERTY(QVariantList visiblePresets READ visiblePresetList NOTIFY changed)
  Q_PROPERTY(QString selectedPresetID READ selectedPresetIDText NOTIFY changed)
  Q_PROPERTY(QString shownPresetName READ shownPresetName NOTIFY changed)
  Q_PROPERTY(bool isCreatingPreset READ isCreatingPreset NOTIFY changed)
  Q_PROPERTY(bool isEditingPreset READ isEditingPreset NOTIFY changed)
  Q_PROPERTY(bool isReadOnly READ isReadOnly NOTIFY changed)
  Q_PROPERTY(bool presetDraftIsDirty READ presetDraftIsDirty NOTIFY changed)
  Q_PROPERTY(bool commandCanStart READ commandCanStart NOTIFY changed)
  Q_PROPERTY(QString draftPresetName READ draftPresetName WRITE setDraftPresetName NOTIFY changed)
  Q_PROPERTY(FocusPresetFormModel* form READ formModel CONSTANT)
  Q_PROPERTY(bool showsRecoveryBanner READ showsRecoveryBanner NOTIFY changed)
  // The settings store cannot write: changes last only until the program quits.
  Q_PROPERTY(bool changesAreNotKept READ changesAreNotKept NOTIFY changed)
  Q_PROPERTY(bool showStorageResetConfirmation READ showStorageResetConfirmation WRITE setShowStorageResetConfirmation
                 NOTIFY changed)
  Q_PROPERTY(bool showPresetLimitAlert READ showPresetLimitAlert WRITE setShowPresetLimitAlert NOTIFY changed)
  Q_PROPERTY(QString presetLimitMessage READ presetLimitMessage CONSTANT)
  Q_PROPERTY(bool hasPresetSaveError READ hasPresetSaveError NOTIFY changed)
  Q_PROPERTY(QString presetSaveErrorMessage READ presetSaveErrorText NOTIFY changed)
  Q_PROPERTY(bool showDurationModal READ showDurationModal NOTIFY changed)
  Q_PROPERTY(QString durationModalSubtitle READ durationModalSubtitle NOTIFY changed)
  Q_PROPERTY(bool showAddApps READ showAddApps WRITE setShowAddApps NOTIFY changed)
  Q_PROPERTY(bool showAddWebsite READ showAddWebsite WRITE setShowAddWebsite NOTIFY changed)
  Q_PROPERTY(QString newWebsiteDraft READ newWebsiteDraft WRITE setNewWebsiteDraft NOTIFY changed)
  Q_PROPERTY(QStringList draftBlockedAppBundleIDs READ draftBlockedAppBundleIDs NOTIFY changed)
  Q_PROPERTY(QStringList draftExcludedSystemAppBundleIDs READ draftExcludedList NOTIFY changed)
  Q_PROPERTY(QString keyboardFocusKey READ keyboardFocusKey NOTIFY keyboardFocusChanged)
  Q_PROPERTY(ActiveSessionViewModel* activeSession READ activeSession CONSTANT)
  // The saved-preset list under the launcher; null without a source for it.
  Q_PROPERTY(PresetsTabModel* presetList READ presetList CONSTANT)
  Q_PROPERTY(QVariant footer READ presetFormFooter NOTIFY changed)
  Q_PROPERTY(bool keyboardLayerIsActive READ keyboardLayerIsActive NOTIFY changed)
  Q_PROPERTY(bool appChooserKeyboardIsActive READ appChooserKeyboardIsActive NOTIFY changed)
  Q_PROPERTY(bool websiteDialogKeyboardIsActive READ websiteDialogKeyboardIsActive NOTIFY changed)
  Q_PROPERTY(QString commandTitle READ commandTitle NOTIFY changed)
  Q_PROPERTY(QString commandSubtitle READ commandSubtitleText NOTIFY changed)
  Q_PROPERTY(QString presetBadgeSymbol READ presetBadgeSymbol NOTIFY changed)
  Q_PROPERTY(QString headerAction READ headerActionName NOTIFY changed)
  Q_PROPERTY(QString launchBarForm READ launchBarFormName NOTIFY changed)
  // The change of the shown preset that moves the panel's parts now, for the
  // motion they come and go with: "editMode" (edit, choose apps, changes saved
  // or cancelled), "newPresetOpened", "newPresetSaved", "newPresetCancelled" or
  // "presetSelected". Told before the change itself.
  Q_PROPERTY(QString presetMotion READ presetMotion NOTIFY presetMotionChanged)
  Q_PROPERTY(QString launchNote READ launchNote NOTIFY changed)
  Q_PROPERTY(int durationSeconds READ durationSeconds WRITE setDurationSeconds NOTIFY changed)
  Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY changed)
  Q_PROPERTY(bool showDurationPicker READ showDurationPicker WRITE setShowDurationPicker NOTIFY changed)
  Q_PROPERTY(bool presetDeletionConfirmationPresented READ presetDeletionConfirmationPresented WRITE
                 setPresetDeletionConfirmationPresented NOTIFY changed)

 public:
  using State = FocusSessionManager::State;
  using Target = KelvoFocusKeyboardTarget;

  static constexpr int kPresetLimit = 10;
  static constexpr double kNameDraftWriteDelaySeconds = 0.35;
  static inline const QString kDefaultIconID = QStringLiteral("target");
  static inline const QString kStorageResetFailedMessage = QStringLiteral(
      "Kelvo couldn't keep a safe copy of the unreadable presets, so nothing was reset.");
  static inline const QString kSessionAlreadyRunningMessage =
      QStringLiteral("A focus session is already running, so this one wasn't started.");
  static inline const QString kExternalPresetGoneMessage =
      QStringLiteral("This preset no longer exists, so the session wasn't started.");

  struct Services {
    SessionStore* store = nullptr;
    Clock* clock = nullptr;
    UserDefaults* defaults = nullptr;  // "websiteBlockingEnabled"
    WebsiteIconStore* iconStore = nullptr;
    // The schedule's sentence when it keeps this preset from a manual start now.
    std::function<std::optional<QString>(const QUuid&, const QDateTime&)> manualStartBlockReason;
    // Whether the preset has an enabled schedule rule.
    std::function<bool(const QUuid&)> hasEnabledScheduleRule;
    // The feedback router's start-error presentation.
    std::function<void(const QString&)> presentStartError;
    // A manual start with errors presented; the result is not read.
    std::function<void(const FocusSessionPreset&, qint64 seconds)> startSession;
    // Starts a desktop settings page (the refused-browser notice's "Open Settings").
    std::function<void(const SettingsPlaces::Meaning&)> openSettingsPlace;
    // Gives the running-session view its starting notices and their observers.
    std::function<void(ActiveSessionViewModel&)> prepareActiveSession;
    // The saved-preset list and the two dialogs' models, each owned by `parent`.
    std::function<PresetsTabModel*(QObject* parent)> makePresetList;
    std::function<KelvoAddAppsModel*(QObject* parent)> makeAppPicker;
    std::function<KelvoAddWebsiteModel*(QObject* parent)> makeWebsiteDialog;
  };

  // Which of the launcher's four situations shows.
  enum class Situation { running, empty, firstPreset, launcher };

  // The live services.
  explicit KelvoFocusViewModel(QObject* parent = nullptr);
  explicit KelvoFocusViewModel(Services services, QObject* parent = nullptr);
  ~KelvoFocusViewModel() override;

  static Services liveServices();

  void classBegin() override {}
  void componentComplete() override;

  // ---- given by the root view
  QObject* rootViewModelObject() const;
  void setRootViewModelObject(QObject* object);
  void setRootViewModel(KelvoRootViewModel* root);
  QObject* sessionManagerObject() const;
  void setSessionManagerObject(QObject* object);
  // Follows the engine's state and hands it to the running-session view.
  void follow(FocusSessionManager& manager);
  bool keyboardNavigationIsActive() const { return keyboardNavigationIsActive_; }
  void setKeyboardNavigationIsActive(bool active);

  // ---- the screen's lifetime
  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();

  // ---- session state
  State sessionState() const { return sessionState_; }
  void setSessionState(State state);
  bool isSessionRunning() const { return sessionState_ != State::idle; }

  // ---- derived values
  QList<FocusSessionPreset> visiblePresets() const;
  bool hasVisiblePresets() const;
  bool isWebsiteBlockingEnabled() const;
  Situation launcherSituation() const;
  QString launcherSituationName() const;
  bool centersTopContent() const { return sessionState_ == State::idle && !hasVisiblePresets(); }
  QVariantList visiblePresetList() const;
  QString selectedPresetIDText() const;
  QString shownPresetName() const;
  bool showsRecoveryBanner() const;
  bool changesAreNotKept() const;

  // ---- fields
  std::optional<QUuid> selectedPresetID() const { return selectedPresetID_; }
  std::optional<QUuid> editingPresetID() const { return editingPresetID_; }
  bool isCreatingPreset() const { return isCreatingPreset_; }
  bool isEditingPreset() const { return isEditingPreset_; }
  bool isReadOnly() const { return !isCreatingPreset_ && !isEditingPreset_; }
  bool presetSaveAttempted() const { return presetSaveAttempted_; }
  void setPresetSaveAttempted(bool attempted);
  const QList<FocusPresetBlockedApp>& draftBlockedApps() const { return draftBlockedApps_; }
  const QSet<QString>& draftExcludedSystemAppBundleIDs() const { return draftExcludedSystemAppBundleIDs_; }
  const QStringList& draftBlockedDomains() const { return draftBlockedDomains_; }
  QStringList draftBlockedAppBundleIDs() const;
  QStringList draftExcludedList() const;
  QString draftPresetName() const { return draftPresetName_; }
  void setDraftPresetName(const QString& name);
  QString draftPresetIconID() const { return draftPresetIconID_; }
  bool hasPendingNameDraftWrite() const { return nameDraftWritePending_; }
  FocusPresetFormModel* formModel() const { return form_; }

  bool showStorageResetConfirmation() const { return showStorageResetConfirmation_; }
  void setShowStorageResetConfirmation(bool shown);
  bool showPresetLimitAlert() const { return showPresetLimitAlert_; }
  void setShowPresetLimitAlert(bool shown);
  static QString presetLimitMessage();
  const std::optional<QString>& presetSaveErrorMessage() const { return presetSaveErrorMessage_; }
  bool hasPresetSaveError() const { return presetSaveErrorMessage_.has_value(); }
  QString presetSaveErrorText() const { return presetSaveErrorMessage_.value_or(QString()); }
  bool showDurationModal() const { return showDurationModal_; }
  std::optional<QUuid> externallyRequestedPresetID() const { return externallyRequestedPresetID_; }
  QString durationModalSubtitle() const;
  bool showAddApps() const { return showAddApps_; }
  void setShowAddApps(bool shown);
  bool showAddWebsite() const { return showAddWebsite_; }
  void setShowAddWebsite(bool shown);
  QString newWebsiteDraft() const { return newWebsiteDraft_; }
  void setNewWebsiteDraft(const QString& text);
  ActiveSessionViewModel* activeSession() const { return activeSession_; }
  PresetsTabModel* presetList() const { return presetList_; }
  // One model per opening of a dialog, owned by `parent` (the dialog), with
  // the draft's choices as its inputs; null without a source for it.
  Q_INVOKABLE KelvoAddAppsModel* makeAppPicker(QObject* parent);
  Q_INVOKABLE KelvoAddWebsiteModel* makeWebsiteDialog(QObject* parent);

  // ---- keyboard focus (the root view's, when there is one)
  std::optional<Target> keyboardFocusTarget() const;
  void setKeyboardFocusTarget(const std::optional<Target>& target);
  QString keyboardFocusKey() const;
  Q_INVOKABLE void focusByKey(const QString& key);
  // Names the same target again, so its control takes the keyboard back.
  Q_INVOKABLE void refreshKeyboardFocus();
  // The keys come back from the window's sidebar: to the control of the focus
  // target, else to the first of the screen's order. False while the screen's
  // keyboard layer is off (a running session keeps its own order).
  Q_INVOKABLE bool takeKeyboard();
  Target presetPrimaryFocusTarget() const;

  // ---- launcher
  void restoreHomePresetDraftOrOpenDefault();
  void openDefaultPresetEditor();
  void selectPreset(const FocusSessionPreset& preset);
  Q_INVOKABLE void selectPresetByID(const QString& id);
  void presentExternalPresetStart(const FocusSessionPreset& preset);
  Q_INVOKABLE void cancelDuration();
  Q_INVOKABLE void beginDuration(qint64 seconds);
  Q_INVOKABLE void openPresetEditorForNew();
  Q_INVOKABLE void cancelNewPresetCreation();
  Q_INVOKABLE void beginEditingPreset();
  Q_INVOKABLE void cancelPresetChanges();
  // Said once the keys are in what a press brought: the editor's controls as
  // edit mode opens, the launch bar as it comes back. The keys' own control
  // says only itself.
  Q_INVOKABLE QString editModeAnnouncement() const;
  Q_INVOKABLE QString launchBarAnnouncement() const;
  Q_INVOKABLE void chooseAppsForReadOnlyPreset();
  // The save button and the name field's submit.
  Q_INVOKABLE void savePresetDraft();
  void saveNewPreset();
  void focusAfterPresetSave();
  // The message (or flag) a refused store write shows; nothing for success.
  void presentMutationResult(SessionStore::MutationResult result);
  Q_INVOKABLE void beginCommandSession();
  bool commandCanStart() const;

  // ---- storage recovery
  Q_INVOKABLE void requestStorageReset() { setShowStorageResetConfirmation(true); }
  Q_INVOKABLE void confirmStorageReset();
  Q_INVOKABLE void dismissPresetSaveError();

  // ---- drafts
  FocusPresetForm presetForm() const;
  std::optional<FocusSessionPreset> presetDraft() const;
  bool hasDraftAppSelection() const;
  bool presetDraftIsDirty() const;
  // Whether the draft's rules differ from the saved preset's, each side read as
  // the editor shows it.
  static bool rulesDiffer(const FocusPresetForm& draft, const FocusSessionPreset& saved);
  void draftDidChange();
  void rememberPresetDraft();
  void rememberNewPresetDraft();
  void loadPresetDraft(const FocusSessionPreset& preset);
  void applyPresetDraft(const HomePresetDraft& draft);
  void applyNewPresetDraft(const NewHomePresetDraft& draft);
  void scheduleNameDraftWrite();

  // ---- keyboard order
  // The screen's own keyboard layer, and each dialog's while it is open.
  bool keyboardLayerIsActive() const;
  bool appChooserKeyboardIsActive() const;
  bool websiteDialogKeyboardIsActive() const;
  QList<Target> rootKeyboardFocusOrder() const;
  QList<Target> presetRuleKeyboardFocusOrder() const;
  // The library's part of the order, which a running session's Tab walks too.
  QList<Target> libraryKeyboardFocusOrder() const;
  bool moveRootKeyboardFocus(bool forward);
  // A command of the keyboard layer (SessionKeyboardNavigationCommand); true when it was used.
  Q_INVOKABLE bool handleKeyboardCommand(int command);

  // ---- launch bar
  enum class HeaderAction { createPreset, edit, none };
  enum class LaunchBarForm { none, scheduled, controls };
  QString commandTitle() const;
  std::optional<QString> commandSubtitle() const;
  QString commandSubtitleText() const { return commandSubtitle().value_or(QString()); }
  QString presetBadgeSymbol() const;
  HeaderAction headerAction() const;
  QString headerActionName() const;
  QString presetMotion() const { return presetMotion_; }
  LaunchBarForm launchBarForm() const;
  QString launchBarFormName() const;
  // The schedule's reason, trimmed; empty for none.
  QString launchNote() const;
  // Starts the shown preset's draft.
  void beginSession(qint64 seconds);
  Q_INVOKABLE void viewSchedule();
  // Where "View Schedule" goes.
  std::function<void()> showSchedule;

  // ---- duration
  int durationSeconds() const;
  void setDurationSeconds(int seconds);
  QString durationLabel() const;
  bool showDurationPicker() const { return showDurationPicker_; }
  void setShowDurationPicker(bool shown);
  QString durationSubtitle() const;
  bool presetDeletionConfirmationPresented() const { return presetDeletionConfirmationPresented_; }
  void setPresetDeletionConfirmationPresented(bool shown);

  // ---- the editor's footer
  std::optional<QString> presetSaveIssue() const;
  bool canSavePresetDraft() const;
  QString presetSaveHelp() const;
  // Null for the read-only view, else {saveTitle, canSave, isSaveLocked, issue, hint, status, saveHelp,
  // cancelHelp, cancelTarget}.
  QVariant presetFormFooter() const;

  // ---- rule changes
  Q_INVOKABLE void removeVisibleApp(const QString& bundleID);
  Q_INVOKABLE void removeWebsite(const QString& domain);
  void applyAppPickerChanges(const QList<FocusPresetBlockedApp>& apps, const QSet<QString>& excludedSystemAppBundleIDs);
  // From QML: each app {bundleID, appName}.
  Q_INVOKABLE void applyAppPicker(const QVariantList& apps, const QStringList& excludedSystemAppBundleIDs);
  Q_INVOKABLE void addWebsitesPressed(const QStringList& domains);
  Q_INVOKABLE void openAddApps();
  Q_INVOKABLE void openAddWebsite();
  Q_INVOKABLE void cancelAddWebsite();

 signals:
  void changed();
  void keyboardFocusChanged();
  void presetMotionChanged();

 private:
  void observeStore();
  void sessionsDidChange();
  void storageErrorDidChange();
  void setSessionStateInternal(State state);
  void takeStartPresetRequest();
  // Re-publishes, and runs the handlers of the derived values that changed.
  void publish();
  void syncForm();
  void later(std::function<void()> fn);
  void clearDraftRules();
  void setDraftBlockedApps(const QList<FocusPresetBlockedApp>& apps);
  void writeForm(const FocusPresetForm& form);
  void cancelNameDraftWrite();

  Services services_;
  PresetsTabModel* presetList_ = nullptr;
  QPointer<KelvoRootViewModel> root_;
  QPointer<FocusSessionManager> manager_;
  QList<QMetaObject::Connection> rootConnections_;
  QList<QMetaObject::Connection> managerConnections_;
  QList<QMetaObject::Connection> storeConnections_;
  FocusPresetFormModel* form_ = nullptr;
  ActiveSessionViewModel* activeSession_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int savingObserver_ = 0;

  State sessionState_ = State::idle;
  bool keyboardNavigationIsActive_ = false;
  std::optional<Target> ownFocus_;
  bool appeared_ = false;

  std::optional<QUuid> selectedPresetID_;
  bool presetDeletionConfirmationPresented_ = false;
  bool showDurationModal_ = false;
  bool showDurationPicker_ = false;
  // Only the id: the preset is read again when the session begins.
  std::optional<QUuid> externallyRequestedPresetID_;
  QString externallyRequestedPresetName_;
  bool showPresetLimitAlert_ = false;
  bool showStorageResetConfirmation_ = false;
  std::optional<QString> presetSaveErrorMessage_;
  bool showAddApps_ = false;
  bool presetSaveAttempted_ = false;
  bool isEditingPreset_ = false;
  Timer pendingNameDraftWrite_;
  bool nameDraftWritePending_ = false;
  bool showAddWebsite_ = false;
  QString newWebsiteDraft_;
  QList<FocusPresetBlockedApp> draftBlockedApps_;
  QSet<QString> draftExcludedSystemAppBundleIDs_;
  QStringList draftBlockedDomains_;
  std::optional<QUuid> editingPresetID_;
  bool isCreatingPreset_ = false;
  QString presetMotion_ = QStringLiteral("editMode");
  void setPresetMotion(const QString& motion);
  QString draftPresetName_;
  QString draftPresetIconID_ = kDefaultIconID;

  // Last published values of the derived flags with change handlers.
  QList<QUuid> lastPresetIDs_;
  bool lastDirty_ = false;
  bool lastCanStart_ = false;
};
