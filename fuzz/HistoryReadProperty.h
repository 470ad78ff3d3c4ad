#pragma once
// The history reader's contract on any database file, damaged or not: it
// never crashes or hangs, it answers a snapshot or one of its own errors, and
// a snapshot holds only valid domains, one each, newest first.
//
// Input layout: one selector byte, then the bytes of the database file.
// Selector bit 0: Safari ("History.db") instead of Chromium ("History");
// bit 1: empty "-wal" and "-shm" side files next to it.
#include "suggestions/BrowserHistoryReader.h"
#include "web/DomainNormalizer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

inline QString historyReadViolation(const QByteArray& input) {
  if (input.isEmpty()) return {};
  static QTemporaryDir folder;  // one per process; the files are rewritten for every input
  if (!folder.isValid()) return QStringLiteral("no temporary folder");
  const quint8 selector = quint8(input.at(0));
  const bool safari = selector & 1;
  const bool sidecars = selector & 2;

  BrowserHistoryProfile profile;
  profile.browser = safari ? BrowserHistoryBrowser::safari : BrowserHistoryBrowser::chrome;
  profile.identifier = profile.displayName = QStringLiteral("Default");
  profile.profileDirectory = folder.path();
  profile.selectionID = QUuid(QStringLiteral("{00000000-0000-4000-8000-000000000037}"));
  const QString database = profile.databasePath();
  for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) QFile::remove(folder.filePath(name));
  {
    QFile file(database);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the database file");
    file.write(input.constData() + 1, input.size() - 1);
  }
  if (sidecars) {
    QFile(database + QStringLiteral("-wal")).open(QIODevice::WriteOnly);
    QFile(database + QStringLiteral("-shm")).open(QIODevice::WriteOnly);
  }

  const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
  BrowserHistoryReadControl control(5.0);
  const auto result = BrowserHistoryReader::readSynchronously(profile, now, control);
  if (!result.ok()) {
    using E = BrowserHistoryReadError;
    switch (result.error()) {
      case E::databaseBusy:
      case E::databaseUnavailable:
      case E::unsupportedSchema:
      case E::readTimedOut:
        return {};
      default:
        return QStringLiteral("unexpected error %1").arg(QLatin1String(BrowserHistoryReadErrors::name(result.error())));
    }
  }
  const BrowserHistorySnapshot& snapshot = result.value();
  if (snapshot.readAt != now) return QStringLiteral("readAt is not now");
  QSet<QString> seen;
  for (qsizetype i = 0; i < snapshot.suggestions.size(); ++i) {
    const BrowserHistorySuggestion& s = snapshot.suggestions.at(i);
    if (DomainNormalizer::validatedDomain(s.domain) != s.domain) return QStringLiteral("invalid domain ") + s.domain;
    if (seen.contains(s.domain)) return QStringLiteral("domain listed twice: ") + s.domain;
    seen.insert(s.domain);
    if (s.lastVisitedAt > now) return QStringLiteral("visit after now: ") + s.domain;
    if (i > 0) {
      const auto& before = snapshot.suggestions.at(i - 1);
      if (before.lastVisitedAt < s.lastVisitedAt ||
          (before.lastVisitedAt == s.lastVisitedAt && before.domain >= s.domain))
        return QStringLiteral("suggestions out of order at ") + s.domain;
    }
  }
  return {};
}
