// The built-in sites and the ranking of suggestion rows.
#include "suggestions/PopularDistractionWebsites.h"
#include "web/DomainNormalizer.h"

#include <QTest>

namespace P = PopularDistractionWebsites;

namespace {
QStringList domainsOf(const QList<PopularDistractionWebsite>& rows) {
  QStringList out;
  for (const auto& r : rows) out.append(r.domain);
  return out;
}
}  // namespace

// Each slot passes literal lists to the functions under test, but suggestion queries also search
// the built-in sites, so a change to that list can alter the rows expected here.
class TestPopularSites : public QObject {
  Q_OBJECT
 private slots:
  void builtInListIsFifteenDistinctNormalisedDomains() {
    QCOMPARE(P::all().size(), 15);
    QSet<QString> seen;
    for (const auto& site : P::all()) {
      // Normalising a built-in domain must give back the same text, because other domains are
      // compared with it in normalised form.
      QCOMPARE(DomainNormalizer::normalize(site.domain), std::optional<QString>(site.domain));
      QVERIFY2(!seen.contains(site.domain), qPrintable(site.domain));
      seen.insert(site.domain);
    }
    QCOMPARE(P::all().first().title, QStringLiteral("YouTube"));
    QCOMPARE(P::all().last().searchTerms, QStringList({"Meduza", "Медуза"}));
  }

  void emptyQueryListsEverything() {
    // A query of only white space counts as empty. "not a domain" is dropped and reddit.com merges
    // with its built-in row, so only zeta.org, alpha.net and existing.com add to the 15.
    const auto rows = P::suggestions(QStringLiteral("  \n"), {"zeta.org", "reddit.com", "not a domain"},
                                     {"https://www.alpha.net/path"}, {"existing.com"});
    QCOMPARE(rows.size(), 15 + 3);
    // Previously used first (Reddit, alpha.net, zeta.org by title), then the rest by title.
    QCOMPARE(domainsOf(rows).mid(0, 3), QStringList({"alpha.net", "reddit.com", "zeta.org"}));
    // A domain outside the built-in list has no title of its own, so the domain stands in for it.
    QCOMPARE(rows.at(0).title, QStringLiteral("alpha.net"));
    QVERIFY(domainsOf(rows).contains("existing.com"));
    QCOMPARE(domainsOf(rows).count("reddit.com"), 1);
    // existing.com, from the last argument, gets no priority: it would otherwise stand among the
    // first rows, ahead of BBC.
    QCOMPARE(rows.at(3).title, QStringLiteral("BBC"));
  }

  void ranks_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Exact address of a site ranks it 0, and other domains beginning with it follow.
    QTest::newRow("whole address") << "https://www.youtube.com/watch?v=1"
                                   << QStringList({"youtube.com", "youtube.com.evil.net", "music-youtube.com"});
    QTest::newRow("title prefix, capitals") << "HN" << QStringList({"news.ycombinator.com"});
    QTest::newRow("accented query") << "nétflix" << QStringList({"netflix.com"});
    QTest::newRow("cyrillic search term") << "меду" << QStringList({"meduza.io"});
    QTest::newRow("inside a name only") << "itch" << QStringList({"twitch.tv"});
  }
  void ranks() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // Both extra domains go with every query, so the other data rows also check that unrelated
    // domains stay out.
    const auto rows =
        P::suggestions(query, {}, {"youtube.com.evil.net"}, {"music-youtube.com"});
    QCOMPARE(domainsOf(rows), expected);
  }

  void previouslyUsedSortsFirstWithinARank() {
    // Only twitch.tv was used before, so it precedes TikTok although its title sorts later. Just
    // three rows are checked, since weaker matches for "t" may follow.
    const auto rows = P::suggestions(QStringLiteral("t"), {"twitch.tv"}, {}, {});
    QCOMPARE(rows.first().domain, QStringLiteral("twitch.tv"));
    // Then by title: TikTok, Twitter.
    QCOMPARE(domainsOf(rows).mid(1, 2), QStringList({"tiktok.com", "twitter.com"}));
  }

  void titlesCompareNaturally() {
    // Digits compare by value: plain text order would put site10.com before site2.com. Site1.com
    // also comes back in lower case.
    const auto rows = P::suggestions(QStringLiteral("site"), {"site10.com", "site2.com", "Site1.com"}, {}, {});
    QCOMPARE(domainsOf(rows), QStringList({"site1.com", "site2.com", "site10.com"}));
  }

  void isAlreadyAdded_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<bool>("expected");
    QTest::newRow("with scheme") << "https://example.com" << QStringList({"example.com"}) << true;
    QTest::newRow("www and slash") << "www.example.com/" << QStringList({"EXAMPLE.com"}) << true;
    QTest::newRow("absent") << "example.org" << QStringList({"example.com"}) << false;
    // Text that is no domain never counts as added, even when the set holds the very same text.
    QTest::newRow("not a domain, present as text") << "word" << QStringList({"word"}) << false;
  }
  void isAlreadyAdded() {
    QFETCH(QString, domain);
    QFETCH(QStringList, set);
    QFETCH(bool, expected);
    QCOMPARE(P::isAlreadyAdded(domain, QSet<QString>(set.cbegin(), set.cend())), expected);
  }
};

QTEST_GUILESS_MAIN(TestPopularSites)
#include "tst_popularsites.moc"
