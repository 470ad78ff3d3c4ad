#pragma once
// What the program asks of the web engine for the intro's pages. The engine
// lives in its own loadable library (engine/), loaded only for a launch that
// shows the intro, so every other launch never maps it; this header names no
// engine type, and the views' requests and profiles reach us as QObjects.
#include <QByteArray>
#include <QUrl>

class QObject;

struct KelvoIntroWebEngine {
  // Starts the engine; must run before the application object is made.
  void (*initialize)();
  // Installs on `profile` (a WebEngineProfile) an interceptor, owned by the
  // profile, that adds headers to one awaited main-frame request.
  QObject* (*installRequestHeaders)(QObject* profile);
  // The next main-frame request for `url` through `interceptor` carries this Referer and Origin.
  void (*awaitRequest)(QObject* interceptor, const QUrl& url, const QByteArray& referrer, const QByteArray& origin);
};

// The library's one entry point.
#define KELVO_INTRO_WEB_ENGINE_ENTRY "kelvoIntroWebEngine"
using KelvoIntroWebEngineEntry = const KelvoIntroWebEngine* (*)();
