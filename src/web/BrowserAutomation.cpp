/*
 * Turns the text a listing script returns into tab records, and shortens the URLs found inside
 * free text. A finished run enters through fromExecution, which passes an error on or hands the
 * output to parse. The URL shortening stands apart from that path and takes any text.
 */
#include "web/BrowserAutomation.h"

#include <QRegularExpression>
#include <QUrl>

QList<BrowserTab> BrowserTabListing::parse(const std::optional<QString>& text) {
  QList<BrowserTab> tabs;
  if (!text || text->isEmpty()) return tabs;
  const QStringList records = text->split(kTabListingRecordSeparator, Qt::SkipEmptyParts);
  for (const QString& record : records) {
    // At most two splits: the URL keeps any further field separators.
    const qsizetype first = record.indexOf(kTabListingFieldSeparator);
    if (first < 0) continue;
    const qsizetype second = record.indexOf(kTabListingFieldSeparator, first + 1);
    if (second < 0) continue;
    BrowserTab tab{record.left(first), record.mid(first + 1, second - first - 1), record.mid(second + 1), std::nullopt};
    if (tab.windowID.isEmpty() || tab.tabID.isEmpty() || tab.url.isEmpty()) continue;
    tabs.append(tab);
  }
  return tabs;
}

BrowserTabListing BrowserTabListing::fromExecution(const BrowserAutomationExecution& execution) {
  // The error is tested first, so output that accompanies one is not parsed; a run with neither
  // becomes an empty listing without an error.
  if (execution.errorMessage) return {{}, execution.errorMessage};
  return {parse(execution.output), std::nullopt};
}

namespace BrowserAutomationDiagnostics {

QString redactURLs(const QString& text) {
  static const QRegularExpression urlPattern(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]*)"));
  QString result;
  qsizetype last = 0;
  auto it = urlPattern.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    result += text.mid(last, match.capturedStart() - last);
    const QString found = match.captured();
    const QUrl url(found);
    QString kept;
    if (url.isValid() && !url.scheme().isEmpty()) {
      kept = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + url.path(QUrl::FullyEncoded);
    } else {
      // Unparsable: keep only what precedes a query or fragment, without user info.
      kept = found.section(QRegularExpression(QStringLiteral("[?#]")), 0, 0);
      const qsizetype schemeEnd = kept.indexOf(QStringLiteral("://")) + 3;
      const qsizetype slash = kept.indexOf(QLatin1Char('/'), schemeEnd);
      const qsizetype authorityEnd = slash < 0 ? kept.size() : slash;
      // Searching backwards from the end of the authority ignores an @ in the path: u:p@host/x@y
      // keeps host/x@y.
      const qsizetype at = kept.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
      if (at >= schemeEnd) kept = kept.left(schemeEnd) + kept.mid(at + 1);
    }
    result += kept;
    last = match.capturedEnd();
  }
  result += text.mid(last);
  return result;
}

}  // namespace BrowserAutomationDiagnostics
