#include "updates/UpdateManager.h"

#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/UserDefaults.h"

#include <QDesktopServices>
#include <cstdio>

namespace {
const QString kNoFrameworkReason = QStringLiteral("No software-update framework is part of this build.");

void debugLine(const QString& message) {
  // Update diagnostics carry their own mark instead of a bracketed tag.
  if (!DebugLog::isEnabled(DebugLog::kUpdates)) return;
  std::fputs(qPrintable(QStringLiteral("🔄 ") + message + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

QVariant liveInfoValue(const QString& key) { return BundleInfo::main().infoValue(key); }
}  // namespace

UpdateManager::UpdateManager(Clock& clock) : UpdateManager(clock, Dependencies{}) {}

UpdateManager::UpdateManager(Clock& clock, Dependencies dependencies)
    : clock_(clock), dependencies_(std::move(dependencies)) {
  if (!dependencies_.infoValue) dependencies_.infoValue = liveInfoValue;
}

UpdateManager& UpdateManager::shared() {
  static UpdateManager manager(Clock::shared(), Dependencies{&UserDefaults::standard(), liveInfoValue,
                                                             [](const QUrl& url) { return QDesktopServices::openUrl(url); }});
  return manager;
}

QUrl UpdateManager::releasesURL() const {
  const QVariant value = dependencies_.infoValue(kUpdatesURLKey);
  if (value.typeId() == QMetaType::QString) {
    const QUrl url(value.toString().trimmed(), QUrl::StrictMode);
    // The page opens in the user's browser: only a secure web address.
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) return url;
  }
  return QUrl(kDefaultReleasesURL);
}

UpdateManager::Availability UpdateManager::availability() const {
  Availability a;
  a.kind = Availability::Kind::releasesFallback;
  a.reason = kNoFrameworkReason;
  a.releasesURL = releasesURL();
  return a;
}

QString UpdateManager::availabilityDescription() const {
  const Availability a = availability();
  if (a.kind == Availability::Kind::updaterReady) return QStringLiteral("updater:") + a.feedURL.toString();
  return QStringLiteral("fallback:") + a.reason + QStringLiteral(" -> ") + a.releasesURL.toString();
}

void UpdateManager::start() {
  debugLine(QStringLiteral("start requested availability=") + availabilityDescription());
  // Nothing to start: without a framework no updater runs and nothing is scheduled.
}

void UpdateManager::checkForUpdates() {
  debugLine(QStringLiteral("manual update check requested availability=") + availabilityDescription());
  openFallbackUpdatesURL();
}

void UpdateManager::openFallbackUpdatesURL() {
  const QUrl url = releasesURL();
  debugLine(QStringLiteral("opening fallback releases url=") + url.toString());
  if (dependencies_.openURL) dependencies_.openURL(url);
}

bool UpdateManager::automaticallyChecksForUpdates() const {
  if (dependencies_.defaults)
    if (const auto stored = dependencies_.defaults->boolean(kAutoCheckKey)) return *stored;
  return availability().kind == Availability::Kind::updaterReady;
}

void UpdateManager::setAutomaticallyChecksForUpdates(bool value) {
  if (dependencies_.defaults) dependencies_.defaults->set(kAutoCheckKey, value);
  debugLine(QStringLiteral("automatic checks ") + (value ? QStringLiteral("enabled") : QStringLiteral("disabled")));
}

QString UpdateManager::installedVersionLabel() const {
  const QVariant version = dependencies_.infoValue(kShortVersionKey);
  return QStringLiteral("Kelvo ") +
         (version.typeId() == QMetaType::QString ? version.toString() : QStringLiteral("?"));
}

void UpdateManager::onWillRelaunch() { relaunchSignaledAt_ = clock_.now(); }
void UpdateManager::onAbort() { relaunchSignaledAt_.reset(); }

bool UpdateManager::isRelaunchingForUpdate() const {
  if (!relaunchSignaledAt_) return false;
  // Wall-clock age: a sleep since the signal counts, and a signal that lies in
  // the future after the clock was set back counts as none.
  const double age = double(relaunchSignaledAt_->msecsTo(clock_.now())) / 1000.0;
  return age >= 0 && age < kRelaunchWindowSeconds;
}
