#pragma once
// What the intro's QML reads about its web views: whether the web engine was
// started (the stage draws its native title instead when not), the bundled
// title page, and the rules of IntroWebRules for QML. Kept free of web
// engine headers: the engine is a library of its own (IntroWebEngine.h),
// loaded only by a launch that shows the intro.
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

struct KelvoIntroWebEngine;

class KelvoIntroWeb : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool available READ available CONSTANT)
  Q_PROPERTY(QUrl titlePageURL READ titlePageURL CONSTANT)
  Q_PROPERTY(QString introVideoID READ introVideoID CONSTANT)

 public:
  using QObject::QObject;
  // Loads the web engine's library and starts the engine; must run before the
  // application object is made. The engine's own sandbox stays as it is
  // configured. Without a library path, the one installed with the program.
  static void initializeEngine(const QString& libraryPath = {});
  static bool available();
  // The started engine's calls, or null.
  static const KelvoIntroWebEngine* engine();
  // Where the program looks for the engine's library: beside itself (a build
  // tree), then in its library folder.
  static QStringList engineLibraryPlaces(const QString& programPath);
  static QUrl titlePageURL();
  static QString introVideoID();
  Q_INVOKABLE static bool titlePageMayNavigate(const QUrl& url);
  // width, height of the video frame on a stage of this size.
  Q_INVOKABLE static QVariantMap videoSize(double stageWidth, double stageHeight);
};
