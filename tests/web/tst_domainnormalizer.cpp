/*
 * Pins down how text and browser addresses are reduced to one canonical domain and matched against
 * a set of blocked ones. Rows feed normalize() for typed entries, then the smaller checks on a
 * host, a label and a list of labels, and last isDomainBlocked(), which takes the address of a
 * visit. The two ends differ in strictness: an entry must consist of valid labels, while a visited
 * host only has to be or lie below a blocked domain. The blocked sets hold domains in the form
 * normalize() returns.
 */
#include "web/DomainNormalizer.h"

#include <QTest>

using StringSet = QSet<QString>;

namespace {
// In the tables, an empty expected domain means "none".
QString orEmpty(const std::optional<QString>& domain) { return domain.value_or(QString()); }
const QString k63 = QString(63, u'a');
const QString k64 = QString(64, u'a');
}  // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once per row; QFETCH finds
// a column by name and type, so both must stay the same in the two slots.
class TestDomainNormalizer : public QObject {
  Q_OBJECT
 private slots:
  void normalize_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare") << "example.com" << "example.com";
    QTest::newRow("spaces and case") << "  Example.COM \n" << "example.com";
    QTest::newRow("scheme, www, path, query") << "https://www.example.com/path?q=1#top" << "example.com";
    QTest::newRow("scheme and port") << "http://example.com:8080/" << "example.com";
    // As a URL this would have the scheme "example.com" and the path 8080, so the host cannot be
    // taken from a plain parse.
    QTest::newRow("port without scheme") << "example.com:8080" << "example.com";
    QTest::newRow("other scheme") << "ftp://files.example.org/x" << "files.example.org";
    QTest::newRow("user info") << "https://user:pw@example.com/" << "example.com";
    QTest::newRow("www and trailing slashes") << "www.example.com//" << "example.com";
    QTest::newRow("leading slashes") << "//example.com" << "example.com";
    QTest::newRow("trailing dot") << "example.com." << "example.com";
    QTest::newRow("leading dot") << ".example.com" << "example.com";
    QTest::newRow("subdomain kept") << "m.youtube.com" << "m.youtube.com";
    // The prefix is removed for as long as it is there, not just once.
    QTest::newRow("www twice") << "www.www.example.com" << "example.com";
    QTest::newRow("www behind a dot") << ".www.example.com" << "example.com";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only spaces") << " \t\n " << "";
    QTest::newRow("scheme only") << "http://" << "";
    QTest::newRow("www and one label") << "www.com" << "";
    QTest::newRow("single label") << "localhost" << "";
    QTest::newRow("one-letter last label") << "example.c" << "";
    QTest::newRow("empty label") << "a..b.com" << "";
    QTest::newRow("wildcard") << "*.example.com" << "";
    QTest::newRow("underscore") << "exa_mple.com" << "";
    QTest::newRow("symbol") << "exa$mple.com" << "";
    QTest::newRow("leading hyphen") << "-example.com" << "";
    QTest::newRow("trailing hyphen") << "example-.com" << "";
    // Hyphens in the third and fourth place are legal here, though IDNA reserves that pattern for
    // prefixes such as xn--.
    QTest::newRow("inner hyphens") << "ex--ample.com" << "ex--ample.com";
    QTest::newRow("63-character label") << k63 + ".com" << k63 + ".com";
    QTest::newRow("64-character label") << k64 + ".com" << "";
    // An entry also blocks everything below it, so accepting co.uk would block each site
    // registered there.
    QTest::newRow("co.uk") << "co.uk" << "";
    QTest::newRow("com.au") << "https://www.com.au/" << "";
    QTest::newRow("ac.jp") << "ac.jp" << "";
    QTest::newRow("net.io") << "net.io" << "";
    QTest::newRow("below a registry name") << "example.co.uk" << "example.co.uk";
    QTest::newRow("other first label, two-letter tld") << "abc.uk" << "abc.uk";
    QTest::newRow("registry label, longer tld") << "com.abc" << "com.abc";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("IPv6") << "http://[::1]/" << "";
  }
  void normalize() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(orEmpty(DomainNormalizer::normalize(input)), expected);
  }

  // One canonical form: the ASCII form browsers report for an international name.
  void internationalNames_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("typed") << QStringLiteral("bücher.de") << "xn--bcher-kva.de";
    QTest::newRow("upper case in an address") << QStringLiteral("https://www.BÜCHER.de/x") << "xn--bcher-kva.de";
    QTest::newRow("already ASCII") << "xn--bcher-kva.de" << "xn--bcher-kva.de";
    QTest::newRow("subdomain") << QStringLiteral("shop.bücher.de") << "shop.xn--bcher-kva.de";
    // Older IDNA rules turn ß into ss, which would give strasse.de, a different domain.
    QTest::newRow("sharp s kept") << QStringLiteral("straße.de") << "xn--strae-oqa.de";
    QTest::newRow("full-width letters") << QStringLiteral("ｅｘａｍｐｌｅ.com") << "example.com";
    QTest::newRow("full-width www") << QStringLiteral("ｗｗｗ.example.com") << "example.com";
    QTest::newRow("symbol label") << QStringLiteral("☃.net") << "";
    // This is the ASCII form of the snowman above, so the refused symbol is refused in either
    // spelling.
    QTest::newRow("symbol label in ASCII form") << "xn--n3h.net" << "";
    QTest::newRow("not an IDNA encoding") << "xn--a.com" << "";
    // An xn-- label is not passed through as typed: it is decoded and encoded again, and the
    // result here differs from the input.
    QTest::newRow("non-canonical IDNA encoding") << "xn--zzzzzzzzzzzzzzzzz.com" << "xn--zzzzzzzzzzzzzzzzza.com";
    // In ASCII the ending is xn--p1ai, far longer than two letters, so the registry rule must look
    // at the Unicode label.
    QTest::newRow("two-letter registry in its script") << QStringLiteral("com.рф") << "";
  }
  void internationalNames() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(orEmpty(DomainNormalizer::normalize(input)), expected);
  }

  void typedInternationalNameBlocksTheHostBrowsersReport() {
    const auto typed = DomainNormalizer::normalize(QStringLiteral("bücher.de"));
    // Ends the test when nothing came back, before *typed would read an empty optional.
    QVERIFY(typed);
    QVERIFY(DomainNormalizer::isDomainBlocked(QStringLiteral("https://xn--bcher-kva.de/buch"), {*typed}));
    QVERIFY(DomainNormalizer::isDomainBlocked(QStringLiteral("https://www.bücher.de/"), {*typed}));
  }

  void validatedDomain_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "example.com" << "example.com";
    QTest::newRow("www") << "www.example.com" << "example.com";
    // Slashes are trimmed first and dots second: in the other order the outer slashes would shield
    // the dots.
    QTest::newRow("slashes then dots") << "/.example.com./" << "example.com";
    QTest::newRow("written as browsers write hosts") << "Example.com" << "example.com";
    // In a two-part IPv4 address the last number fills the remaining three bytes, so 23 becomes
    // 0.0.23.
    QTest::newRow("short IPv4 form") << "1.23" << "1.0.0.23";
    QTest::newRow("empty after trimming") << "/./" << "";
    // This function takes a host, not an address, and leaves the port in place; normalize()
    // removes it from such text.
    QTest::newRow("port is not a label character") << "example.com:80" << "";
  }
  void validatedDomain() {
    QFETCH(QString, host);
    QFETCH(QString, expected);
    QCOMPARE(orEmpty(DomainNormalizer::validatedDomain(host)), expected);
  }

  void isValidDomainLabel_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("valid");
    QTest::newRow("letters and digits") << "abc123" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("63 characters") << k63 << true;
    QTest::newRow("64 characters") << k64 << false;
    QTest::newRow("inner hyphen") << "a-b" << true;
    QTest::newRow("leading hyphen") << "-ab" << false;
    QTest::newRow("trailing hyphen") << "ab-" << false;
    QTest::newRow("underscore") << "a_b" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("other script") << QStringLiteral("日本語") << true;
    QTest::newRow("symbol") << QStringLiteral("☃") << false;
    // 63 letters, each written with a combining accent: 126 code units, 63 characters as seen.
    QTest::newRow("63 accented characters") << QString(QStringLiteral("e\u0301")).repeated(63) << true;
    // 128 code units count as 64 here, one over the limit, so the length is measured after each
    // pair has been composed.
    QTest::newRow("64 accented characters") << QString(QStringLiteral("e\u0301")).repeated(64) << false;
  }
  void isValidDomainLabel() {
    QFETCH(QString, label);
    QFETCH(bool, valid);
    QCOMPARE(DomainNormalizer::isValidDomainLabel(label), valid);
  }

  void isPublicSuffixLike_data() {
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("publicSuffixLike");
    // Rows come from the list under test, so a label added there is covered without a change here;
    // the size check in isPublicSuffixLike() makes the change of the list itself noticed.
    for (const QString& label : DomainNormalizer::publicSuffixLikeSecondLevelLabels())
      QTest::addRow("%s.uk", qPrintable(label)) << QStringList{label, "uk"} << true;
    QTest::newRow("three labels") << QStringList{"example", "co", "uk"} << false;
    QTest::newRow("other first label") << QStringList{"io", "uk"} << false;
    QTest::newRow("three-letter last label") << QStringList{"co", "ukx"} << false;
  }
  void isPublicSuffixLike() {
    QFETCH(QStringList, labels);
    QFETCH(bool, publicSuffixLike);
    QCOMPARE(DomainNormalizer::publicSuffixLikeSecondLevelLabels().size(), 7);
    QCOMPARE(DomainNormalizer::isPublicSuffixLike(labels), publicSuffixLike);
  }

  void isDomainBlocked_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<StringSet>("blocked");
    QTest::addColumn<bool>("isBlocked");
    const StringSet example{"example.com"};
    QTest::newRow("itself") << "https://example.com/" << example << true;
    QTest::newRow("www form") << "https://www.example.com/a?b=c" << example << true;
    QTest::newRow("subdomain") << "https://m.example.com" << example << true;
    QTest::newRow("deep subdomain") << "http://a.b.example.com:8080/x" << example << true;
    QTest::newRow("upper-case host") << "https://EXAMPLE.com/" << example << true;
    QTest::newRow("user info") << "https://user@example.com/" << example << true;
    // The host ends in the text example.com, but the match has to begin at the start of a label,
    // that is, after a dot or at the front.
    QTest::newRow("look-alike suffix") << "https://notexample.com/" << example << false;
    QTest::newRow("look-alike prefix") << "https://example.com.evil.org/" << example << false;
    // Blocking reaches down to subdomains, not up to the parent.
    QTest::newRow("parent domain") << "https://example.com/" << StringSet{"sub.example.com"} << false;
    QTest::newRow("one of several") << "https://news.site.org/" << StringSet{"a.com", "site.org"} << true;
    QTest::newRow("no domains") << "https://example.com/" << StringSet{} << false;
    QTest::newRow("not an address") << "example com" << example << false;
    QTest::newRow("no host") << "about:blank" << example << false;
    QTest::newRow("file address") << "file:///home/user/example.com" << example << false;
    QTest::newRow("last label differs") << "https://example.com_/" << example << false;
    // Hosts a browser opens below the site, though none may be typed as an entry.
    QTest::newRow("underscore label") << "https://a_b.example.com/" << example << true;
    QTest::newRow("label ending with a hyphen") << "https://x-.example.com/" << example << true;
    QTest::newRow("label beginning with a hyphen") << "https://-x.example.com/a?b" << example << true;
    QTest::newRow("IDNA label of a symbol") << "https://xn--ls8h.example.com/" << example << true;
    QTest::newRow("symbol label as Unicode") << QStringLiteral("https://\U0001F4A9.example.com/") << example << true;
    QTest::newRow("hyphen label, www, port, dots")
        << "https://user@www.x-.Example.com..:8443/" << example << true;
    QTest::newRow("hyphen label in page source") << "view-source:https://-x.example.com/" << example << true;
    QTest::newRow("hyphen label elsewhere") << "https://x-.example.org/" << example << false;
    QTest::newRow("hyphen label, look-alike") << "https://x-.notexample.com/" << example << false;
    QTest::newRow("space in the host") << "https://a b.example.com/" << example << false;
    // A space or "*" in a host the browser opens, as it writes them.
    QTest::newRow("space escape in a label") << "https://a%20b.example.com/" << example << true;
    QTest::newRow("star escape in a label") << "https://www.a%2Ab.example.com./x" << example << true;
    QTest::newRow("star escape elsewhere") << "https://a%2Ab.example.org/" << example << false;
    QTest::newRow("empty host") << "https:///example.com" << example << false;
    QTest::newRow("only www") << "https://www./" << example << false;
    QTest::newRow("no scheme") << "x-.example.com" << example << false;
    QTest::newRow("trailing dot") << "http://example.com.:8080/" << example << true;
    // The address inside the wrapper decides; below, blob: and filesystem: are opened the same
    // way, and a blob: may itself stand inside view-source:.
    QTest::newRow("page source") << "view-source:https://www.example.com/a" << example << true;
    QTest::newRow("upper-case page source") << "VIEW-SOURCE:https://example.com/" << example << true;
    QTest::newRow("source of another site") << "view-source:https://example.org/" << example << false;
    QTest::newRow("object of the site") << "blob:https://m.example.com/0f1e2d3c" << example << true;
    QTest::newRow("source of an object") << "view-source:blob:https://example.com/0f1e2d3c" << example << true;
    QTest::newRow("object of no origin") << "blob:null/0f1e2d3c" << example << false;
    QTest::newRow("file the site stored") << "filesystem:https://www.example.com/temporary/a.html" << example << true;
    QTest::newRow("file another site stored") << "filesystem:https://example.org/temporary/a.html" << example << false;
    // A host the browser opens may be far longer than a name the DNS takes.
    const QString labels = QStringLiteral("%1.").arg(QString(60, u'a')).repeated(1000);
    // 60 letters and a dot, a thousand times, make 61000 characters, while a DNS name ends at 253;
    // the match may not depend on a conversion that refuses long names.
    QTest::newRow("host of 60 KiB") << "https://" + labels + "example.com/" << example << true;
    QTest::newRow("host of 60 KiB, other site") << "https://" + labels + "example.org/" << example << false;
    // With 30000 labels, copying the rest of the host at each step would move about 900 million
    // characters, so this row also shows when the walk grows with the square of the length.
    QTest::newRow("host of many short labels")
        << "view-source:https://" + QStringLiteral("a.").repeated(30000) + "example.com:8080" << example << true;
    // Unwrapping has a limit: the row "source of an object" opens two wrappers, while four in a
    // row leave the address unmatched.
    QTest::newRow("wrapped without end") << "view-source:view-source:view-source:view-source:https://example.com/"
                                         << example << false;
  }
  void isDomainBlocked() {
    QFETCH(QString, address);
    QFETCH(StringSet, blocked);
    QFETCH(bool, isBlocked);
    QCOMPARE(DomainNormalizer::isDomainBlocked(address, blocked), isBlocked);
  }
};

QTEST_APPLESS_MAIN(TestDomainNormalizer)
#include "tst_domainnormalizer.moc"
