#pragma once
// Website suggestions for the website fields: the built-in popular sites and
// the ranking that merges them with the user's own domains. Pure functions,
// recomputed on every call.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct PopularDistractionWebsite {
  QString title;
  QString domain;
  QStringList searchTerms;

  const QString& id() const { return domain; }
  friend bool operator==(const PopularDistractionWebsite&, const PopularDistractionWebsite&) = default;
};
size_t qHash(const PopularDistractionWebsite& website, size_t seed = 0);

namespace PopularDistractionWebsites {

const QList<PopularDistractionWebsite>& all();

// Every candidate that matches the query, best first, without a limit.
QList<PopularDistractionWebsite> suggestions(const QString& query, const QSet<QString>& historyDomains,
                                             const QSet<QString>& browserDomains,
                                             const QSet<QString>& existingDomains);

bool isAlreadyAdded(const QString& domain, const QSet<QString>& domains);

// Case- and diacritic-insensitive form used for matching.
QString folded(const QString& text);

}  // namespace PopularDistractionWebsites
