#include "ui/main/KelvoMainScreens.h"

#include <QQmlEngine>

KelvoMainScreens& KelvoMainScreens::shared() {
  static KelvoMainScreens* screens = new KelvoMainScreens;
  return *screens;
}

KelvoMainScreens* KelvoMainScreens::create(QQmlEngine*, QJSEngine*) {
  KelvoMainScreens* screens = &shared();
  QQmlEngine::setObjectOwnership(screens, QQmlEngine::CppOwnership);
  return screens;
}
