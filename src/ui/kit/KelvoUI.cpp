#include "ui/kit/KelvoUI.h"

#include "platform/DesktopAppearance.h"
#include "ui/kit/LineIcons.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

KelvoUI::KelvoUI(DesktopAppearance& appearance, QObject* parent) : QObject(parent), appearance_(appearance) {
  connect(&appearance_, &DesktopAppearance::accentColorChanged, this, &KelvoUI::accentChanged);
  if (qApp) qApp->installEventFilter(this);
}

KelvoUI& KelvoUI::shared() {
  static KelvoUI* instance = new KelvoUI(DesktopAppearance::shared());
  return *instance;
}

KelvoUI* KelvoUI::create(QQmlEngine*, QJSEngine*) {
  KelvoUI* instance = &shared();
  QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
  return instance;
}

QColor KelvoUI::logoBlueColour() const {
  const QColor accent = appearance_.accentColor();
  if (accent.isValid()) return accent;
  return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QColor KelvoUI::logoCloudColour() const { return QGuiApplication::palette().color(QPalette::Active, QPalette::Base); }

bool KelvoUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
    emit paletteChanged();
    if (!appearance_.accentColor().isValid()) emit accentChanged();
  }
  return QObject::eventFilter(watched, event);
}

QString KelvoUI::lineIconName(const QString& name) { return LineIcons::resolve(name); }
