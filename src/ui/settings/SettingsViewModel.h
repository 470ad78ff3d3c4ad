#pragma once
// The rules of the settings screen: the sidebar and its keyboard order, the
// page shown (the navigation model's settings route), closing, and the state
// of the General, Sound, Access and Account pages. Switches act only on the
// user's toggle: showing a page reads, it never writes. Main thread only.
#include "account/KelvoSupabaseService.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsPlaces.h"
#include "session/NotificationManager.h"
#include "ui/main/KelvoAppNavigationModel.h"
#include "ui/settings/SettingsBlocks.h"
#include "ui/settings/SettingsShortcutsModel.h"
#include "ui/settings/SettingsSupportModel.h"
#include "web/AutomationPermission.h"
#include "web/BrowserAccessRequest.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class LoginItem;
class UserDefaults;
class SettingsViewModel;

namespace SettingsNavKeyboard {
enum class Step { previous, next };
// The route one place before or after `from`; none past either end or when
// `from` is not in the list.
std::optional<KelvoSettingsRoute::Route> route(KelvoSettingsRoute::Route from, Step step,
                                               const QList<KelvoSettingsRoute::Route>& routes);
}  // namespace SettingsNavKeyboard

// What the Account page reads of the account service.
struct SettingsAccountFacts {
  bool isAuthenticated = false;
  std::optional<QString> email;
  std::optional<qint32> storedSignInReadFailureStatus;
  KelvoAccountSetupStatus setupStatus = KelvoAccountSetupStatus::none;
  bool keychainMissing = false;  // the sign-in lives for this run only

  // What the account service publishes now.
  static SettingsAccountFacts of(const KelvoSupabaseService& service);
};

// What the Account page's line says.
struct KelvoAccountIdentity {
  enum class Kind { email, signedOut, settingUp, waitingForInternet, withoutEmail, unavailableInThisBuild };
  Kind kind = Kind::signedOut;
  QString address;  // email only
  bool operator==(const KelvoAccountIdentity&) const = default;
  static KelvoAccountIdentity from(const SettingsAccountFacts& facts);
  std::optional<QString> statusLine() const;
};

struct SettingsSoundFailure {
  QString soundID;
  QString soundTitle;
  QString message;
};

// Everything the screen reads and changes outside itself. liveServices()
// wires the program's managers; tests hand in their own.
// Where the running session stands with a browser it blocks because the
// browser's extension is off.
enum class SessionBrowserBlock { none, blocked, pausedToFix };
class FocusSessionManager;
// The engine's answer: blocked while active, pausedToFix while paused, for a
// browser in its refused set.
SessionBrowserBlock sessionBrowserBlock(const FocusSessionManager& session, const QString& bundleID);

struct SettingsServices {
  NotificationCenter* center = nullptr;
  UserDefaults* defaults = nullptr;
  NotificationManager* notifications = nullptr;
  LoginItem* loginItem = nullptr;

  std::function<bool()> soundEffectsEnabled;
  std::function<void(bool)> setSoundEffectsEnabled;
  std::function<QString()> selectedSoundID;
  std::function<QSet<QString>()> enabledSoundIDs;
  std::function<std::optional<SettingsSoundFailure>()> soundLoadFailure;
  std::function<void(const QString&, bool)> setSound;
  std::function<void()> retryFailedSound;

  std::function<void(bool)> setAnalyticsConsent;
  // The update framework is switched on and has no setup issue.
  std::function<bool()> updaterCanRun;
  std::function<bool()> updaterReady;
  std::function<bool()> automaticallyChecksForUpdates;
  std::function<void(bool)> setAutomaticallyChecksForUpdates;
  std::function<QString()> installedVersionLabel;
  std::function<void()> checkForUpdates;
  std::function<void()> replayTour;

  // Whether the desktop has a notification settings program to open (unset: it has).
  std::function<bool()> canOpenNotificationSettings;
  std::function<bool()> accessibilityTrusted;
  // What the Accessibility settings place means here: a button only where it has a page.
  std::function<SettingsPlaces::Meaning()> accessibilityPlace;
  // The trust prompt, then the Accessibility settings.
  std::function<void()> requestAccessibility;
  std::function<BrowserPermissionSnapshotState()> browserSnapshot;
  std::function<BrowserAccessRowState(const BrowserPermissionSnapshot&)> browserRowState;
  std::function<void()> refreshBrowserSnapshot;
  std::function<void()> cancelBrowserSnapshotRefresh;
  std::function<void(const AutomationBrowser&)> requestAutomationAccess;
  // How the user adds the extension to a browser here, and its extensions page.
  std::function<BrowserExtensionGuidance(const QString& bundleID)> extensionGuidance;
  std::function<void(const AutomationBrowser&)> openExtensionsPage;
  // The running session's hold on a browser, and its pause (the way back to a
  // blocked browser that opens nothing else while the session runs).
  std::function<SessionBrowserBlock(const QString& bundleID)> sessionBlock;
  // Why the session holds it: a tab window its extension cannot see (none: its extension is off).
  std::function<std::optional<BrowserRefusal>(const QString& bundleID)> sessionBlockReason;
  std::function<void()> pauseSession;
  // "image://appicon/<key>" for an installed application, else empty.
  std::function<QString(const QString& bundleID)> appIconSource;

  std::function<SettingsAccountFacts()> account;

  // The Shortcuts page; without one the page stays empty.
  HotkeyManager* hotkeys = nullptr;
  // The Support page; without a service the page stays empty.
  SettingsSupportServices support;

  // Connects the live managers' change signals to the model's did-change calls.
  std::function<void(SettingsViewModel&)> observe;
};

SettingsServices liveSettingsServices();
// A browser's icon for the Access page, from its desktop entry through the
// session's icon cache ("image://appicon/…"), or empty: its monogram then.
QString liveBrowserIconSource(const QString& bundleID);

class SettingsViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(KelvoAppNavigationModel* navigationModel READ navigationModel WRITE setNavigationModel NOTIFY
                 navigationModelChanged)
  Q_PROPERTY(bool isModal READ isModal WRITE setModal NOTIFY isModalChanged)
  // The settings store cannot write: changes last only until the program quits.
  Q_PROPERTY(bool changesAreNotKept READ changesAreNotKept NOTIFY changesAreNotKeptChanged)
  Q_PROPERTY(bool hasCloseAction READ hasCloseAction WRITE setHasCloseAction NOTIFY hasCloseActionChanged)
  Q_PROPERTY(QVariantList navItems READ navItems CONSTANT)
  Q_PROPERTY(int route READ routeValue NOTIFY routeChanged)
  Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY routeChanged)
  // The sidebar row that holds the keyboard (-1: none). The screen keeps it and
  // the rows' keyboard focus in step both ways.
  Q_PROPERTY(int focusedNavRoute READ focusedNavRouteValue WRITE setFocusedNavRouteValue NOTIFY focusedNavRouteChanged)
  Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY isModalChanged)
  Q_PROPERTY(int refreshToken READ refreshToken NOTIFY refreshTokenChanged)
  // General
  Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY generalChanged)
  Q_PROPERTY(QString launchAtLoginErrorMessage READ launchAtLoginErrorMessage NOTIFY generalChanged)
  Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled NOTIFY generalChanged)
  Q_PROPERTY(bool autoCheckUpdates READ autoCheckUpdates NOTIFY generalChanged)
  Q_PROPERTY(bool showsAutomaticUpdates READ showsAutomaticUpdates NOTIFY generalChanged)
  Q_PROPERTY(QString installedVersionLabel READ installedVersionLabel NOTIFY generalChanged)
  Q_PROPERTY(QString updateCheckSubtitle READ updateCheckSubtitle NOTIFY generalChanged)
  Q_PROPERTY(QString updateCheckButtonTitle READ updateCheckButtonTitle NOTIFY generalChanged)
  Q_PROPERTY(QString analyticsSubtitle READ analyticsSubtitle CONSTANT)
  // Sound
  Q_PROPERTY(bool sessionCompleteNotificationEnabled READ sessionCompleteNotificationEnabled NOTIFY soundChanged)
  Q_PROPERTY(bool soundEnabled READ soundEnabled NOTIFY soundChanged)
  Q_PROPERTY(QVariantList backgroundSounds READ backgroundSounds NOTIFY soundChanged)
  Q_PROPERTY(bool hasSoundLoadFailure READ hasSoundLoadFailure NOTIFY soundChanged)
  Q_PROPERTY(QString soundLoadFailureTitle READ soundLoadFailureTitle NOTIFY soundChanged)
  Q_PROPERTY(QString soundLoadFailureMessage READ soundLoadFailureMessage NOTIFY soundChanged)
  // Access
  Q_PROPERTY(int notificationPermissionStatus READ notificationPermissionStatusValue NOTIFY accessChanged)
  Q_PROPERTY(QString notificationAccessSubtitle READ notificationAccessSubtitle NOTIFY accessChanged)
  Q_PROPERTY(QString notificationSystemActionTitle READ notificationSystemActionTitle NOTIFY accessChanged)
  Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessChanged)
  Q_PROPERTY(QString accessibilitySubtitle READ accessibilitySubtitle NOTIFY accessChanged)
  Q_PROPERTY(QString accessibilityActionTitle READ accessibilityActionTitle NOTIFY accessChanged)
  Q_PROPERTY(QVariantList browserRows READ browserRows NOTIFY accessChanged)
  Q_PROPERTY(QVariantList unsupportedBrowserRows READ unsupportedBrowserRows NOTIFY accessChanged)
  Q_PROPERTY(int browserStatusCard READ browserStatusCardValue NOTIFY accessChanged)
  // Account
  Q_PROPERTY(bool showsReadFailureCard READ showsReadFailureCard NOTIFY accountChanged)
  Q_PROPERTY(QString readFailureMessage READ readFailureMessage NOTIFY accountChanged)
  Q_PROPERTY(QString accountStatusLine READ accountStatusLine NOTIFY accountChanged)
  Q_PROPERTY(bool hasAccountStatusLine READ hasAccountStatusLine NOTIFY accountChanged)
  Q_PROPERTY(QString accountStorageNote READ accountStorageNote NOTIFY accountChanged)
  // Shortcuts and Support
  Q_PROPERTY(SettingsShortcutsModel* shortcuts READ shortcuts CONSTANT)
  Q_PROPERTY(SettingsSupportModel* support READ support CONSTANT)

 public:
  enum class MoveDirection { Up, Down, Left, Right, Other };
  Q_ENUM(MoveDirection)
  enum class BrowserStatusCard { none, checking, noBrowser };
  Q_ENUM(BrowserStatusCard)

  static inline const QString kAnalyticsEnabledKey = QStringLiteral("analyticsEnabled");

  struct NavItem {
    KelvoSettingsRoute::Route id;
    QString label;
    QString systemImage;
    bool operator==(const NavItem&) const = default;
  };
  static const QList<NavItem>& navItemTable();

  struct BrowserRow {
    AutomationBrowser browser;
    QString message;
    BrowserAccessRowState state;
    bool showsDivider = false;
    QString extensionFolder;
    bool opensExtensionsPage = false;
    SessionBrowserBlock sessionBlock = SessionBrowserBlock::none;
  };
  // Paused to fix a browser whose extension is still connected.
  static bool pausedToFixConnected(const BrowserRow& row);

  // The live services.
  explicit SettingsViewModel(QObject* parent = nullptr);
  explicit SettingsViewModel(SettingsServices services, QObject* parent = nullptr);
  ~SettingsViewModel() override;

  KelvoAppNavigationModel* navigationModel() const { return navigation_; }
  void setNavigationModel(KelvoAppNavigationModel* model);
  bool changesAreNotKept() const;
  bool isModal() const { return isModal_; }
  void setModal(bool modal);
  bool hasCloseAction() const { return hasCloseAction_; }
  void setHasCloseAction(bool has);
  QVariantList navItems() const;
  KelvoSettingsRoute::Route route() const;
  int routeValue() const { return int(route()); }
  QString pageTitle() const;
  std::optional<KelvoSettingsRoute::Route> focusedNavRoute() const { return focusedNavRoute_; }
  int focusedNavRouteValue() const { return focusedNavRoute_ ? int(*focusedNavRoute_) : -1; }
  void setFocusedNavRouteValue(int route);
  QString accessibilityLabel() const;
  int refreshToken() const { return refreshToken_; }

  bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
  std::optional<bool> pendingLaunchAtLoginValue() const { return pendingLaunchAtLoginValue_; }
  QString launchAtLoginErrorMessage() const { return launchAtLoginErrorMessage_; }
  bool analyticsEnabled() const { return analyticsEnabled_; }
  bool autoCheckUpdates() const { return autoCheckUpdates_; }
  bool showsAutomaticUpdates() const;
  QString installedVersionLabel() const;
  QString updateCheckSubtitle() const;
  QString updateCheckButtonTitle() const;
  static QString analyticsSubtitle();

  bool sessionCompleteNotificationEnabled() const { return sessionCompleteNotificationEnabled_; }
  bool soundEnabled() const { return soundEnabled_; }
  QVariantList backgroundSounds() const;
  bool hasSoundLoadFailure() const;
  QString soundLoadFailureTitle() const;
  QString soundLoadFailureMessage() const;

  NotificationManager::AuthorizationStatus notificationAuthorizationStatus() const { return notificationStatus_; }
  PermissionStatus::Status notificationPermissionStatus() const;
  int notificationPermissionStatusValue() const { return int(notificationPermissionStatus()); }
  QString notificationAccessSubtitle() const;
  QString notificationSystemActionTitle() const;
  bool accessibilityGranted() const;
  QString accessibilitySubtitle() const;
  // "Allow" where the desktop has a page for it; empty when granted or when no page exists.
  QString accessibilityActionTitle() const;
  const QList<BrowserRow>& browserRowList() const { return browserRows_; }
  QVariantList browserRows() const;
  QVariantList unsupportedBrowserRows() const;
  BrowserStatusCard browserStatusCard() const;
  int browserStatusCardValue() const { return int(browserStatusCard()); }

  KelvoAccountIdentity accountIdentity() const;
  bool showsReadFailureCard() const;
  QString readFailureMessage() const;
  QString accountStatusLine() const { return accountIdentity().statusLine().value_or(QString()); }
  bool hasAccountStatusLine() const { return accountIdentity().statusLine().has_value(); }
  // Why the sign-in is not remembered on this computer; empty when it is.
  QString accountStorageNote() const;
  static inline const QString kSignInNotRememberedNote = QStringLiteral(
      "Your sign-in isn’t remembered on this computer because no keyring (Secret Service) is answering, "
      "so Kelvo keeps it only until it quits.");

  SettingsShortcutsModel* shortcuts() const { return shortcuts_.get(); }
  SettingsSupportModel* support() const { return support_.get(); }

  Q_INVOKABLE static QString permissionWord(int status) { return PermissionStatus::word(PermissionStatus::Status(status)); }
  Q_INVOKABLE static bool showsPermissionCapsule(int status, const QString& actionTitle) {
    return PermissionStatus::showsCapsule(PermissionStatus::Status(status), !actionTitle.isEmpty());
  }

  // ---- the shell
  Q_INVOKABLE void screenShown();
  Q_INVOKABLE void selectNavItem(int route);
  Q_INVOKABLE void moveNavSelection(int from, MoveDirection direction);
  // Escape: closes a modal screen that can close. Answers whether it did.
  Q_INVOKABLE bool handleEscape();
  // The close button. A screen closes once, however many ways are taken.
  Q_INVOKABLE void close();

  // ---- General
  Q_INVOKABLE void generalPageShown();
  Q_INVOKABLE void updateLaunchAtLogin(bool enabled);
  Q_INVOKABLE void refreshLaunchAtLoginStatus();
  Q_INVOKABLE void setAnalyticsEnabledByUser(bool enabled);
  Q_INVOKABLE void setAutoCheckUpdatesByUser(bool enabled);
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void showTourAgain();

  // ---- Sound
  Q_INVOKABLE void handleSessionCompleteNotificationToggle(bool enabled);
  Q_INVOKABLE void setSoundEnabledByUser(bool enabled);
  Q_INVOKABLE void setBackgroundSoundEnabled(const QString& id, bool enabled);
  Q_INVOKABLE void retryFailedSound();

  // ---- Access
  Q_INVOKABLE void handleNotificationSystemAction();
  Q_INVOKABLE void requestAccessibility();
  Q_INVOKABLE void handleBrowserAccessAction(const QString& bundleID);
  Q_INVOKABLE void openExtensionsPage(const QString& bundleID);

  // ---- Account
  Q_INVOKABLE void requestSignIn();

  // ---- what the observers call
  void applicationDidBecomeActive();
  void accountDidChange();
  void soundsDidChange();
  void browserPermissionsDidChange();

 signals:
  void navigationModelChanged();
  void isModalChanged();
  void changesAreNotKeptChanged();
  void hasCloseActionChanged();
  void routeChanged();
  void focusedNavRouteChanged();
  void refreshTokenChanged();
  void generalChanged();
  void soundChanged();
  void accessChanged();
  void accountChanged();
  // The page runs its close action.
  void closeRequested();
  // Keyboard focus to the dialog (modal screens, on the turn after showing).
  void dialogFocusRequested();

 private:
  SettingsPlaces::Meaning accessibilityPlace() const;
  void routeDidChange();
  void readNotificationStatus();
  void bumpRefreshToken();
  void rebuildBrowserRows();
  void setFocusedNavRoute(std::optional<KelvoSettingsRoute::Route> route);
  bool readLaunchAtLoginStatus() const;

  SettingsServices services_;
  QPointer<KelvoAppNavigationModel> navigation_;
  QMetaObject::Connection routeConnection_;
  bool isModal_ = false;
  bool hasCloseAction_ = false;
  bool closed_ = false;
  std::optional<KelvoSettingsRoute::Route> focusedNavRoute_;
  int refreshToken_ = 0;

  bool launchAtLoginEnabled_ = false;
  std::optional<bool> pendingLaunchAtLoginValue_;
  QString launchAtLoginErrorMessage_;
  bool analyticsEnabled_ = false;
  bool autoCheckUpdates_ = false;

  bool sessionCompleteNotificationEnabled_ = false;
  bool soundEnabled_ = true;
  NotificationManager::AuthorizationStatus notificationStatus_ =
      NotificationManager::AuthorizationStatus::of(NotificationManager::AuthorizationStatus::Kind::notDetermined);
  // Each status read takes the next number; an answer older than the last one applied is dropped.
  quint64 statusReadsStarted_ = 0;
  quint64 statusReadApplied_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int savingObserver_ = 0;

  BrowserPermissionSnapshotState snapshot_;
  QList<BrowserRow> browserRows_;
  QSet<QString> extensionsPageCopied_;  // rows whose extensions page address was just copied

  std::unique_ptr<SettingsShortcutsModel> shortcuts_;
  std::unique_ptr<SettingsSupportModel> support_;

  std::vector<ObserverToken> observers_;
};
