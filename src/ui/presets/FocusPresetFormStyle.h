#pragma once
// The shared shapes and colours of the preset editor's wells and chips.
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class FocusPresetFormStyle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(qreal wellRadius MEMBER wellRadius CONSTANT)
  Q_PROPERTY(QColor wellFill READ wellFill CONSTANT)
  Q_PROPERTY(QColor wellBorder READ wellBorder CONSTANT)
  Q_PROPERTY(qreal chipRadius MEMBER chipRadius CONSTANT)

 public:
  using QObject::QObject;
  static FocusPresetFormStyle* create(QQmlEngine*, QJSEngine*) { return new FocusPresetFormStyle; }

  qreal wellRadius = 10;
  qreal chipRadius = 7;
  static QColor wellFill();
  static QColor wellBorder() { return QColor::fromRgbF(0, 0, 0, 0.06f); }
};
