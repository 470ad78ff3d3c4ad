#pragma once
// The wording table for the screens: a text written with the Mac words is
// shown as `KelvoWording.adapt("…")`, with the Linux counterparts, and a
// shortcut as `KelvoWording.shortcut("Ctrl+Return")`.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class KelvoWording : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE static QString adapt(const QString& text);
  // A shortcut written portably ("Ctrl+Return") in the desktop's own words.
  Q_INVOKABLE static QString shortcut(const QString& portable);
};
