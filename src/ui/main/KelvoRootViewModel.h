#pragma once
// The rules of the main window's root view: which tab the content card shows
// and from which side it slides in, the settings card and where closing it
// returns to, the "Can't start session" alert, outside start requests, the
// card sizes and when Home's keyboard layer is active. The view only draws.
#include "platform/NotificationCenter.h"
#include "platform/SettingsPlaces.h"
#include "session/FocusSessionPreset.h"
#include "ui/main/KelvoAppNavigationModel.h"
#include "ui/main/KelvoFocusKeyboardTarget.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class FocusSessionManager;
class SessionFeedbackRouter;

class KelvoRootViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(KelvoAppNavigationModel* navigationModel READ navigationModel WRITE setNavigationModel NOTIFY
                 navigationModelChanged)
  Q_PROPERTY(KelvoAppNavigationModel::Tab lastContentTab READ lastContentTab NOTIFY lastContentTabChanged)
  Q_PROPERTY(KelvoAppNavigationModel::Tab visibleContentTab READ visibleContentTab NOTIFY visibleContentTabChanged)
  Q_PROPERTY(bool isSettingsShown READ isSettingsShown NOTIFY visibleContentTabChanged)
  Q_PROPERTY(bool isSignInShown READ isSignInShown NOTIFY navigationStateChanged)
  Q_PROPERTY(double tabTransitionDirection READ tabTransitionDirection NOTIFY tabTransitionDirectionChanged)
  Q_PROPERTY(int refreshToken READ refreshToken NOTIFY refreshTokenChanged)
  Q_PROPERTY(QString startPresetRequestID READ startPresetRequestID NOTIFY startPresetRequestChanged)
  Q_PROPERTY(bool hasStartError READ hasStartError NOTIFY sessionStartErrorChanged)
  Q_PROPERTY(QUuid startErrorID READ startErrorID NOTIFY sessionStartErrorChanged)
  Q_PROPERTY(QString startErrorMessage READ startErrorMessage NOTIFY sessionStartErrorChanged)
  Q_PROPERTY(bool startErrorOffersSettings READ startErrorOffersSettings NOTIFY sessionStartErrorChanged)
  Q_PROPERTY(QStringList startErrorButtons READ startErrorButtons NOTIFY sessionStartErrorChanged)
  Q_PROPERTY(QString startErrorTitle READ startErrorTitle NOTIFY sessionStartErrorChanged)
  Q_PROPERTY(bool keyboardNavigationIsActive READ keyboardNavigationIsActive NOTIFY keyboardNavigationIsActiveChanged)
  Q_PROPERTY(QVariant keyboardFocusTarget READ keyboardFocusTargetValue WRITE setKeyboardFocusTargetValue NOTIFY
                 keyboardFocusTargetChanged)
  Q_PROPERTY(QObject* sessionManager READ sessionManagerObject WRITE setSessionManagerObject NOTIFY
                 sessionManagerChanged)

 public:
  static inline const QString kAccessibilitySentence =
      QStringLiteral("Grant Accessibility permission before starting a focus session.");

  struct SessionStartError {
    enum class Recovery { accessibilitySettings };
    QUuid id;
    QString message;
    std::optional<Recovery> recovery;
    bool refusedResume = false;
  };

  struct Services {
    NotificationCenter* notificationCenter = nullptr;
    SessionFeedbackRouter* feedbackRouter = nullptr;
    // The stored preset with that id, if any.
    std::function<std::optional<FocusSessionPreset>(const QUuid&)> preset;
    // What the Accessibility settings place means here: the alert offers "Open Settings"
    // only where it has a page, else it adds the place's sentence.
    std::function<SettingsPlaces::Meaning()> accessibilityPlace;
    // "Open Settings": the trust check with its prompt, then the Accessibility settings.
    std::function<void()> openAccessibilitySettings;
  };

  // The live services.
  explicit KelvoRootViewModel(QObject* parent = nullptr);
  explicit KelvoRootViewModel(Services services, QObject* parent = nullptr);

  KelvoAppNavigationModel* navigationModel() const { return navigation_; }
  void setNavigationModel(KelvoAppNavigationModel* model);

  KelvoAppNavigationModel::Tab lastContentTab() const { return lastContentTab_; }
  KelvoAppNavigationModel::Tab visibleContentTab() const;
  bool isSettingsShown() const;
  bool isSignInShown() const;
  double tabTransitionDirection() const { return tabTransitionDirection_; }
  int refreshToken() const { return refreshToken_; }
  const std::optional<FocusSessionPreset>& startPresetRequest() const { return startPresetRequest_; }
  QString startPresetRequestID() const;
  const std::optional<SessionStartError>& sessionStartError() const { return sessionStartError_; }
  bool hasStartError() const { return sessionStartError_.has_value(); }
  QUuid startErrorID() const { return sessionStartError_ ? sessionStartError_->id : QUuid(); }
  QString startErrorMessage() const { return sessionStartError_ ? sessionStartError_->message : QString(); }
  bool startErrorOffersSettings() const { return sessionStartError_ && sessionStartError_->recovery; }
  // In order; the last one cancels.
  QStringList startErrorButtons() const;
  // A refused resume is titled as one: the session is there, paused.
  QString startErrorTitle() const {
    return sessionStartError_ && sessionStartError_->refusedResume ? QStringLiteral("Can't resume session")
                                                                   : QStringLiteral("Can't start session");
  }
  bool keyboardNavigationIsActive() const;
  const std::optional<KelvoFocusKeyboardTarget>& keyboardFocusTarget() const { return keyboardFocusTarget_; }
  void setKeyboardFocusTarget(const std::optional<KelvoFocusKeyboardTarget>& target);
  QVariant keyboardFocusTargetValue() const;
  void setKeyboardFocusTargetValue(const QVariant& value);

  // The engine whose starts and ends the window says (sessionSaid).
  QObject* sessionManagerObject() const;
  void setSessionManagerObject(QObject* object);
  void follow(FocusSessionManager* manager);
  // Home's own Start Focus is under way: the keys go to the session, which is
  // then heard where they land, so its start is not said again.
  void setStartingHere(bool starting) { startingHere_ = starting; }
  bool isStartingHere() const { return startingHere_; }
  // What the window says of a session that began or ended: a start it did not
  // ask for (the status menu, a schedule, a shortcut) and every end.
  QString sessionStartText() const;
  QString sessionEndText() const;

  // The sidebar's tab rows.
  Q_INVOKABLE void select(KelvoAppNavigationModel::Tab tab);
  // The sidebar's feedback row: the support page, the content stays.
  Q_INVOKABLE void shareFeedback();
  Q_INVOKABLE void closeSettingsOverlay();
  // Takes the router's pending message, if any, into the alert.
  Q_INVOKABLE void presentPendingStartError();
  // The alert's buttons, by their index in startErrorButtons; dismissing by
  // any other means answers -1.
  Q_INVOKABLE void answerStartError(int button);
  // The home screen took the outside start request.
  Q_INVOKABLE void clearStartPresetRequest();
  // The tour's own way to the account page.
  Q_INVOKABLE void showAccountSettings();

  // The sidebar from the keys, a pane of its own: F6 moves the keys between it
  // and the content card (the pages keep their own Tab rings). Its stops, top
  // to bottom: the rows that can be pressed (the coming-soon row is none) and,
  // where it opens the status menu, the product line.
  enum SidebarStop {
    sidebarHome,
    sidebarSchedule,
    sidebarAnalytics,
    sidebarStatusMenu,
    sidebarShareFeedback,
    sidebarSettings
  };
  Q_ENUM(SidebarStop)
  // Nothing covers the sidebar and the content: no settings card, sign-in card
  // or alert, and no card of a page over `sidebar` (a dialog of Home).
  Q_INVOKABLE bool canMoveBetweenPanes(QQuickItem* sidebar) const;
  // The stop F6 lands on: the row of the tab the card shows.
  Q_INVOKABLE int sidebarEntryStop() const;
  // The stop a key moves the keys to from `stop`, or -1 for a key that moves
  // nothing: Up and Down stop at the ends, Tab and Shift+Tab go round.
  Q_INVOKABLE static int sidebarStopAfter(int stop, int key, int modifiers, bool offersStatusMenu);

  Q_INVOKABLE static QSizeF settingsCardSize(const QSizeF& available);
  Q_INVOKABLE static QSizeF signInCardSize(const QSizeF& available);

 signals:
  void navigationModelChanged();
  void lastContentTabChanged();
  void visibleContentTabChanged();
  void navigationStateChanged();
  void tabTransitionDirectionChanged();
  void refreshTokenChanged();
  void startPresetRequestChanged();
  void sessionStartErrorChanged();
  void keyboardNavigationIsActiveChanged();
  void keyboardFocusTargetChanged();
  void sessionManagerChanged();
  // A start (said a moment later, once the window has settled) or an end (said at once).
  void sessionSaid(const QString& text, bool isStart);

 private:
  void sessionStateDidChange();
  void observe();
  void tabDidChange();
  void startPresetRequested(const QVariant& object);
  void setSessionStartError(std::optional<SessionStartError> error);
  void publishKeyboardState();

  Services services_;
  QPointer<KelvoAppNavigationModel> navigation_;
  QList<QMetaObject::Connection> navigationConnections_;
  KelvoAppNavigationModel::Tab lastContentTab_ = KelvoAppNavigationModel::focus;
  double tabTransitionDirection_ = 1.0;
  int refreshToken_ = 0;
  std::optional<FocusSessionPreset> startPresetRequest_;
  std::optional<SessionStartError> sessionStartError_;
  std::optional<KelvoFocusKeyboardTarget> keyboardFocusTarget_;
  bool keyboardActive_ = false;
  bool signInShown_ = false;
  ObserverToken historyObserver_;
  ObserverToken failureObserver_;
  ObserverToken startObserver_;
  QPointer<FocusSessionManager> manager_;
  QMetaObject::Connection managerConnection_;
  int lastSessionState_ = 0;
  bool startingHere_ = false;
};
