#include "ui/presets/FocusPresetForm.h"

#include <QVariantMap>

std::optional<QString> FocusPresetForm::saveIssue(const std::optional<QString>& name,
                                                  bool websiteBlockingEnabled) const {
  const bool blankName = name && name->trimmed().isEmpty();
  const bool hasRules = !blockedApps.isEmpty() || !excludedSystemAppBundleIDs.isEmpty() ||
                        (websiteBlockingEnabled && !blockedDomains.isEmpty());
  if (hasRules) return blankName ? std::optional(QStringLiteral("Name this preset")) : std::nullopt;
  const QString prefix = blankName ? QStringLiteral("Name this preset and add ") : QStringLiteral("Add ");
  const QString tail = websiteBlockingEnabled ? QStringLiteral("at least one app or website")
                                              : QStringLiteral("at least one app to block");
  return prefix + tail;
}

void FocusPresetForm::addApps(const QList<FocusPresetBlockedApp>& apps) {
  QSet<QString> known;
  for (const FocusPresetBlockedApp& app : blockedApps) known.insert(app.bundleID);
  for (const FocusPresetBlockedApp& app : apps) {
    if (known.contains(app.bundleID)) continue;
    known.insert(app.bundleID);
    blockedApps.append(app);
  }
}

QString FocusPresetForm::summary(int appCount, int siteCount, int turnedOffSystemApps) {
  QStringList parts;
  const auto add = [&parts](int count, const char* one, const char* many) {
    if (count == 1) parts << QString::fromUtf8(one);
    else if (count > 1) parts << QString::number(count) + QString::fromUtf8(many);
  };
  add(appCount, "1 app", " apps");
  add(siteCount, "1 site", " sites");
  add(turnedOffSystemApps, "1 system app off", " system apps off");
  return parts.isEmpty() ? QStringLiteral("Nothing selected") : parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> FocusPresetForm::systemAppsNote() const {
  const qsizetype count = excludedSystemAppBundleIDs.size();
  if (count == 0) return std::nullopt;
  if (count == 1) return QStringLiteral("1 system app turned off");
  return QString::number(count) + QStringLiteral(" system apps turned off");
}

QList<KelvoFocusKeyboardTarget> FocusPresetForm::focusRing(const RingShape& shape) const {
  using T = KelvoFocusKeyboardTarget;
  QList<T> ring;
  if (shape.hasNameField) ring << T::plain(T::presetName);
  if (!shape.isReadOnly)
    for (const FocusPresetBlockedApp& app : blockedApps) ring << T::text(T::removeBlockedApp, app.bundleID);
  if (!shape.isReadOnly || (blockedApps.isEmpty() && shape.hasChooseApps)) ring << T::plain(T::addBlockedApp);
  if (!shape.isReadOnly) {
    for (const QString& domain : blockedDomains) ring << T::text(T::removeWebsite, domain);
    ring << T::plain(T::addWebsite);
  }
  if (shape.hasFooter) {
    ring << shape.cancelTarget;
    if (!shape.isSaveLocked) ring << T::plain(T::savePreset);
  }
  return ring;
}

// --- FocusPresetFormModel ---------------------------------------------------

void FocusPresetFormModel::setForm(FocusPresetForm form) {
  form_ = std::move(form);
  emit changed();
}

QVariantList FocusPresetFormModel::blockedApps() const {
  QVariantList list;
  for (const FocusPresetBlockedApp& app : form_.blockedApps)
    list << QVariantMap{{QStringLiteral("bundleID"), app.bundleID}, {QStringLiteral("appName"), app.appName}};
  return list;
}

QList<FocusPresetBlockedApp> FocusPresetFormModel::appsFrom(const QVariantList& apps) {
  QList<FocusPresetBlockedApp> result;
  for (const QVariant& entry : apps) {
    const QVariantMap map = entry.toMap();
    result << FocusPresetBlockedApp{map.value(QStringLiteral("bundleID")).toString(),
                                    map.value(QStringLiteral("appName")).toString()};
  }
  return result;
}

void FocusPresetFormModel::setBlockedApps(const QVariantList& apps) {
  form_.blockedApps = appsFrom(apps);
  emit changed();
}

void FocusPresetFormModel::setBlockedDomains(const QStringList& domains) {
  form_.blockedDomains = domains;
  emit changed();
}

QStringList FocusPresetFormModel::excludedSystemAppBundleIDs() const {
  QStringList ids(form_.excludedSystemAppBundleIDs.begin(), form_.excludedSystemAppBundleIDs.end());
  ids.sort();
  return ids;
}

void FocusPresetFormModel::setExcludedSystemAppBundleIDs(const QStringList& ids) {
  form_.excludedSystemAppBundleIDs = QSet<QString>(ids.begin(), ids.end());
  emit changed();
}

QString FocusPresetFormModel::summaryText() const {
  return FocusPresetForm::summary(int(form_.blockedApps.size()), int(form_.blockedDomains.size()),
                                  int(form_.excludedSystemAppBundleIDs.size()));
}

QString FocusPresetFormModel::saveIssue(const QVariant& name, bool websiteBlockingEnabled) const {
  const std::optional<QString> given = name.isNull() || !name.isValid() ? std::nullopt : std::optional(name.toString());
  return form_.saveIssue(given, websiteBlockingEnabled).value_or(QString());
}

void FocusPresetFormModel::addApps(const QVariantList& apps) {
  form_.addApps(appsFrom(apps));
  emit changed();
}
