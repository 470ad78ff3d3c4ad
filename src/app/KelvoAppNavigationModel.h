#pragma once
// The main window's navigation: the selected tab, where the home page scrolls
// to, the settings page, and an embedded sign-in screen. One per main window.
#include <QObject>
#include <QPointer>

enum class KelvoSettingsRoute { general, shortcuts, sound, access, account, support };

class KelvoAppNavigationModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(Tab selectedTab READ selectedTab NOTIFY selectedTabChanged)
  Q_PROPERTY(int homeScrollRequest READ homeScrollRequest NOTIFY homeScrollRequested)
  Q_PROPERTY(QObject* authenticationViewController READ authenticationViewController NOTIFY authenticationChanged)
 public:
  enum class Tab { home, settings };
  Q_ENUM(Tab)
  enum class HomeSection { top, presets };

  explicit KelvoAppNavigationModel(QObject* parent = nullptr) : QObject(parent) {}

  Tab selectedTab() const { return tab_; }
  HomeSection homeSection() const { return section_; }
  // Grows with every scroll request, so the same section scrolls again.
  int homeScrollRequest() const { return scrollRequest_; }
  KelvoSettingsRoute settingsRoute() const { return route_; }
  QObject* authenticationViewController() const { return authentication_; }

  void showFocus() { showHome(HomeSection::top); }
  void showPresets() { showHome(HomeSection::presets); }
  void showSettings(KelvoSettingsRoute route) {
    route_ = route;
    setTab(Tab::settings);
  }
  // The new screen replaces one shown before; the model does not own it.
  void presentAuthentication(QObject* screen) {
    authentication_ = screen;
    emit authenticationChanged();
  }
  void dismissAuthentication() {
    if (!authentication_) return;
    authentication_ = nullptr;
    emit authenticationChanged();
  }

 signals:
  void selectedTabChanged();
  void homeScrollRequested();
  void authenticationChanged();

 private:
  void showHome(HomeSection section) {
    section_ = section;
    ++scrollRequest_;
    setTab(Tab::home);
    emit homeScrollRequested();
  }
  void setTab(Tab tab) {
    if (tab_ == tab) return;
    tab_ = tab;
    emit selectedTabChanged();
  }

  Tab tab_ = Tab::home;
  HomeSection section_ = HomeSection::top;
  int scrollRequest_ = 0;
  KelvoSettingsRoute route_ = KelvoSettingsRoute::general;
  QPointer<QObject> authentication_;
};
