/*
 * Starts the web engine behind the intro's pages, if this host can run it, and answers questions
 * about those pages. initializeEngine checks the host, finds the library's entry function and
 * keeps the engine it returns in one shared pointer. available and engine only read that pointer,
 * while the page address, video and navigation answers work without an engine.
 */
#include "ui/onboarding/IntroWeb.h"

#include "ui/onboarding/IntroWebEngine.h"
#include "ui/onboarding/IntroWebRules.h"

#include "platform/DebugLog.h"
#include "platform/ProgramLibrary.h"

#include <QFile>
#include <unistd.h>

namespace {
// Set only by initializeEngine and never cleared; null means not tried yet or failed.
const KelvoIntroWebEngine* startedEngine = nullptr;

// Nullopt means the file can't be opened or holds no whole number, which keeps a missing setting
// apart from a real 0. "15000" with its closing newline reads as 15000.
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
  // The first variable counts by being set at all, whatever its value.
  host.sandboxTurnedOff = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
                          qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
  host.maxUserNamespaces = readNumber("/proc/sys/user/max_user_namespaces");
  // Not every kernel has this file; the value is then nullopt.
  host.unprivilegedUserNamespaces = readNumber("/proc/sys/kernel/unprivileged_userns_clone");
  return host;
}
}  // namespace

QStringList KelvoIntroWeb::engineLibraryPlaces(const QString& programPath) {
  return ProgramLibrary::places(programPath, QStringLiteral(KELVO_INTRO_WEB_ENGINE_NAME),
                                QStringLiteral(KELVO_INTRO_WEB_ENGINE_FROM_PROGRAM));
}

void KelvoIntroWeb::initializeEngine(const QString& libraryPath) {
  // After a success further calls do nothing, whatever path they name; after a failure the next
  // call tries again.
  if (startedEngine) return;
  // Asked before the library is resolved, so a refused host never gets that far.
  if (!KelvoIntroWebRules::webEngineCanRun(thisHost())) {
    DebugLog::print(DebugLog::kOnboarding, "Onboarding",
                    QStringLiteral("intro web pages off: the web engine's sandbox cannot run here"));
    return;
  }
  // A path given by the caller is the only place tried.
  QStringList places{libraryPath};
  // Before the application object, the program's own path is the kernel's.
  if (libraryPath.isEmpty()) places = engineLibraryPlaces(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  QString error;
  const auto entry =
      reinterpret_cast<KelvoIntroWebEngineEntry>(ProgramLibrary::resolve(places, KELVO_INTRO_WEB_ENGINE_ENTRY, &error));
  if (!entry) {
    DebugLog::print(DebugLog::kOnboarding, "Onboarding", QStringLiteral("intro web pages off: %1").arg(error));
    return;
  }
  // The entry must return an engine, as it is used at once.
  startedEngine = entry();
  startedEngine->initialize();
}

bool KelvoIntroWeb::available() { return startedEngine != nullptr; }

const KelvoIntroWebEngine* KelvoIntroWeb::engine() { return startedEngine; }

QUrl KelvoIntroWeb::titlePageURL() { return QUrl(QStringLiteral("qrc:/kelvo/onboarding/intro/title.html")); }

QString KelvoIntroWeb::introVideoID() { return QString::fromLatin1(KelvoIntroWebRules::kIntroVideoID); }

bool KelvoIntroWeb::titlePageMayNavigate(const QUrl& url) {
  return KelvoIntroWebRules::titlePageMayNavigate(titlePageURL(), url);
}

QVariantMap KelvoIntroWeb::videoSize(double stageWidth, double stageHeight) {
  const QSizeF s = KelvoIntroWebRules::introVideoSize(QSizeF(stageWidth, stageHeight));
  return {{QStringLiteral("width"), s.width()}, {QStringLiteral("height"), s.height()}};
}
