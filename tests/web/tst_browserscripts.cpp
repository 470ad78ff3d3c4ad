// Golden sources, the splicing rules and the tab-listing parser.
#include "web/BrowserAutomation.h"
#include "web/BrowserScripts.h"
#include "web/ChromeAutomation.h"
#include "web/SafariAutomation.h"

#include <QTest>

namespace golden {
const char16_t* const chromiumRead =
    u"with timeout of 1 second\n"
    "    tell application \"Brave \\\"Beta\\\" \\\\ Browser\"\n"
    "        if it is running then\n"
    "            if (count of windows) > 0 then\n"
    "                set activeTab to active tab of front window\n"
    "                return URL of activeTab\n"
    "            end if\n"
    "        end if\n"
    "    end tell\n"
    "end timeout";

// Differs from the Chromium read in asking for the current tab instead of the active tab, and in
// returning its URL without a variable between. As above, nothing is returned explicitly when the
// browser is not running or has no window.
const char16_t* const safariRead =
    u"with timeout of 1 second\n"
    "    tell application \"Safari\"\n"
    "        if it is running then\n"
    "            if (count of windows) > 0 then\n"
    "                return URL of current tab of front window\n"
    "            end if\n"
    "        end if\n"
    "    end tell\n"
    "end timeout";

// The tab is redirected only while it still shows the URL that was judged, so a page the user has
// since moved to is left alone. The final return stands outside the timeout block, where a browser
// not running, no window and a changed URL all end in "skipped".
const char16_t* const chromiumRedirectActive =
    u"with timeout of 1 second\n"
    "    tell application \"Google Chrome\"\n"
    "        if it is running then\n"
    "            if (count of windows) > 0 then\n"
    "                set activeTab to active tab of front window\n"
    "                if (URL of activeTab as text) is \"https://example.com/a\\\"b\\\\c?q=1\" then\n"
    "                    set URL of activeTab to \"file:///tmp/locked.html?site=example.com\"\n"
    "                    return \"redirected\"\n"
    "                end if\n"
    "            end if\n"
    "        end if\n"
    "    end tell\n"
    "end timeout\n"
    "return \"skipped\"";

const char16_t* const safariRedirectActive =
    u"with timeout of 1 second\n"
    "    tell application \"Safari\"\n"
    "        if it is running then\n"
    "            if (count of windows) > 0 then\n"
    "                set activeTab to current tab of front window\n"
    "                if (URL of activeTab as text) is \"https://example.com/\\\"quoted\\\"\" then\n"
    "                    set URL of activeTab to \"file:///tmp/locked.html?site=example.com\"\n"
    "                    return \"redirected\"\n"
    "                end if\n"
    "            end if\n"
    "        end if\n"
    "    end tell\n"
    "end timeout\n"
    "return \"skipped\"";

// Addresses one tab by its ids rather than the one in front. The window's existence is checked
// before the tab's, because the second test refers to that window. The window id 12 is all digits
// and stands bare, while w-1 has to be quoted.
const char16_t* const chromiumRedirectListed =
    u"with timeout of 1 second\n"
    "    tell application \"Microsoft Edge\"\n"
    "        if it is running then\n"
    "            if exists window id 12 then\n"
    "                if exists tab id \"w-1\" of window id 12 then\n"
    "                    set targetTab to tab id \"w-1\" of window id 12\n"
    "                    if (URL of targetTab as text) is \"https://news.example/?a=\\\"1\\\"\" then\n"
    "                        set URL of targetTab to \"file:///t/l.html?site=news.example\"\n"
    "                        return \"redirected\"\n"
    "                    end if\n"
    "                end if\n"
    "            end if\n"
    "        end if\n"
    "    end tell\n"
    "end timeout\n"
    "return \"skipped\"";

// Both ids are quoted here: an empty one would otherwise leave a gap in the statement, and U+0663
// is a digit in Unicode but not an ASCII one.
const char16_t* const chromiumRedirectListedOddIds =
    u"with timeout of 1 second\n"
    "    tell application \"Arc\"\n"
    "        if it is running then\n"
    "            if exists window id \"\" then\n"
    "                if exists tab id \"\u0663\" of window id \"\" then\n"
    "                    set targetTab to tab id \"\u0663\" of window id \"\"\n"
    "                    if (URL of targetTab as text) is \"https://x.example/\" then\n"
    "                        set URL of targetTab to \"T\"\n"
    "                        return \"redirected\"\n"
    "                    end if\n"
    "                end if\n"
    "            end if\n"
    "        end if\n"
    "    end tell\n"
    "end timeout\n"
    "return \"skipped\"";

// Safari's tab is addressed by its position in the window, not by an id, and the position is
// spliced as a bare number: "+3" in the input arrives as 3. The page's URL ends in \" which the
// script must write as \\\" and this C++ text as \\\\\\\".
const char16_t* const safariRedirectListed =
    u"with timeout of 1 second\n"
    "    tell application \"Safari\"\n"
    "        if it is running then\n"
    "            if exists window id 4711 then\n"
    "                if exists tab 3 of window id 4711 then\n"
    "                    set targetTab to tab 3 of window id 4711\n"
    "                    if (URL of targetTab as text) is \"https://a.example/\\\\\\\"\" then\n"
    "                        set URL of targetTab to \"file:///t/l.html\"\n"
    "                        return \"redirected\"\n"
    "                    end if\n"
    "                end if\n"
    "            end if\n"
    "        end if\n"
    "    end tell\n"
    "end timeout\n"
    "return \"skipped\"";

// Ids and URLs are fetched as two whole lists per window and paired by index. The try sits inside
// the window loop, so a window that fails does not end the listing of the others. Fields are
// joined by character 31 and records by character 30, the separators BrowserTabListing::parse
// splits on. The delimiters are set back to empty after the join.
const char16_t* const chromiumListing =
    u"set fieldSeparator to character id 31\n"
    "set recordSeparator to character id 30\n"
    "set tabRecords to {}\n"
    "with timeout of 1 second\n"
    "    tell application \"Chrome \\\\ \\\"Dev\\\"\"\n"
    "        if it is running then\n"
    "            repeat with browserWindow in windows\n"
    "                try\n"
    "                    set windowID to (id of browserWindow) as text\n"
    "                    set tabIDs to id of tabs of browserWindow\n"
    "                    set tabURLs to URL of tabs of browserWindow\n"
    "                    repeat with tabIndex from 1 to count of tabIDs\n"
    "                        set end of tabRecords to windowID & fieldSeparator & ((item tabIndex of tabIDs) as text) & fieldSeparator & ((item tabIndex of tabURLs) as text)\n"
    "                    end repeat\n"
    "                end try\n"
    "            end repeat\n"
    "        end if\n"
    "    end tell\n"
    "end timeout\n"
    "set AppleScript's text item delimiters to recordSeparator\n"
    "set tabListing to tabRecords as text\n"
    "set AppleScript's text item delimiters to \"\"\n"
    "return tabListing";

// The second field is the tab's index, counted from 1, where the Chromium listing has an id. That
// is the form SafariAutomation::redirectTabScript takes as a tab's position.
const char16_t* const safariListing =
    u"set fieldSeparator to character id 31\n"
    "set recordSeparator to character id 30\n"
    "set tabRecords to {}\n"
    "with timeout of 1 second\n"
    "    tell application \"Safari\"\n"
    "        if it is running then\n"
    "            repeat with browserWindow in windows\n"
    "                try\n"
    "                    set windowID to (id of browserWindow) as text\n"
    "                    set tabURLs to URL of tabs of browserWindow\n"
    "                    repeat with tabIndex from 1 to count of tabURLs\n"
    "                        set end of tabRecords to windowID & fieldSeparator & (tabIndex as text) & fieldSeparator & ((item tabIndex of tabURLs) as text)\n"
    "                    end repeat\n"
    "                end try\n"
    "            end repeat\n"
    "        end if\n"
    "    end tell\n"
    "end timeout\n"
    "set AppleScript's text item delimiters to recordSeparator\n"
    "set tabListing to tabRecords as text\n"
    "set AppleScript's text item delimiters to \"\"\n"
    "return tabListing";
}  // namespace golden

namespace {

// 0x1E is 30 and 0x1F is 31: the same characters the listing scripts name as recordSeparator and
// fieldSeparator.
const QChar RS(0x1E);
const QChar US(0x1F);

// The string literals of a source, decoded the way the script compiler reads
// them (a backslash takes the next character literally).
QStringList stringLiterals(const QString& source) {
  QStringList literals;
  qsizetype i = 0;
  while (i < source.size()) {
    // Outside a literal, everything up to the next quote is passed over, so bare ids and keywords
    // never show up in the result.
    if (source.at(i) != QLatin1Char('"')) {
      ++i;
      continue;
    }
    QString literal;
    ++i;
    while (i < source.size() && source.at(i) != QLatin1Char('"')) {
      // Steps over the backslash so that the next line takes the character after it, even a quote:
      // a\"b gives a"b and the literal goes on. A backslash that ends the source has nothing after
      // it and is kept as it is, so the read stays within bounds.
      if (source.at(i) == QLatin1Char('\\') && i + 1 < source.size()) ++i;
      literal += source.at(i++);
    }
    // Skips the closing quote. For an unclosed literal this moves one past the end, which the
    // outer loop's comparison with < still handles.
    ++i;
    literals.append(literal);
  }
  return literals;
}

// The process id is left empty, as it is in tabs that come from a parsed listing.
BrowserTab tab(const QString& window, const QString& tabID, const QString& url) {
  return BrowserTab{window, tabID, url, std::nullopt};
}

}  // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row;
// listingFromExecution has no such partner and runs once.
class TestBrowserScripts : public QObject {
  Q_OBJECT

 private slots:
  void goldenSources_data();
  void goldenSources();
  void escaping_data();
  void escaping();
  void urlsCannotLeaveTheirLiteral_data();
  void urlsCannotLeaveTheirLiteral();
  void identifiers_data();
  void identifiers();
  void safariPositions_data();
  void safariPositions();
  void parseListing_data();
  void parseListing();
  void listingFromExecution();
  void diagnosticsKeepSchemeHostAndPathOnly_data();
  void diagnosticsKeepSchemeHostAndPathOnly();
};

// Definitions stay out of the meta-object compiler's sight: it cannot read
// every raw string literal they use.
#ifndef Q_MOC_RUN
void TestBrowserScripts::goldenSources_data() {
  QTest::addColumn<QString>("built");
  QTest::addColumn<QString>("expected");
  QTest::newRow("chromium read, name with quotes and backslash")
      << ChromeAutomation::activeTabScript(QStringLiteral(R"(Brave "Beta" \ Browser)"))
      << QString::fromUtf16(golden::chromiumRead);
  QTest::newRow("safari read") << SafariAutomation::activeTabScript << QString::fromUtf16(golden::safariRead);
  // The overload for the tab in front takes target, page URL and browser name, in that order.
  // Target and URL are both plain strings, so swapping them would compile and show only in the
  // comparison.
  QTest::newRow("chromium redirect active")
      << ChromeAutomation::redirectTabScript(QStringLiteral("file:///tmp/locked.html?site=example.com"),
                                             QStringLiteral(R"(https://example.com/a"b\c?q=1)"),
                                             QStringLiteral("Google Chrome"))
      << QString::fromUtf16(golden::chromiumRedirectActive);
  QTest::newRow("safari redirect active")
      << SafariAutomation::redirectTabScript(QStringLiteral("file:///tmp/locked.html?site=example.com"),
                                             QStringLiteral(R"(https://example.com/"quoted")"))
      << QString::fromUtf16(golden::safariRedirectActive);
  QTest::newRow("chromium redirect listed, numeric window, text tab")
      << ChromeAutomation::redirectTabScript(tab("12", "w-1", R"(https://news.example/?a="1")"),
                                             QStringLiteral("file:///t/l.html?site=news.example"),
                                             QStringLiteral("Microsoft Edge"))
      << QString::fromUtf16(golden::chromiumRedirectListed);
  QTest::newRow("chromium redirect listed, empty window, non-ASCII digit tab")
      << ChromeAutomation::redirectTabScript(tab("", QString(QChar(0x0663)), "https://x.example/"), "T", "Arc")
      << QString::fromUtf16(golden::chromiumRedirectListedOddIds);
  // The Safari builder returns no script for a position it rejects. The substitute text makes that
  // case a readable mismatch instead of a read from an empty optional.
  QTest::newRow("safari redirect listed, position +3")
      << SafariAutomation::redirectTabScript(tab("4711", "+3", R"(https://a.example/\")"), "file:///t/l.html")
             .value_or(QStringLiteral("<none>"))
      << QString::fromUtf16(golden::safariRedirectListed);
  QTest::newRow("chromium listing")
      << ChromeAutomation::allTabsScript(QStringLiteral(R"(Chrome \ "Dev")"))
      << QString::fromUtf16(golden::chromiumListing);
  QTest::newRow("safari listing") << SafariAutomation::allTabsScript << QString::fromUtf16(golden::safariListing);
}

void TestBrowserScripts::goldenSources() {
  QFETCH(QString, built);
  QFETCH(QString, expected);
  QCOMPARE(built, expected);
  // A failed comparison leaves the function, so at this point built equals expected and the two
  // checks hold for the golden text as well. A trailing line break or carriage return cannot slip
  // in by changing both sides together.
  QVERIFY(!built.endsWith(QLatin1Char('\n')));
  QVERIFY(!built.contains(QLatin1Char('\r')));
}

void TestBrowserScripts::escaping_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("escaped");
  QTest::newRow("plain") << "https://example.com/" << "https://example.com/";
  QTest::newRow("quote") << R"(a"b)" << R"(a\"b)";
  QTest::newRow("backslash") << R"(a\b)" << R"(a\\b)";
  // Each of the two characters gets its own backslash. Escaping quotes first and backslashes in a
  // second pass would double the new backslash too, giving four backslashes and a bare quote that
  // ends the literal.
  QTest::newRow("backslash before quote") << R"(\")" << R"(\\\")";
  // Left single, the last backslash would take the script's closing quote as its next character
  // and the literal would run on.
  QTest::newRow("trailing backslash") << R"(name\)" << R"(name\\)";
  QTest::newRow("line break kept") << "a\nb" << "a\nb";
  // Text that looks like a template's placeholder is ordinary input and comes out unchanged.
  QTest::newRow("braces kept") << "{TARGET}" << "{TARGET}";
}

void TestBrowserScripts::escaping() {
  QFETCH(QString, input);
  QFETCH(QString, escaped);
  QCOMPARE(BrowserScripts::escaped(input), escaped);
}

// Whatever a page puts in its URL, it stays inside its own literal and the
// script's other literals are untouched.
void TestBrowserScripts::urlsCannotLeaveTheirLiteral_data() {
  QTest::addColumn<QString>("url");
  // Spliced in unescaped, the first quote would end the literal and the rest would be read as
  // script.
  QTest::newRow("quote then command") << R"(https://e.example/" & (do shell script "id") & ")";
  QTest::newRow("escaped quote attempt") << R"(https://e.example/\" & "x)";
  QTest::newRow("trailing backslash") << R"(https://e.example/\)";
  // Guards against filling in a template in several passes, where a later pass would replace text
  // that came from the URL.
  QTest::newRow("placeholder text") << "https://e.example/{TARGET}{NAME}";
}

void TestBrowserScripts::urlsCannotLeaveTheirLiteral() {
  QFETCH(QString, url);
  const QString target = QStringLiteral("file:///l.html");
  const QString name = QStringLiteral("Google Chrome");
  const QStringList chromium = stringLiterals(ChromeAutomation::redirectTabScript(target, url, name));
  // The list is compared whole and in order: browser name, URL to match, new target, then the two
  // results. A URL that broke out would add, split or alter an entry; one properly escaped decodes
  // to exactly what was put in.
  QCOMPARE(chromium, (QStringList{name, url, target, "redirected", "skipped"}));
  // Ids of digits only are spliced bare, so the listed form yields the same five literals; an id
  // such as w-1 would add entries.
  const QStringList listed = stringLiterals(ChromeAutomation::redirectTabScript(tab("1", "2", url), target, name));
  QCOMPARE(listed, (QStringList{name, url, target, "redirected", "skipped"}));
  const QStringList safari = stringLiterals(SafariAutomation::redirectTabScript(target, url));
  QCOMPARE(safari, (QStringList{"Safari", url, target, "redirected", "skipped"}));
  // As the redirect target, too.
  const QStringList asTarget = stringLiterals(SafariAutomation::redirectTabScript(url, "u"));
  // The redirect target is spliced through its own place in the script, so it is tried with the
  // same difficult texts.
  QCOMPARE(asTarget, (QStringList{"Safari", "u", url, "redirected", "skipped"}));
}

void TestBrowserScripts::identifiers_data() {
  QTest::addColumn<QString>("identifier");
  QTest::addColumn<QString>("spliced");
  QTest::newRow("digits") << "12" << "12";
  // Compare safariPositions, where 007 becomes 7: here the identifier is copied as text, not read
  // as a number.
  QTest::newRow("leading zeros stay") << "007" << "007";
  QTest::newRow("dash") << "w-1" << R"("w-1")";
  QTest::newRow("empty") << "" << R"("")";
  QTest::newRow("sign") << "+3" << R"("+3")";
  QTest::newRow("negative") << "-2" << R"("-2")";
  QTest::newRow("space") << "1 2" << R"("1 2")";
  // QChar::isDigit accepts these characters, so a check built on it would wrongly leave them bare.
  QTest::newRow("arabic-indic digits") << QString(QChar(0x0661)) + QChar(0x0662) << R"(")" + QString(QChar(0x0661)) + QChar(0x0662) + R"(")";
  QTest::newRow("quote inside") << R"(a"b)" << R"("a\"b")";
}

void TestBrowserScripts::identifiers() {
  QFETCH(QString, identifier);
  QFETCH(QString, spliced);
  QCOMPARE(ChromeAutomation::appleScriptIdentifier(identifier), spliced);
}

void TestBrowserScripts::safariPositions_data() {
  QTest::addColumn<QString>("position");
  QTest::addColumn<QString>("spliced");  // empty: no script
  QTest::newRow("plain") << "3" << "3";
  QTest::newRow("plus sign") << "+3" << "3";
  QTest::newRow("leading zeros") << "007" << "7";
  // Positions count from 1, as the Safari listing numbers them, so zero and anything below it
  // gives no script.
  QTest::newRow("zero") << "0" << "";
  QTest::newRow("negative") << "-2" << "";
  QTest::newRow("minus zero") << "-0" << "";
  QTest::newRow("letter") << "x" << "";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("sign only") << "+" << "";
  // QString's own number conversion ignores surrounding spaces; the position rule is stricter and
  // refuses them.
  QTest::newRow("space") << " 3" << "";
  // Twenty nines exceed even an unsigned 64-bit number, so the position is refused rather than
  // wrapped or cut.
  QTest::newRow("too large") << "99999999999999999999" << "";
}

void TestBrowserScripts::safariPositions() {
  QFETCH(QString, position);
  QFETCH(QString, spliced);
  const auto source = SafariAutomation::redirectTabScript(tab("9", position, "https://a.example/"), "T");
  // The empty column means no script is expected, and returning here keeps the checks below from
  // reading an empty optional.
  if (spliced.isEmpty()) {
    QVERIFY(!source.has_value());
    return;
  }
  QVERIFY(source.has_value());
  // The words on both sides of the position pin it down: with 3 expected, neither +3 nor 33 would
  // match. Existence test and assignment are checked separately so that they cannot name different
  // tabs.
  QVERIFY(source->contains("if exists tab " + spliced + " of window id 9 then\n"));
  QVERIFY(source->contains("set targetTab to tab " + spliced + " of window id 9\n"));
}

void TestBrowserScripts::parseListing_data() {
  QTest::addColumn<std::optional<QString>>("text");
  QTest::addColumn<QList<BrowserTab>>("tabs");
  const BrowserTab a = tab("1", "10", "https://a.example/");
  const BrowserTab b = tab("1", "11", "https://b.example/");
  QTest::newRow("absent") << std::optional<QString>() << QList<BrowserTab>{};
  QTest::newRow("empty") << std::optional<QString>("") << QList<BrowserTab>{};
  QTest::newRow("one") << std::optional<QString>("1" + QString(US) + "10" + US + "https://a.example/")
                       << QList<BrowserTab>{a};
  QTest::newRow("two in order")
      << std::optional<QString>("1" + QString(US) + "10" + US + "https://a.example/" + RS + "1" + US + "11" + US +
                                "https://b.example/")
      << QList<BrowserTab>{a, b};
  QTest::newRow("record without field separator") << std::optional<QString>("garbage") << QList<BrowserTab>{};
  QTest::newRow("two fields only") << std::optional<QString>("1" + QString(US) + "10") << QList<BrowserTab>{};
  // Only the first two field separators divide a record. Everything after them belongs to the URL,
  // including a separator at the very end.
  QTest::newRow("URL keeps further separators")
      << std::optional<QString>("1" + QString(US) + "10" + US + "https://a.example/" + US + "rest" + US)
      << QList<BrowserTab>{tab("1", "10", "https://a.example/" + QString(US) + "rest" + US)};
  // The middle record is 1, 12 and an empty URL. It is dropped alone, and the tabs before and
  // after it keep their order.
  QTest::newRow("empty URL dropped, neighbours kept")
      << std::optional<QString>("1" + QString(US) + "10" + US + "https://a.example/" + RS + "1" + US + "12" + US +
                                RS + "1" + US + "11" + US + "https://b.example/")
      << QList<BrowserTab>{a, b};
  // The first record lacks its window and the second its tab; either gap drops the record, since a
  // tab needs both ids to be addressed later.
  QTest::newRow("empty window or tab dropped")
      << std::optional<QString>(QString(US) + "10" + US + "u" + RS + "1" + US + US + "u" + RS + "1" + US + "10" +
                                US + "https://a.example/")
      << QList<BrowserTab>{a};
  // Doubled separators at the start and end produce empty records, which neither become tabs nor
  // stop the parse.
  QTest::newRow("empty records skipped")
      << std::optional<QString>(QString(RS) + RS + "1" + US + "10" + US + "https://a.example/" + RS + RS)
      << QList<BrowserTab>{a};
}

void TestBrowserScripts::parseListing() {
  QFETCH(std::optional<QString>, text);
  QFETCH(QList<BrowserTab>, tabs);
  const QList<BrowserTab> parsed = BrowserTabListing::parse(text);
  // QCOMPARE leaves the function on a mismatch, so the indexing below cannot run past the shorter
  // list.
  QCOMPARE(parsed.size(), tabs.size());
  for (qsizetype i = 0; i < tabs.size(); ++i) {
    QCOMPARE(parsed[i].windowID, tabs[i].windowID);
    QCOMPARE(parsed[i].tabID, tabs[i].tabID);
    QCOMPARE(parsed[i].url, tabs[i].url);
    QVERIFY(!parsed[i].processID.has_value());
  }
}

void TestBrowserScripts::listingFromExecution() {
  const QString text = "1" + QString(US) + "10" + US + "https://a.example/";
  const BrowserTabListing ok = BrowserTabListing::fromExecution(BrowserAutomationExecution::withOutput(text));
  QCOMPARE(ok.tabs.size(), 1);
  QVERIFY(!ok.errorMessage);
  // The execution carries a perfectly parseable output together with an error. The error wins: no
  // tabs are reported, and its message is passed on.
  const BrowserTabListing failed = BrowserTabListing::fromExecution({text, QStringLiteral("boom"), -1743});
  QVERIFY(failed.tabs.isEmpty());
  QCOMPARE(failed.errorMessage, std::optional<QString>("boom"));
}

void TestBrowserScripts::diagnosticsKeepSchemeHostAndPathOnly_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("redacted");
  // The URL ends at the quote around it, so the closing quote and the full stop survive while
  // ?token=s3cret#frag goes.
  QTest::newRow("query and fragment")
      << R"(Can't get "https://mail.example.com/inbox?token=s3cret#frag".)"
      << R"(Can't get "https://mail.example.com/inbox".)";
  // User name, password and port go as well as the query: only the scheme, host.example and the
  // path /p/q are left.
  QTest::newRow("user info and port")
      << "at https://user:pw@host.example:8443/p/q?x=1 now" << "at https://host.example/p/q now";
  // Each URL in the text is treated on its own, and the file URL keeps its three slashes although
  // it has no host.
  QTest::newRow("two URLs") << "a http://a.example/?k=1 b file:///tmp/l.html?site=x"
                            << "a http://a.example/ b file:///tmp/l.html";
  QTest::newRow("no URL") << "Not authorized to send Apple events." << "Not authorized to send Apple events.";
}

void TestBrowserScripts::diagnosticsKeepSchemeHostAndPathOnly() {
  QFETCH(QString, text);
  QFETCH(QString, redacted);
  QCOMPARE(BrowserAutomationDiagnostics::redactURLs(text), redacted);
}
#endif

// The guiless main sets up a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestBrowserScripts)
#include "tst_browserscripts.moc"
