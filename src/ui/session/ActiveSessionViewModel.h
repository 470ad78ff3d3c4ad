#pragma once
// The running-session view's state for QML. It keeps only presentation state:
// the engine's published values are read in, and every action goes back out
// through the callbacks (the engine's pause, resume and stop).
#include "platform/NotificationCenter.h"
#include "platform/SettingsPlaces.h"
#include "ui/session/ActiveSessionPresentation.h"
#include "ui/session/BlockedWebsitesPopoverModel.h"
#include "ui/session/SessionAppsPopoverModel.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ActiveSessionViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the home screen")
  // A tick changes the clock alone: the rest of the view is not re-read every second.
  Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
  // What the clock's time is, for a screen reader: "left" or "elapsed".
  Q_PROPERTY(QString clockMeaning READ clockMeaning NOTIFY clockChanged)
  Q_PROPERTY(bool isPaused READ isPaused NOTIFY changed)
  Q_PROPERTY(QString pauseResumeTitle READ pauseResumeTitle NOTIFY changed)
  Q_PROPERTY(QString endSessionTitle READ endSessionTitle CONSTANT)
  Q_PROPERTY(QString blockedAppBundleID READ blockedAppBundleID NOTIFY changed)
  Q_PROPERTY(QString blockedAppIconSource READ blockedAppIconSource NOTIFY changed)
  Q_PROPERTY(QString blockedAppText READ blockedAppText NOTIFY changed)
  Q_PROPERTY(QString accessibilityWarning READ accessibilityWarning NOTIFY changed)
  Q_PROPERTY(QString websiteWarning READ websiteWarning NOTIFY changed)
  Q_PROPERTY(QVariantList refusedBrowsers READ refusedBrowsers NOTIFY changed)
  Q_PROPERTY(QString openSettingsTooltip READ openSettingsTooltip CONSTANT)
  Q_PROPERTY(int appsCount READ appsCount NOTIFY changed)
  Q_PROPERTY(int websitesCount READ websitesCount NOTIFY changed)
  Q_PROPERTY(QStringList appIconIDs READ appIconIDs NOTIFY changed)
  Q_PROPERTY(QStringList appIconSources READ appIconSources NOTIFY changed)
  Q_PROPERTY(QStringList websiteIconDomains READ websiteIconDomains NOTIFY changed)
  Q_PROPERTY(QString appsTitle READ appsTitle CONSTANT)
  Q_PROPERTY(QString websitesTitle READ websitesTitle CONSTANT)
  Q_PROPERTY(QString appsCountText READ appsCountText NOTIFY changed)
  Q_PROPERTY(QString websitesCountText READ websitesCountText NOTIFY changed)
  Q_PROPERTY(QString appsAccessibleName READ appsAccessibleName NOTIFY changed)
  Q_PROPERTY(QString websitesAccessibleName READ websitesAccessibleName NOTIFY changed)
  Q_PROPERTY(QString scopeAccessibleHint READ scopeAccessibleHint CONSTANT)
  Q_PROPERTY(int focusTarget READ focusTarget NOTIFY focusTargetChanged)
  // The refused browser whose button has the keys, or empty.
  Q_PROPERTY(QString warningFocus READ warningFocus NOTIFY focusTargetChanged)
  Q_PROPERTY(bool keyboardNavigationIsActive READ keyboardNavigationIsActive WRITE setKeyboardNavigationIsActive NOTIFY
                 keyboardNavigationIsActiveChanged)
  Q_PROPERTY(bool isScopePopoverPresented READ isScopePopoverPresented WRITE setScopePopoverPresented NOTIFY
                 scopePopoverPresentedChanged)
  Q_PROPERTY(SessionAppsPopoverModel* appsPopover READ appsPopover CONSTANT)
  Q_PROPERTY(BlockedWebsitesPopoverModel* websitesPopover READ websitesPopover CONSTANT)

 public:
  using State = ActiveSessionPresentation::State;
  using FocusTarget = ActiveSessionPresentation::FocusTarget;

  // What the engine publishes, as the view reads it.
  struct Inputs {
    State state = State::idle;
    qint64 totalDurationSeconds = 0;
    qint64 elapsedTimeSeconds = 0;
    qint64 remainingTimeSeconds = 0;
    QSet<QString> automationRefusedBrowserBundleIDs;
    // Of those, the ones refused for a tab window their extension cannot see, and why.
    QHash<QString, BrowserRefusal> automationRefusals;
    QStringList blockedAppBundleIDs;
    int websitesCount = 0;
    QStringList blockedDomains;  // sorted, as the engine lists them

    // Equal but for the times a tick changes.
    bool sameBesidesTimes(const Inputs& other) const {
      return state == other.state && automationRefusedBrowserBundleIDs == other.automationRefusedBrowserBundleIDs &&
             automationRefusals == other.automationRefusals &&
             blockedAppBundleIDs == other.blockedAppBundleIDs && websitesCount == other.websitesCount &&
             blockedDomains == other.blockedDomains;
    }
  };

  struct Actions {
    std::function<void()> pause;
    std::function<void()> resume;
    std::function<void()> stop;
    // Where a refused browser is set right when the desktop's answer is the
    // browser extension's guidance (Kelvo's own Settings, on Access).
    std::function<void()> openAutomationSettings;
    // A desktop settings page to start.
    std::function<void(const SettingsPlaces::Meaning&)> openSettingsPlace;
  };

  // The controls of the page below the session (the preset library) that
  // Tab walks after the session's own, by the home screen's focus keys.
  struct PageRing {
    std::function<QStringList()> order;
    std::function<QString()> current;
    std::function<void(const QString& key)> focus;  // empty: none of them
  };

  explicit ActiveSessionViewModel(QObject* parent = nullptr);
  // `clock` defers the pop-overs' focus moves.
  explicit ActiveSessionViewModel(Clock& clock, QObject* parent = nullptr);

  void setInputs(const Inputs& inputs);
  const Inputs& inputs() const { return inputs_; }
  void setActions(Actions actions) { actions_ = std::move(actions); }
  void setPageRing(PageRing ring) { pageRing_ = std::move(ring); }
  // The whole Tab order: the four session controls, each refused browser's
  // button, then the page's controls ("session:<n>", "warning:<id>", "page:<key>").
  QStringList keyboardFocusOrder() const;
  QString keyboardFocusKey() const;
  // What browser Automation means on this desktop (default: the table's answer).
  void setAutomationPlace(std::function<SettingsPlaces::Meaning()> place);
  // Whether an application has an icon to show. Without one the view draws its
  // placeholder and never asks the image provider, which would only fail.
  using IconCheck = std::function<bool(const QString& bundleID)>;
  void setIconCheck(IconCheck check);
  // Snapshots taken when the view is built; afterwards only the notifications change them.
  void setEnforcementNotice(const std::optional<FocusEnforcementNotice>& notice);
  void setWebsiteProtectionStatus(const WebsiteProtectionStatus& status);
  // Reads the engine's published state now and on every change it publishes,
  // and pauses and resumes through it. Ending stays with the caller's `stop`.
  void follow(FocusSessionManager& manager);
  static Inputs inputsOf(const FocusSessionManager& manager);
  // Follows the enforcer's and the website blocker's notifications on `center`,
  // and the enforcer bringing the program forward.
  void observe(NotificationCenter& center, std::function<std::optional<FocusEnforcementNotice>()> currentNotice);
  // The program came forward over a blocked app: keys typed for that app must
  // not pause or end the session, so they rest on the clock until Tab. An
  // open pop-over keeps them; the view takes them only while it has the keyboard.
  Q_INVOKABLE void parkKeys();

  QString clockText() const;
  QString clockMeaning() const;
  bool isPaused() const { return inputs_.state == State::paused; }
  QString pauseResumeTitle() const { return ActiveSessionPresentation::pauseResumeTitle(inputs_.state); }
  QString endSessionTitle() const { return ActiveSessionPresentation::endSessionTitle(); }
  QString blockedAppBundleID() const;
  // An image-provider source, or empty when the app has no icon.
  QString blockedAppIconSource() const;
  QString blockedAppText() const;
  QString accessibilityWarning() const;
  QString websiteWarning() const;
  QVariantList refusedBrowsers() const;
  QString openSettingsTooltip() const { return ActiveSessionPresentation::openSettingsTooltip(); }
  SettingsPlaces::Meaning automationPlace() const;
  int appsCount() const { return int(inputs_.blockedAppBundleIDs.size()); }
  int websitesCount() const { return inputs_.websitesCount; }
  // The first three blocked apps, each an image-provider source or empty (placeholder).
  QStringList appIconSources() const;
  QStringList appIconIDs() const { return ActiveSessionPresentation::scopeIconItems(inputs_.blockedAppBundleIDs); }
  QStringList websiteIconDomains() const { return ActiveSessionPresentation::scopeIconItems(inputs_.blockedDomains); }
  QString appsTitle() const { return ActiveSessionPresentation::appsScopeTitle(); }
  QString websitesTitle() const { return ActiveSessionPresentation::websitesScopeTitle(); }
  QString appsCountText() const { return ActiveSessionPresentation::scopeCountText(appsCount()); }
  QString websitesCountText() const { return ActiveSessionPresentation::scopeCountText(websitesCount()); }
  QString appsAccessibleName() const;
  QString websitesAccessibleName() const;
  QString scopeAccessibleHint() const { return ActiveSessionPresentation::scopeAccessibleHint(); }
  // A FocusTarget, or -1 when none of the view's controls has focus.
  int focusTarget() const { return focusTarget_ ? int(*focusTarget_) : -1; }
  std::optional<FocusTarget> currentFocusTarget() const { return focusTarget_; }
  // Setting one of the four takes the keys from a warning's or the page's control.
  void setFocusTarget(std::optional<FocusTarget> target);
  QString warningFocus() const { return warningFocus_; }
  bool keyboardNavigationIsActive() const { return keyboardNavigationIsActive_; }
  void setKeyboardNavigationIsActive(bool active);
  bool isScopePopoverPresented() const { return scopePopoverPresented_; }
  void setScopePopoverPresented(bool presented);
  SessionAppsPopoverModel* appsPopover() const { return appsPopover_; }
  // A segment's pop-over opened or closed (`segment` is its FocusTarget). The
  // view's keys pause while either is open; when the last one closes and the
  // home screen has the keyboard, focus returns to its segment a turn later.
  Q_INVOKABLE void setScopePopoverOpen(int segment, bool open);
  BlockedWebsitesPopoverModel* websitesPopover() const { return websitesPopover_; }

  // Pause while active, resume while paused, nothing once idle.
  Q_INVOKABLE void pauseOrResume();
  Q_INVOKABLE void endSession();
  Q_INVOKABLE void openAutomationSettings();
  Q_INVOKABLE bool moveKeyboardFocus(bool forward);
  Q_INVOKABLE void focusTargetByClick(int target);
  // A key for the view's own monitor: false lets it go on (also while a pop-over has the keys).
  Q_INVOKABLE bool handleKey(int key, int modifiers);
  // A command of the window's keyboard layer, as `handleKey`.
  Q_INVOKABLE bool handleCommand(int command);
  // A click on a refused browser's button: the ring goes on from there.
  Q_INVOKABLE void focusWarningByClick(const QString& bundleID);
  // Puts focus on pause or resume on the next turn, when the home screen has the keyboard.
  Q_INVOKABLE void focusPauseResumeIfNeeded();

 signals:
  void changed();
  void clockChanged();
  void focusTargetChanged();
  // The view moves the keys onto the clock, off every control.
  void keysParked();
  void keyboardNavigationIsActiveChanged();
  void scopePopoverPresentedChanged();

 private:
  QString iconSource(const QString& bundleID) const;

  Inputs inputs_;
  Actions actions_;
  IconCheck iconCheck_;
  std::optional<FocusEnforcementNotice> notice_;
  WebsiteProtectionStatus websiteStatus_;
  std::optional<FocusTarget> focusTarget_;
  QString warningFocus_;
  PageRing pageRing_;
  bool keyboardNavigationIsActive_ = false;
  bool scopePopoverPresented_ = false;
  QSet<int> openScopePopovers_;
  SessionAppsPopoverModel* appsPopover_ = nullptr;
  BlockedWebsitesPopoverModel* websitesPopover_ = nullptr;
  std::function<std::optional<FocusEnforcementNotice>()> currentNotice_;
  std::function<SettingsPlaces::Meaning()> automationPlace_;
  QList<QMetaObject::Connection> engineConnections_;
  ObserverToken enforcementObserver_;
  ObserverToken protectionObserver_;
  ObserverToken foregroundObserver_;
};
