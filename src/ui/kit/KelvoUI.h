#pragma once
// The design kit's shared colours and identifiers, one instance for C++ and
// QML alike (`KelvoUI` in Kelvo.Kit). The fixed colours never change and have
// no dark variant; logoBlue and logoDeepBlue follow the desktop's accent
// colour, logoCloud the control background of the application palette.
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class DesktopAppearance;

#define KELVO_FIXED_COLOURS(X) \
  X(productSubtle, 0x8F8F8F)   \
  X(productDefault, 0x6F6F6F)  \
  X(productStrong, 0x3D3C40)   \
  X(productSelected, 0xECEEF3) \
  X(productShell, 0xF2F4FA)    \
  X(productPanel, 0xFBFCFD)    \
  X(productPanelRaised, 0xFCFCFE) \
  X(productLightBorder, 0xECF2F6) \
  X(gr50, 0xF0FDF4)            \
  X(gr600, 0x16A34A)           \
  X(y50, 0xFFFBEB)             \
  X(y600, 0xB45309)            \
  X(r50, 0xFFF1F2)             \
  X(r600, 0xE11D48)

class KelvoUI : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
#define KELVO_COLOUR_PROPERTY(name, rgb) Q_PROPERTY(QColor name READ name##Colour CONSTANT)
  KELVO_FIXED_COLOURS(KELVO_COLOUR_PROPERTY)
#undef KELVO_COLOUR_PROPERTY
  Q_PROPERTY(QColor logoBlue READ logoBlueColour NOTIFY accentChanged)
  Q_PROPERTY(QColor logoDeepBlue READ logoDeepBlueColour NOTIFY accentChanged)
  Q_PROPERTY(QColor logoCloud READ logoCloudColour NOTIFY paletteChanged)
  Q_PROPERTY(QString visibleScrollbarIdentifier READ visibleScrollbarIdentifierText CONSTANT)

 public:
  // Follows `appearance`; the shared instance follows the live desktop.
  explicit KelvoUI(DesktopAppearance& appearance, QObject* parent = nullptr);
  static KelvoUI& shared();
  static KelvoUI* create(QQmlEngine*, QJSEngine*);

#define KELVO_COLOUR_GETTER(name, rgb) \
  static QColor name() { return QColor::fromRgb(QRgb(rgb)); } \
  QColor name##Colour() const { return name(); }
  KELVO_FIXED_COLOURS(KELVO_COLOUR_GETTER)
#undef KELVO_COLOUR_GETTER

  // The desktop's accent colour, else the palette's highlight.
  QColor logoBlueColour() const;
  QColor logoDeepBlueColour() const { return logoBlueColour(); }
  QColor logoCloudColour() const;

  static QString visibleScrollbarIdentifier() { return QStringLiteral("KelvoVisibleScrollbar"); }
  QString visibleScrollbarIdentifierText() const { return visibleScrollbarIdentifier(); }

  // A name the line icon set has, or "circle".
  Q_INVOKABLE static QString lineIconName(const QString& name);

 signals:
  void accentChanged();
  void paletteChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DesktopAppearance& appearance_;
};
