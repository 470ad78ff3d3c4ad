/*
 * Picks the short text for a browser tile. The bundle ID is looked up in a fixed table first, and
 * only when it is absent is the display name cut down to its first two letters or digits. The
 * table is built once and then only read.
 */
#include "ui/kit/BrowserGlyphMonogram.h"

#include <QHash>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace BrowserGlyph {

namespace {
const QHash<QString, QString>& monograms() {
  static const QHash<QString, QString> table{
      {QStringLiteral("com.apple.Safari"), QStringLiteral("Sf")},
      {QStringLiteral("com.google.Chrome"), QStringLiteral("Ch")},
      {QStringLiteral("com.google.Chrome.canary"), QStringLiteral("Cy")},
      {QStringLiteral("org.chromium.Chromium"), QStringLiteral("Cm")},
      {QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Ar")},
      {QStringLiteral("company.thebrowser.dia"), QStringLiteral("Di")},
      {QStringLiteral("com.openai.atlas"), QStringLiteral("At")},
      {QStringLiteral("com.brave.Browser"), QStringLiteral("Br")},
      {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Ed")},
      {QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("Vi")},
      {QStringLiteral("com.operasoftware.Opera"), QStringLiteral("Op")},
      {QStringLiteral("com.operasoftware.OperaGX"), QStringLiteral("GX")},
      {QStringLiteral("ai.perplexity.comet"), QStringLiteral("Co")},
  };
  return table;
}
}  // namespace

QString monogram(const QString& bundleID, const QString& displayName) {
  const auto found = monograms().constFind(bundleID);
  // The match is exact, letter case included, so a variant ID missing from the table gets its text
  // from the name.
  return found != monograms().constEnd() ? *found : fallbackMonogram(displayName);
}

QString fallbackMonogram(const QString& name) {
  // Whole characters as the reader sees them, so a letter keeps its accents.
  QStringList kept;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
  qsizetype start = 0;
  // The finder starts at 0 and gives -1 past the end, so an empty name leaves the list empty.
  while (kept.size() < 2 && finder.toNextBoundary() >= 0) {
    const QString cluster = name.mid(start, finder.position() - start);
    start = finder.position();
    // Decoding to a full code point lets letters stored as surrogate pairs count too. "7-Zip"
    // keeps "7", skips "-", keeps "Z" and gives "7z".
    const char32_t first = cluster.toUcs4().value(0);
    if (QChar::isLetterOrNumber(first)) kept << cluster;
  }
  if (kept.isEmpty()) return QStringLiteral("?");
  if (kept.size() == 1) return kept.at(0).toUpper();
  return kept.at(0).toUpper() + kept.at(1).toLower();
}

}  // namespace BrowserGlyph
