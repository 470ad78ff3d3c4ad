#include "ui/onboarding/IntroWeb.h"

#include "ui/onboarding/IntroWebRules.h"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace {
bool engineStarted = false;
}

void KelvoIntroWeb::initializeEngine() {
  if (engineStarted) return;
  QtWebEngineQuick::initialize();
  engineStarted = true;
}

bool KelvoIntroWeb::available() { return engineStarted; }

QUrl KelvoIntroWeb::titlePageURL() { return QUrl(QStringLiteral("qrc:/kelvo/onboarding/intro/title.html")); }

QString KelvoIntroWeb::introVideoID() { return QString::fromLatin1(KelvoIntroWebRules::kIntroVideoID); }

bool KelvoIntroWeb::titlePageMayNavigate(const QUrl& url) {
  return KelvoIntroWebRules::titlePageMayNavigate(titlePageURL(), url);
}

QVariantMap KelvoIntroWeb::videoSize(double stageWidth, double stageHeight) {
  const QSizeF s = KelvoIntroWebRules::introVideoSize(QSizeF(stageWidth, stageHeight));
  return {{QStringLiteral("width"), s.width()}, {QStringLiteral("height"), s.height()}};
}
