#pragma once
// What the intro's QML reads about its web views: whether the web engine was
// started (the stage draws its native title instead when not), the bundled
// title page, and the rules of IntroWebRules for QML. Kept free of web
// engine headers: most of the program includes nothing of it.
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class KelvoIntroWeb : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool available READ available CONSTANT)
  Q_PROPERTY(QUrl titlePageURL READ titlePageURL CONSTANT)
  Q_PROPERTY(QString introVideoID READ introVideoID CONSTANT)

 public:
  using QObject::QObject;
  // Starts the web engine; must run before the application object is made.
  // The engine's own sandbox stays as it is configured.
  static void initializeEngine();
  static bool available();
  static QUrl titlePageURL();
  static QString introVideoID();
  Q_INVOKABLE static bool titlePageMayNavigate(const QUrl& url);
  // width, height of the video frame on a stage of this size.
  Q_INVOKABLE static QVariantMap videoSize(double stageWidth, double stageHeight);
};
