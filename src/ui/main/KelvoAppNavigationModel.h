#pragma once
// The main window's one piece of navigation state: the tab it shows, the
// settings page, where Home should scroll to, and the sign-in controller that
// covers the window. Every tab change of the program goes through here.
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "account/KelvoSupabaseService.h"

// The pages of the settings screen; the raw value is the case name.
namespace KelvoSettingsRoute {
Q_NAMESPACE
QML_ELEMENT
enum Route { general, shortcuts, sound, access, account, support };
Q_ENUM_NS(Route)
QString rawValue(Route route);
// Exact, case-sensitive match; anything else is no route.
std::optional<Route> fromRawValue(const QString& raw);
QList<Route> allCases();
}  // namespace KelvoSettingsRoute

// The sign-in flow as the main window hosts it: a fresh authority per
// controller and the QML page that fills the sign-in card (empty until the
// onboarding screens provide one).
class OnboardingViewController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl view READ view WRITE setView NOTIFY viewChanged)
 public:
  explicit OnboardingViewController(QObject* parent = nullptr)
      : QObject(parent) {}
  // Its sign-in attempts: one started under an older generation is stale.
  KelvoAuthAttemptAuthority& authenticationAuthority() { return *authority_; }
  // The same authority, for the account service, which may outlive the controller.
  std::shared_ptr<KelvoAuthAttemptAuthority> sharedAuthenticationAuthority() const { return authority_; }
  QUrl view() const { return view_; }
  void setView(const QUrl& view);
 signals:
  void viewChanged();

 private:
  std::shared_ptr<KelvoAuthAttemptAuthority> authority_ = std::make_shared<KelvoAuthAttemptAuthority>();
  QUrl view_;
};

class KelvoAppNavigationModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Tab tab READ tab NOTIFY tabChanged)
  Q_PROPERTY(OnboardingViewController* authenticationViewController READ authenticationViewController NOTIFY
                 authenticationViewControllerChanged)
  Q_PROPERTY(KelvoSettingsRoute::Route settingsRoute READ settingsRoute NOTIFY settingsRouteChanged)
  Q_PROPERTY(QString settingsRouteRawValue READ settingsRouteRawValue NOTIFY settingsRouteChanged)
  Q_PROPERTY(HomeSection homeSection READ homeSection NOTIFY homeSectionChanged)
  Q_PROPERTY(QUuid homeSectionRequestID READ homeSectionRequestID NOTIFY homeSectionRequestIDChanged)
  // Set while the desktop has no tray: the window offers the status menu itself.
  Q_PROPERTY(bool offersStatusMenu READ offersStatusMenu NOTIFY offersStatusMenuChanged)
  // The curve of every tab change, and of the sign-in card (which eases in and
  // out, shorter, while motion is reduced).
  Q_PROPERTY(QVariantList tabAnimationCurve READ tabAnimationCurve CONSTANT)
  Q_PROPERTY(int tabAnimationMs MEMBER kTabAnimationMs CONSTANT)
  Q_PROPERTY(int reducedSignInAnimationMs MEMBER kReducedSignInAnimationMs CONSTANT)

 public:
  // The order is the order of the tab slide.
  enum Tab { focus, schedule, analytics, settings };
  Q_ENUM(Tab)
  enum HomeSection { top, presets };
  Q_ENUM(HomeSection)

  static constexpr int kTabAnimationMs = 260;
  static constexpr int kReducedSignInAnimationMs = 160;

  explicit KelvoAppNavigationModel(QObject* parent = nullptr);

  Tab tab() const { return tab_; }
  OnboardingViewController* authenticationViewController() const { return authentication_; }
  KelvoSettingsRoute::Route settingsRoute() const { return settingsRoute_; }
  QString settingsRouteRawValue() const { return KelvoSettingsRoute::rawValue(settingsRoute_); }
  HomeSection homeSection() const { return homeSection_; }
  QUuid homeSectionRequestID() const { return homeSectionRequestID_; }
  static QVariantList tabAnimationCurve();

  Q_INVOKABLE void showFocus();
  Q_INVOKABLE void showPresets();
  Q_INVOKABLE void showSchedule();
  Q_INVOKABLE void showAnalytics();
  Q_INVOKABLE void showSettings(KelvoSettingsRoute::Route route);
  // The controller is kept alive while shown (the model takes no ownership of
  // one with a parent; one without a parent is adopted).
  Q_INVOKABLE void presentAuthentication(OnboardingViewController* controller);
  Q_INVOKABLE void dismissAuthentication();

  // Who opens the status menu at a screen point; none while a tray holds it.
  void setStatusMenuPresenter(std::function<void(const QPoint&)> presenter);
  bool offersStatusMenu() const { return bool(statusMenuPresenter_); }
  Q_INVOKABLE void openStatusMenu(const QPointF& globalPosition);

 signals:
  // Emitted on every tab request, also when the tab stays the same.
  void tabChanged();
  void authenticationViewControllerChanged();
  void settingsRouteChanged();
  void homeSectionChanged();
  void homeSectionRequestIDChanged();
  void offersStatusMenuChanged();

 private:
  void showHome(HomeSection section);
  void setTab(Tab tab);
  void renewShownGeneration();

  Tab tab_ = focus;
  QPointer<OnboardingViewController> authentication_;
  KelvoSettingsRoute::Route settingsRoute_ = KelvoSettingsRoute::general;
  HomeSection homeSection_ = top;
  QUuid homeSectionRequestID_ = QUuid::createUuid();
  std::function<void(const QPoint&)> statusMenuPresenter_;
};
