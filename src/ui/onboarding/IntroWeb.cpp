#include "ui/onboarding/IntroWeb.h"

#include "ui/onboarding/IntroWebRules.h"

#include "platform/DebugLog.h"

#include <QFile>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <unistd.h>

namespace {
bool engineStarted = false;

std::optional<int> readNumber(const char* path) {
  QFile file(QString::fromLatin1(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  bool ok = false;
  const int value = file.readAll().trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

KelvoIntroWebRules::WebEngineHost thisHost() {
  KelvoIntroWebRules::WebEngineHost host;
  host.isRoot = ::geteuid() == 0;
  host.sandboxTurnedOff = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
                          qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
  host.maxUserNamespaces = readNumber("/proc/sys/user/max_user_namespaces");
  host.unprivilegedUserNamespaces = readNumber("/proc/sys/kernel/unprivileged_userns_clone");
  return host;
}
}  // namespace

void KelvoIntroWeb::initializeEngine() {
  if (engineStarted) return;
  if (!KelvoIntroWebRules::webEngineCanRun(thisHost())) {
    DebugLog::print(DebugLog::kOnboarding, "Onboarding",
                    QStringLiteral("intro web pages off: the web engine's sandbox cannot run here"));
    return;
  }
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
