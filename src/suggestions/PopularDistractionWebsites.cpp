/*
 * Builds the ranked list of websites offered for a search text. A fixed set of well-known sites is
 * merged with the domains from history, browsers and existing entries, keyed by normalized domain
 * so that one site appears once. Each candidate is then matched against the query by domain, title
 * and search terms, and the matches are sorted by quality of match, earlier use and title. Domain
 * sets may arrive in any spelling, because they are normalized here before they are compared.
 */
#include "suggestions/PopularDistractionWebsites.h"

#include "suggestions/BrowserHistoryTypes.h"
#include "web/DomainNormalizer.h"

#include <QHash>
#include <algorithm>

namespace PopularDistractionWebsites {

namespace {

struct Candidate {
  // Its domain is in normalized form and equals the key in the candidates map.
  PopularDistractionWebsite website;
  bool isPreviouslyUsed = false;
};

// Entries that cannot be normalized are dropped, and spellings with the same normalized form
// become one.
QSet<QString> normalizedSet(const QSet<QString>& domains) {
  QSet<QString> out;
  for (const QString& d : domains)
    if (auto n = DomainNormalizer::normalize(d)) out.insert(*n);
  return out;
}

}  // namespace

// The third field holds extra search terms. They matter for a title such as "Meduza / Медуза": the
// query "мед" is only contained in the title, but it starts the separate term "Медуза" and so gets
// the better rank 1.
const QList<PopularDistractionWebsite>& all() {
  static const QList<PopularDistractionWebsite> sites = {
      {QStringLiteral("YouTube"), QStringLiteral("youtube.com"), {}},
      {QStringLiteral("TikTok"), QStringLiteral("tiktok.com"), {}},
      {QStringLiteral("Instagram"), QStringLiteral("instagram.com"), {}},
      {QStringLiteral("Reddit"), QStringLiteral("reddit.com"), {}},
      {QStringLiteral("Twitter"), QStringLiteral("twitter.com"), {}},
      {QStringLiteral("X"), QStringLiteral("x.com"), {}},
      {QStringLiteral("Facebook"), QStringLiteral("facebook.com"), {}},
      {QStringLiteral("Twitch"), QStringLiteral("twitch.tv"), {}},
      {QStringLiteral("Netflix"), QStringLiteral("netflix.com"), {}},
      {QStringLiteral("Discord"), QStringLiteral("discord.com"), {}},
      {QStringLiteral("HN"), QStringLiteral("news.ycombinator.com"), {}},
      {QStringLiteral("NYTimes"), QStringLiteral("nytimes.com"), {}},
      {QStringLiteral("BBC"), QStringLiteral("bbc.com"), {}},
      {QStringLiteral("CNN"), QStringLiteral("cnn.com"), {}},
      {QStringLiteral("Meduza / Медуза"), QStringLiteral("meduza.io"),
       {QStringLiteral("Meduza"), QStringLiteral("Медуза")}},
  };
  return sites;
}

// Splits letters from their accents, drops the accents and folds case, so "Café" becomes "cafe".
// The final composition gives both sides of a comparison the same form; compare the result only
// with other folded text.
QString folded(const QString& text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) out.append(c);
  return out.toCaseFolded().normalized(QString::NormalizationForm_C);
}

QList<PopularDistractionWebsite> suggestions(const QString& query, const QSet<QString>& historyDomains,
                                             const QSet<QString>& browserDomains,
                                             const QSet<QString>& existingDomains) {
  const QSet<QString> used = normalizedSet(historyDomains) | normalizedSet(browserDomains);
  const QSet<QString> existing = normalizedSet(existingDomains);

  QHash<QString, Candidate> candidates;
  for (const PopularDistractionWebsite& site : all()) {
    const auto domain = DomainNormalizer::normalize(site.domain);
    if (!domain) continue;
    PopularDistractionWebsite website = site;
    website.domain = *domain;
    candidates.insert(*domain, {website, used.contains(*domain)});
  }
  // Domains outside the fixed list become candidates with the domain as their title. Existing ones
  // are not filtered out of the result, and being in that set alone does not count as earlier use.
  for (const QString& domain : used | existing) {
    auto it = candidates.find(domain);
    if (it != candidates.end()) {
      if (used.contains(domain)) it->isPreviouslyUsed = true;
    } else {
      candidates.insert(domain, {{domain, domain, {}}, used.contains(domain)});
    }
  }

  const QString trimmed = query.trimmed();
  const QString q = folded(trimmed);
  const std::optional<QString> nq = DomainNormalizer::normalize(trimmed);
  // Domains are compared with the normalized query if there is one, otherwise with the folded
  // text; titles and terms are compared with the folded text in both cases.
  const QString dq = nq ? folded(*nq) : q;

  struct Ranked {
    int rank;
    // Points into candidates, so that map must not be changed until the output list is filled.
    const Candidate* candidate;
  };
  std::vector<Ranked> ranked;
  for (const Candidate& c : candidates) {
    const QString& domain = c.website.domain;
    QStringList names{folded(c.website.title)};
    for (const QString& term : c.website.searchTerms) names.append(folded(term));
    auto anyName = [&](auto test) { return std::any_of(names.cbegin(), names.cend(), test); };
    int rank;
    // Rank 0 is an empty query or the exact domain, 1 a match at the start, 2 a match further
    // inside; others are left out. The folded title "youtube" starts with "you" but only contains
    // "tube".
    if (q.isEmpty() || (nq && *nq == domain)) rank = 0;
    else if (domain.startsWith(dq) || anyName([&](const QString& n) { return n.startsWith(q); })) rank = 1;
    else if (domain.contains(dq) || anyName([&](const QString& n) { return n.contains(q); })) rank = 2;
    else continue;
    ranked.push_back({rank, &c});
  }
  // The hash has no stable order and titles can compare equal, so the unique domain comes last to
  // make the result repeatable.
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.candidate->isPreviouslyUsed != b.candidate->isPreviouslyUsed) return a.candidate->isPreviouslyUsed;
    const int titles = localizedStandardCompare(a.candidate->website.title, b.candidate->website.title);
    if (titles != 0) return titles < 0;
    return a.candidate->website.domain < b.candidate->website.domain;
  });
  QList<PopularDistractionWebsite> out;
  out.reserve(qsizetype(ranked.size()));
  for (const Ranked& r : ranked) out.append(r.candidate->website);
  return out;
}

// A domain that cannot be normalized counts as not added. Members that fail to normalize yield an
// empty optional, which never equals the value sought, so they are passed over.
bool isAlreadyAdded(const QString& domain, const QSet<QString>& domains) {
  const auto normalized = DomainNormalizer::normalize(domain);
  if (!normalized) return false;
  for (const QString& member : domains)
    if (DomainNormalizer::normalize(member) == normalized) return true;
  return false;
}

}  // namespace PopularDistractionWebsites

size_t qHash(const PopularDistractionWebsite& website, size_t seed) {
  return qHashMulti(seed, website.title, website.domain, website.searchTerms);
}
