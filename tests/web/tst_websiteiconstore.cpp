/*
 * Checks which icon addresses a website icon store accepts, keeps and returns for a domain. Every
 * case builds its own in-memory defaults and hands them to a store, so no entries carry over
 * between cases. Some cases go through the store's setter, while others plant a dictionary
 * directly under its key and then compare what is left there after reads and writes.
 */
#include "platform/UserDefaults.h"
#include "web/WebsiteIconStore.h"
#include "platform/fake/InMemoryUserDefaults.h"

#include <QTest>

class TestWebsiteIconStore : public QObject {
  Q_OBJECT
 private slots:
  void privacySafeAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("safe");
    QTest::newRow("file") << "file:///tmp/icon.png" << "anything.org" << true;
    QTest::newRow("https, same host") << "https://example.org/favicon.ico" << "example.org" << true;
    QTest::newRow("https, www host") << "https://www.example.org/favicon.ico" << "example.org" << true;
    QTest::newRow("http") << "http://example.org/favicon.ico" << "example.org" << false;
    QTest::newRow("third-party host") << "https://icons.tracker.net/example.org.png" << "example.org" << false;
    // A suffix match is not enough: the page is on news.example.org, so even its parent
    // example.org counts as another host.
    QTest::newRow("parent domain") << "https://example.org/favicon.ico" << "news.example.org" << false;
    QTest::newRow("sibling") << "https://cdn.example.org/favicon.ico" << "news.example.org" << false;
    // The host begins with "example.org" but belongs to evil.net, so a prefix comparison would
    // wrongly accept it.
    QTest::newRow("look-alike") << "https://example.org.evil.net/favicon.ico" << "example.org" << false;
  }
  void privacySafeAddresses() {
    QFETCH(QString, url);
    QFETCH(QString, domain);
    QFETCH(bool, safe);
    QCOMPARE(WebsiteFaviconFetcher::isPrivacySafe(QUrl(url), domain), safe);
    InMemoryUserDefaults defaults;
    WebsiteIconStore store(defaults);
    store.setIconURL(QUrl(url), domain);
    // Passes whether an unsafe address is refused on write or dropped on read.
    QCOMPARE(store.iconURL(domain).has_value(), safe);
  }

  void unsafeStoredAddressIsRemovedOnRead() {
    InMemoryUserDefaults defaults;
    // Written straight to the defaults, since setIconURL could refuse the unsafe entries before
    // the read is tested.
    defaults.set(WebsiteIconStore::kDefaultsKey, QVariantMap{{"example.org", "https://tracker.net/i.png"},
                                                             {"relative.org", "relative.org/favicon.ico"},
                                                             {"broken.org", "https://broken .org/i.png"},
                                                             {"other.org", "https://other.org/favicon.ico"}});
    WebsiteIconStore store(defaults);
    QVERIFY(!store.iconURL("example.org"));
    // An address without a scheme parses, fails the check and goes; one that does not parse stays.
    QVERIFY(!store.iconURL("relative.org"));
    QVERIFY(!store.iconURL("broken.org"));
    // Must follow the reads above, which do the removing. QVariantMap sorts its keys, so the
    // expected order is alphabetical.
    QCOMPARE(defaults.dictionary(WebsiteIconStore::kDefaultsKey)->keys(), (QStringList{"broken.org", "other.org"}));
    QCOMPARE(store.iconURL(" HTTPS://www.Other.org/ "), std::optional<QUrl>(QUrl("https://other.org/favicon.ico")));
  }

  void wrongShapeReadsEmptyAndIsReplaced() {
    InMemoryUserDefaults defaults;
    defaults.set(WebsiteIconStore::kDefaultsKey, QVariantMap{{"example.org", 3}});
    WebsiteIconStore store(defaults);
    QVERIFY(!store.iconURL("example.org"));
    store.setIconURL(WebsiteIconStore::defaultIconURL("Example.org"), "Example.org");
    QCOMPARE(*defaults.dictionary(WebsiteIconStore::kDefaultsKey),
             (QVariantMap{{"example.org", "https://example.org/favicon.ico"}}));
    // Clearing the last icon leaves an empty dictionary under the key; the dereference below
    // relies on it being present.
    store.setIconURL(std::nullopt, "example.org");
    QVERIFY(defaults.dictionary(WebsiteIconStore::kDefaultsKey)->isEmpty());
    store.setIconURL(QUrl("https://x.org/a.ico"), "not a domain");  // changes nothing
    QVERIFY(defaults.dictionary(WebsiteIconStore::kDefaultsKey)->isEmpty());
  }
};

QTEST_APPLESS_MAIN(TestWebsiteIconStore)
#include "tst_websiteiconstore.moc"
