#pragma once
// The colours of the main window's sidebar, backdrop and content card.
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class KelvoReferenceSidebarPalette : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor background READ background CONSTANT)
  Q_PROPERTY(QColor content READ content CONSTANT)
  Q_PROPERTY(QColor contentBorder READ contentBorder CONSTANT)
  Q_PROPERTY(QColor contentShadow READ contentShadow CONSTANT)
  Q_PROPERTY(QColor iconAccent READ iconAccent CONSTANT)
  Q_PROPERTY(QColor selected READ selected CONSTANT)
  Q_PROPERTY(QColor hover READ hover CONSTANT)
  Q_PROPERTY(QColor text READ text CONSTANT)
  Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)

 public:
  using QObject::QObject;
  static QColor background() { return QColor(0xF3, 0xF3, 0xF3); }
  static QColor content() { return Qt::white; }
  static QColor contentBorder() { return QColor::fromRgbF(0, 0, 0, 0.07f); }
  static QColor contentShadow() { return QColor::fromRgbF(0, 0, 0, 0.1f); }
  static QColor iconAccent() { return QColor(0x2F, 0x7C, 0xF6); }
  static QColor selected() { return QColor(0xE5, 0xE5, 0xE5); }
  static QColor hover() { return QColor(0xEB, 0xEB, 0xEB); }
  static QColor text() { return QColor(0x14, 0x14, 0x14); }
  static QColor mutedText() { return QColor(0x8A, 0x8A, 0x8A); }
};

namespace Theme {
// The separate onboarding window's background.
inline QColor windowBackground() { return QColor(242, 244, 250); }
}  // namespace Theme
