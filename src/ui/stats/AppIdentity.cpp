#include "ui/stats/AppIdentity.h"

#include "enforcement/SessionAppIconCache.h"
#include "platform/Workspace.h"
#include "platform/linux/DesktopEntry.h"

#include <QFileInfo>

namespace {

bool hasVisibleText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

}  // namespace

AppIdentity AppIdentity::live() {
  AppIdentity identity;
  identity.runningName = [](const QString& bundleID) -> std::optional<QString> {
    for (const RunningApplication& app : Workspace::shared().runningApplications()) {
      if (app.bundleIdentifier == bundleID) return app.localizedName;
    }
    return std::nullopt;
  };
  identity.applicationPath = [](const QString& bundleID) -> std::optional<QString> {
    const auto url = SessionAppIconCache::applicationURL(bundleID);
    if (!url || !url->isLocalFile()) return std::nullopt;
    return url->toLocalFile();
  };
  identity.bundleName = [](const QString& path) -> std::optional<QString> {
    const auto entry = DesktopEntry::read(path, DesktopEntry::userLocaleCandidates());
    if (!entry) return std::nullopt;
    return entry->name();
  };
  identity.iconLookup = [](const QString& bundleID) { return SessionAppIconCache::icon(bundleID); };
  identity.runningIcon = [](const QString& bundleID) {
    Workspace& workspace = Workspace::shared();
    for (const RunningApplication& app : workspace.runningApplications()) {
      if (app.bundleIdentifier == bundleID) return QPixmap::fromImage(workspace.applicationIcon(app.processIdentifier));
    }
    return QPixmap();
  };
  return identity;
}

AppIdentity AppIdentity::remembering() const {
  AppIdentity copy = *this;
  copy.found_ = std::make_shared<QHash<QString, Found>>();
  return copy;
}

void AppIdentity::forget() const {
  if (found_) found_->clear();
}

void AppIdentity::forget(const QString& bundleID) const {
  if (found_) found_->remove(bundleID);
}

QString AppIdentity::displayName(const QString& bundleID) const {
  if (!found_) return lookUpDisplayName(bundleID);
  Found& found = (*found_)[bundleID];
  if (!found.displayName) found.displayName = lookUpDisplayName(bundleID);
  return *found.displayName;
}

QPixmap AppIdentity::icon(const QString& bundleID) const {
  if (!found_) return lookUpIcon(bundleID);
  Found& found = (*found_)[bundleID];
  if (!found.icon) found.icon = lookUpIcon(bundleID);
  return *found.icon;
}

QString AppIdentity::lookUpDisplayName(const QString& bundleID) const {
  if (runningName) {
    // Only the first running instance counts, even when it has no usable name.
    if (const auto name = runningName(bundleID); hasVisibleText(name)) return *name;
  }
  if (applicationPath) {
    if (const auto path = applicationPath(bundleID); path && !path->isEmpty()) {
      if (bundleName) {
        if (const auto name = bundleName(*path); hasVisibleText(name)) return *name;
      }
      const QString fileName = QFileInfo(*path).fileName();
      const qsizetype dot = fileName.lastIndexOf(u'.');
      const QString stem = dot > 0 ? fileName.left(dot) : fileName;
      if (!stem.isEmpty()) return stem;
    }
  }
  return nameFromBundleID(bundleID);
}

QPixmap AppIdentity::lookUpIcon(const QString& bundleID) const {
  if (iconLookup) {
    if (QPixmap icon = iconLookup(bundleID); !icon.isNull()) return icon;
  }
  return runningIcon ? runningIcon(bundleID) : QPixmap();
}

QString AppIdentity::nameFromBundleID(const QString& bundleID) {
  // Identifiers here are desktop-entry ids: the ".desktop" ending names no application.
  const QLatin1String ending(".desktop");
  QString id = bundleID;
  if (id.endsWith(ending)) {
    const QString stem = id.chopped(ending.size());
    if (stem.count(u'.') < stem.size()) id = stem;  // not when only dots would be left
  }
  const QStringList pieces = id.split(u'.', Qt::SkipEmptyParts);
  QString last = pieces.isEmpty() ? id : pieces.last();
  // "org.telegram.desktop": the last piece names the platform, the one before it the application.
  if (pieces.size() > 1 && last.compare(u"desktop", Qt::CaseInsensitive) == 0) last = pieces.at(pieces.size() - 2);
  // A Snap's entry is "<snap>_<app>": the application is the part after the snap's name.
  if (pieces.size() == 1 && last.count(u'_') == 1 && !last.startsWith(u'_') && !last.endsWith(u'_'))
    last = last.section(u'_', 1);
  last.replace(u'-', u' ');
  // Each word: first letter upper case, the rest lower case.
  QString out;
  out.reserve(last.size());
  bool startOfWord = true;
  for (const QChar c : last) {
    if (c.isSpace()) {
      out.append(c);
      startOfWord = true;
    } else {
      out.append(startOfWord ? c.toUpper() : c.toLower());
      startOfWord = false;
    }
  }
  return out;
}
