#include "ui/main/KelvoAppNavigationModel.h"

#include <QMetaEnum>

namespace KelvoSettingsRoute {

QString rawValue(Route route) {
  return QString::fromLatin1(QMetaEnum::fromType<Route>().valueToKey(route));
}

std::optional<Route> fromRawValue(const QString& raw) {
  for (Route route : allCases())
    if (rawValue(route) == raw) return route;
  return std::nullopt;
}

QList<Route> allCases() { return {general, shortcuts, sound, access, account, support}; }

}  // namespace KelvoSettingsRoute


void OnboardingViewController::setView(const QUrl& view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

KelvoAppNavigationModel::KelvoAppNavigationModel(QObject* parent) : QObject(parent) {}

void KelvoAppNavigationModel::setStatusMenuPresenter(std::function<void(const QPoint&)> presenter) {
  const bool offered = offersStatusMenu();
  statusMenuPresenter_ = std::move(presenter);
  if (offered != offersStatusMenu()) emit offersStatusMenuChanged();
}

void KelvoAppNavigationModel::openStatusMenu(const QPointF& globalPosition) {
  if (statusMenuPresenter_) statusMenuPresenter_(globalPosition.toPoint());
}

QVariantList KelvoAppNavigationModel::tabAnimationCurve() { return {0.22, 1.0, 0.36, 1.0, 1.0, 1.0}; }

void KelvoAppNavigationModel::setTab(Tab tab) {
  tab_ = tab;
  // Published also when unchanged: Home listens for a repeated request.
  emit tabChanged();
}

void KelvoAppNavigationModel::showHome(HomeSection section) {
  if (homeSection_ != section) {
    homeSection_ = section;
    emit homeSectionChanged();
  }
  homeSectionRequestID_ = QUuid::createUuid();
  emit homeSectionRequestIDChanged();
  setTab(focus);
}

void KelvoAppNavigationModel::showFocus() { showHome(top); }
void KelvoAppNavigationModel::showPresets() { showHome(presets); }
void KelvoAppNavigationModel::showSchedule() { setTab(schedule); }
void KelvoAppNavigationModel::showAnalytics() { setTab(analytics); }

void KelvoAppNavigationModel::showSettings(KelvoSettingsRoute::Route route) {
  if (settingsRoute_ != route) {
    settingsRoute_ = route;
    emit settingsRouteChanged();
  }
  setTab(settings);
}

void KelvoAppNavigationModel::renewShownGeneration() {
  if (authentication_) authentication_->authenticationAuthority().begin();
}

void KelvoAppNavigationModel::presentAuthentication(OnboardingViewController* controller) {
  renewShownGeneration();
  if (controller && !controller->parent()) controller->setParent(this);
  authentication_ = controller;
  emit authenticationViewControllerChanged();
}

void KelvoAppNavigationModel::dismissAuthentication() {
  renewShownGeneration();
  if (!authentication_) return;
  authentication_ = nullptr;
  emit authenticationViewControllerChanged();
}
