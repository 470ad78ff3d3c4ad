/*
 * Supplies the fixed facts and value helpers behind browser-history suggestions. One static table
 * describes the browsers, and the lookups for names, bundles, folders and database files read from
 * it. Profile ids and database paths are built on those lookups, while error values are turned
 * into user-facing sentences or case names. The text comparison at the end uses the user's
 * collation and falls back to a hand-written natural order under the C locale.
 */
#include "suggestions/BrowserHistoryTypes.h"

#include <QCollator>
#include <QDir>

namespace {

struct BrowserRow {
  BrowserHistoryBrowser browser;
  const char* rawValue;
  const char* displayName;
  bool chromium;
  QStringList bundles;
  // Null when no folder is known; defaultProductFolder turns that into an empty optional.
  const char* defaultFolder;
};

// Rows must stand in the order of the enum, because row() uses the enum value as an index: arc has
// the value 4 and is found at position 4. A browser added to the enum needs its row at the same
// place, or the lookups after it return another browser's data.
const QList<BrowserRow>& rows() {
  using B = BrowserHistoryBrowser;
  static const QList<BrowserRow> table = {
      {B::safari, "safari", "Safari", false, {"Safari.app"}, nullptr},
      {B::chrome, "chrome", "Chrome", true, {"Google Chrome.app"}, "Google/Chrome"},
      {B::chromeCanary, "chromeCanary", "Chrome Canary", true, {"Google Chrome Canary.app"}, "Google/Chrome Canary"},
      {B::chromium, "chromium", "Chromium", true, {"Chromium.app"}, "Chromium"},
      {B::arc, "arc", "Arc", true, {"Arc.app"}, nullptr},
      {B::dia, "dia", "Dia", true, {"Dia.app"}, nullptr},
      {B::chatGPTAtlas, "chatGPTAtlas", "ChatGPT Atlas", true, {"ChatGPT Atlas.app", "Atlas.app"}, nullptr},
      {B::brave, "brave", "Brave", true, {"Brave Browser.app"}, nullptr},
      {B::edge, "edge", "Edge", true, {"Microsoft Edge.app"}, nullptr},
      {B::vivaldi, "vivaldi", "Vivaldi", true, {"Vivaldi.app"}, nullptr},
      {B::opera, "opera", "Opera", true, {"Opera.app"}, nullptr},
      {B::operaGX, "operaGX", "Opera GX", true, {"Opera GX.app"}, nullptr},
      {B::comet, "comet", "Comet", true, {"Comet.app"}, nullptr},
  };
  return table;
}

const BrowserRow& row(BrowserHistoryBrowser browser) { return rows().at(int(browser)); }

// Case-insensitive comparison with digit runs compared by value.
int naturalCompare(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const QChar ca = a.at(i), cb = b.at(j);
    if (ca.isDigit() && cb.isDigit()) {
      // Digit runs are compared as text, so a long run cannot overflow an integer. Leading zeros
      // go first, except for a last digit that keeps "000" equal to "0"; then the longer run is
      // the larger number. "Profile 2" sorts before "Profile 10" because one digit is fewer than
      // two, and "a007" equals "a7".
      qsizetype ei = i, ej = j;
      while (ei < a.size() && a.at(ei).isDigit()) ++ei;
      while (ej < b.size() && b.at(ej).isDigit()) ++ej;
      QStringView ra = QStringView(a).mid(i, ei - i), rb = QStringView(b).mid(j, ej - j);
      while (ra.size() > 1 && ra.front() == u'0') ra = ra.mid(1);
      while (rb.size() > 1 && rb.front() == u'0') rb = rb.mid(1);
      if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
      if (const int c = ra.compare(rb); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    // Reached when at least one side is not a digit; case is folded per character, so "B" and "b"
    // match and the scan moves on.
    const QString fa = QString(ca).toCaseFolded(), fb = QString(cb).toCaseFolded();
    if (const int c = fa.compare(fb); c != 0) return c < 0 ? -1 : 1;
    ++i;
    ++j;
  }
  // One text is used up and no difference was found, so the one with characters left sorts later:
  // "ab" comes before "abc".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

namespace BrowserHistoryBrowsers {

// Derived from the table once, so a new row appears here without a second list to maintain.
const QList<BrowserHistoryBrowser>& allCases() {
  static const QList<BrowserHistoryBrowser> all = [] {
    QList<BrowserHistoryBrowser> out;
    for (const BrowserRow& r : rows()) out.append(r.browser);
    return out;
  }();
  return all;
}

QString rawValue(BrowserHistoryBrowser browser) { return QString::fromLatin1(row(browser).rawValue); }

// Matches exactly and with case: "chrome" is found, while "Chrome" and an empty text give no
// browser.
std::optional<BrowserHistoryBrowser> fromRawValue(const QString& value) {
  for (const BrowserRow& r : rows())
    if (value == QLatin1String(r.rawValue)) return r.browser;
  return std::nullopt;
}

QString displayName(BrowserHistoryBrowser browser) { return QString::fromLatin1(row(browser).displayName); }
bool isChromiumFamily(BrowserHistoryBrowser browser) { return row(browser).chromium; }
QStringList applicationBundleNames(BrowserHistoryBrowser browser) { return row(browser).bundles; }

std::optional<QString> defaultProductFolder(BrowserHistoryBrowser browser) {
  if (!row(browser).defaultFolder) return std::nullopt;
  return QString::fromLatin1(row(browser).defaultFolder);
}

// The Chromium flag alone decides the file name, so a wrong flag in the table makes databasePath
// point to the other file name.
QString historyDatabaseName(BrowserHistoryBrowser browser) {
  return isChromiumFamily(browser) ? QStringLiteral("History") : QStringLiteral("History.db");
}

}  // namespace BrowserHistoryBrowsers

namespace BrowserHistoryReadErrors {

// These sentences are shown as status lines, alone after a failed read or behind "Using cached
// domains · ". The switch has no default, which lets a compiler warn about a missing case; the
// empty return covers values outside the enum.
QString errorDescription(BrowserHistoryReadError error) {
  using E = BrowserHistoryReadError;
  switch (error) {
    case E::profileDirectoryUnavailable:
      return QStringLiteral("The selected browser profile folder is unavailable.");
    case E::noProfilesFound:
      return QStringLiteral("No readable browser profiles were found in that folder.");
    case E::missingHistoryDatabase:
      return QStringLiteral("This browser profile does not have a history database yet.");
    case E::permissionRequired:
      return QStringLiteral("Kelvo no longer has permission to read this browser profile.");
    case E::databaseBusy:
      return QStringLiteral("The browser history database is busy. Try refreshing again shortly.");
    case E::databaseUnavailable:
      return QStringLiteral("The browser history database could not be opened read-only.");
    case E::unsupportedSchema:
      return QStringLiteral("This browser history format is not supported by this version of Kelvo.");
    case E::readTimedOut:
      return QStringLiteral("The browser history read exceeded its time limit.");
    case E::cancelled:
      return QStringLiteral("The browser history read was cancelled.");
  }
  return {};
}

const char* name(BrowserHistoryReadError error) {
  // The order must follow the enum, since the value is the index: permissionRequired is 3 and
  // picks the fourth name.
  static const char* const names[] = {"profileDirectoryUnavailable", "noProfilesFound", "missingHistoryDatabase",
                                      "permissionRequired",          "databaseBusy",    "databaseUnavailable",
                                      "unsupportedSchema",           "readTimedOut",    "cancelled"};
  return names[int(error)];
}

}  // namespace BrowserHistoryReadErrors

QString BrowserHistoryProfile::id() const {
  // Only the selection id is put in upper case; the raw value keeps its own, as in
  // "chatGPTAtlas:". Two profiles of one browser that share a selection id also share this key,
  // and with it their state in the store.
  return BrowserHistoryBrowsers::rawValue(browser) + u':' + selectionID.toString(QUuid::WithoutBraces).toUpper();
}

QString BrowserHistoryProfile::databasePath() const {
  return QDir(profileDirectory).filePath(BrowserHistoryBrowsers::historyDatabaseName(browser));
}

size_t qHash(const BrowserHistoryProfile& p, size_t seed) {
  // Covers the same fields as operator==, so equal profiles hash alike. The access path goes in
  // with a separate flag because a missing path and an empty one are not equal.
  return qHashMulti(seed, int(p.browser), p.identifier, p.displayName, p.profileDirectory, p.selectionID,
                    p.securityScopedAccessPath.has_value(), p.securityScopedAccessPath.value_or(QString()));
}

size_t qHash(const BrowserHistorySuggestion& s, size_t seed) {
  return qHashMulti(seed, s.domain, int(s.browser), s.profileID, s.profileName, s.lastVisitedAt);
}

// Returns -1, 0 or 1. Zero does not mean identical text, since "a" and "A" compare equal, so a
// caller that needs a definite order must add another key.
int localizedStandardCompare(const QString& a, const QString& b) {
  // Built on the first call in each thread and reused, which avoids sharing a collator between
  // threads or creating one per comparison.
  thread_local QCollator collator = [] {
    QCollator c;  // the user's locale
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
  }();
  if (collator.locale().language() == QLocale::C) return naturalCompare(a, b);
  const int c = collator.compare(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
