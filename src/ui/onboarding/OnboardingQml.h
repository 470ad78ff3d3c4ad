#pragma once
// What the onboarding screens read from C++: the dark screens' palette, the
// terms and privacy addresses with the one way to open them, and the layout
// arithmetic of OnboardingRules for QML.
#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

class KelvoOnboardingPalette : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor background READ background CONSTANT)
  Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
  Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
  Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)
  // The error line on the dark screens and the focus border of their inputs.
  Q_PROPERTY(QColor errorText READ errorText CONSTANT)
  Q_PROPERTY(QColor focusBorder READ focusBorder CONSTANT)
  // The primary button's dark label.
  Q_PROPERTY(QColor buttonLabel READ buttonLabel CONSTANT)

 public:
  using QObject::QObject;
  static QColor background() { return QColor::fromRgbF(7 / 255.0, 8 / 255.0, 7 / 255.0); }
  static QColor primaryText() { return white(0.92); }
  static QColor secondaryText() { return white(0.72); }
  static QColor mutedText() { return white(0.54); }
  static QColor errorText() { return QColor::fromRgbF(1.0, 0.58, 0.55); }
  static QColor focusBorder() { return QColor::fromRgbF(93 / 255.0, 191 / 255.0, 234 / 255.0, 0.7); }
  static QColor buttonLabel() { return QColor::fromRgbF(21 / 255.0, 21 / 255.0, 21 / 255.0); }
  static QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }
};

class KelvoOnboardingLinks : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QUrl termsURL READ termsURL CONSTANT)
  Q_PROPERTY(QUrl privacyURL READ privacyURL CONSTANT)

 public:
  using QObject::QObject;
  static QUrl termsURL();
  static QUrl privacyURL();
  // Opens an https address in the user's browser; anything else is refused.
  Q_INVOKABLE static bool open(const QUrl& url);
  // Where open() sends an address; tests record instead.
  static std::function<void(const QUrl&)>& opener();
};

class KelvoOnboardingLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // leftColumnWidth, leftContentWidth, previewWidth, previewHeight, gutter.
  Q_INVOKABLE static QVariantMap splitLayout(double width, double height, double preferredLeftContentWidth,
                                             double minimumLeftContentWidth);
  Q_INVOKABLE static bool isNarrow(double width);
  Q_INVOKABLE static bool isShort(double height);
  Q_INVOKABLE static double signInCardSidePadding(double width);
  Q_INVOKABLE static double codeBoxSpacing(double width);
  Q_INVOKABLE static double codeBoxWidth(double width);
  Q_INVOKABLE static int activeCodeBox(int codeLength, bool focused, bool disabled);
  Q_INVOKABLE static bool isCaretVisibleNow();
  Q_INVOKABLE static QString sanitizeCode(const QString& text);
  // How the code control is read out: its digits apart, or "Empty".
  Q_INVOKABLE static QString spokenCode(const QString& code);
  // visibleRows, visibleUnsupported, hiddenCount, moreTitle.
  Q_INVOKABLE static QVariantMap browserListLayout(int rowCount, int unsupportedCount, int maxVisibleRows);
};
