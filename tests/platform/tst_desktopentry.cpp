// The desktop-entry reader: syntax, translations, booleans and what counts as malformed.
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopEntryIcon.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestDesktopEntry : public QObject {
  Q_OBJECT

 private slots:
  void readsValues_data();
  void readsValues();
  void rejectsMalformedFiles_data();
  void rejectsMalformedFiles();
  void booleans_data();
  void booleans();
  void localeCandidates_data();
  void localeCandidates();
  void readsOnlyRegularFiles();
  void iconSource_data();
  void iconSource();
};

void TestDesktopEntry::readsValues_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QStringList>("locales");
  QTest::addColumn<QString>("name");

  const QByteArray head = "[Desktop Entry]\nType=Application\n";
  QTest::newRow("plain") << head + "Name=Editor\n" << QStringList{} << "Editor";
  // The last line ends without a newline and must still be read. Carriage returns must not end up
  // in the values, or the name would not equal Editor.
  QTest::newRow("comments, blank lines, CRLF, no final newline")
      << QByteArray("# made by hand\r\n\r\n[Desktop Entry]\r\n  # indented comment\r\nType=Application\r\nName=Editor") << QStringList{}
      << "Editor";
  QTest::newRow("blanks around =") << head + "Name  =   Two Words\n" << QStringList{} << "Two Words";
  QTest::newRow("escapes") << head + "Name=a\\sb\\tc\\\\d\\qe\n" << QStringList{} << "a b\tc\\d\\qe";
  QTest::newRow("empty name stays empty") << head + "Name=\n" << QStringList{} << "";
  QTest::newRow("a key given twice keeps the last") << head + "Name=One\nName=Two\n" << QStringList{} << "Two";
  // The later Name belongs to an action group. Without tracking groups, the rule that the last key
  // wins would give New Window.
  QTest::newRow("other groups do not count")
      << head + "Name=Editor\n[Desktop Action new-window]\nName=New Window\n" << QStringList{} << "Editor";
  QTest::newRow("markup is kept as text") << head + "Name=<b>Bold</b> &amp;\n" << QStringList{} << "<b>Bold</b> &amp;";

  const QByteArray translated = head + "Name=Editor\nName[de]=Bearbeiter\nName[de_AT]=Editor AT\nName[sr@latin]=Urednik\n";
  QTest::newRow("language") << translated << QStringList{"de_DE", "de"} << "Bearbeiter";
  // The order of the requested locales decides, not the order in the file, where Name[de] comes
  // before Name[de_AT].
  QTest::newRow("language and country first") << translated << QStringList{"de_AT", "de"} << "Editor AT";
  QTest::newRow("modifier") << translated << QStringList{"sr@latin", "sr"} << "Urednik";
  QTest::newRow("no translation") << translated << QStringList{"fr_FR", "fr"} << "Editor";
  // The bytes are not valid UTF-8, but Japanese was not asked for, so the file is still accepted.
  // The same bytes in the plain Name make the whole file malformed.
  QTest::newRow("bad text in a translation not read")
      << translated + "Name[ja]=\xff\xfe\n" << QStringList{"de"} << "Bearbeiter";
  QTest::newRow("translations not asked for") << translated << QStringList{} << "Editor";
}

void TestDesktopEntry::readsValues() {
  QFETCH(QByteArray, file);
  QFETCH(QStringList, locales);
  QFETCH(QString, name);
  const auto entry = DesktopEntry::parse(file, locales);
  QVERIFY(entry);
  QCOMPARE(entry->name(), name);
  // QCOMPARE treats a null string and an empty one as equal, so this needs its own check: a name
  // that is given but empty must not come back as null.
  QVERIFY(!entry->name().isNull());
  QCOMPARE(entry->type(), QStringLiteral("Application"));
  QVERIFY(entry->isApplication());
}

void TestDesktopEntry::rejectsMalformedFiles_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("only comments") << QByteArray("# nothing\n");
  QTest::newRow("no Desktop Entry group") << QByteArray("[Desktop Action x]\nName=A\n");
  QTest::newRow("key before the first group") << QByteArray("Name=A\n[Desktop Entry]\nType=Application\n");
  QTest::newRow("line that is no key=value") << QByteArray("[Desktop Entry]\nType=Application\nName A\n");
  // A syntax error counts even in a group whose values are not used.
  QTest::newRow("line in another group") << QByteArray("[Desktop Entry]\nName=A\n[Other]\ngarbage\n");
  QTest::newRow("empty key") << QByteArray("[Desktop Entry]\n=A\n");
  QTest::newRow("unclosed locale") << QByteArray("[Desktop Entry]\nName[de=A\n");
  QTest::newRow("empty locale") << QByteArray("[Desktop Entry]\nName[]=A\n");
  QTest::newRow("stray bracket") << QByteArray("[Desktop Entry]\nNa]me=A\n");
  QTest::newRow("unclosed group") << QByteArray("[Desktop Entry\nName=A\n");
  QTest::newRow("text after group") << QByteArray("[Desktop Entry] x\nName=A\n");
  QTest::newRow("invalid UTF-8") << QByteArray("[Desktop Entry]\nName=\xff\xfe\n");
  // The length is passed because the constructor would otherwise stop at the NUL and leave a
  // well-formed file. The 24 bytes reach through the B.
  QTest::newRow("NUL byte") << QByteArray("[Desktop Entry]\nName=A\0B\n", 24);
  QByteArray huge("[Desktop Entry]\nName=A\nComment=");
  // The header already takes some bytes, so adding kMaxFileSize more goes over the limit. The text
  // is otherwise well formed, which leaves size as the only reason to refuse it.
  huge.append(QByteArray(DesktopEntry::kMaxFileSize, 'x'));
  QTest::newRow("larger than the limit") << huge;
}

void TestDesktopEntry::rejectsMalformedFiles() {
  QFETCH(QByteArray, file);
  QVERIFY(!DesktopEntry::parse(file));
}

void TestDesktopEntry::booleans_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<bool>("value");
  QTest::newRow("true") << QByteArray("NoDisplay=true") << true;
  QTest::newRow("1") << QByteArray("NoDisplay=1") << true;
  QTest::newRow("trailing blank") << QByteArray("NoDisplay=true ") << true;
  QTest::newRow("false") << QByteArray("NoDisplay=false") << false;
  // Only the lower-case word and the digit 1 count as true. Other text reads as false and does not
  // make the file malformed.
  QTest::newRow("True is not the format's") << QByteArray("NoDisplay=True") << false;
  QTest::newRow("yes") << QByteArray("NoDisplay=yes") << false;
  QTest::newRow("absent") << QByteArray("X-Other=true") << false;
}

void TestDesktopEntry::booleans() {
  QFETCH(QByteArray, line);
  QFETCH(bool, value);
  const auto entry = DesktopEntry::parse("[Desktop Entry]\nName=A\n" + line + "\n");
  QVERIFY(entry);
  QCOMPARE(entry->noDisplay(), value);
  // None of the rows sets Hidden, so a value here would mean that the two flags were mixed up.
  QCOMPARE(entry->hidden(), false);
}

void TestDesktopEntry::localeCandidates_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QStringList>("candidates");
  // The encoding is dropped, then the candidates run from most to least specific. The country
  // outranks the modifier, so de_DE comes before de@euro.
  QTest::newRow("full") << "de_DE.UTF-8@euro" << QStringList{"de_DE@euro", "de_DE", "de@euro", "de"};
  QTest::newRow("with encoding") << "pt_BR.UTF-8" << QStringList{"pt_BR", "pt"};
  QTest::newRow("language only") << "fr" << QStringList{"fr"};
  QTest::newRow("modifier only") << "sr@latin" << QStringList{"sr@latin", "sr"};
  // These locales ask for no translation. An empty list makes the reader use the plain key.
  QTest::newRow("C") << "C" << QStringList{};
  QTest::newRow("C.UTF-8") << "C.UTF-8" << QStringList{};
  QTest::newRow("POSIX") << "POSIX" << QStringList{};
  QTest::newRow("empty") << "" << QStringList{};
}

void TestDesktopEntry::localeCandidates() {
  QFETCH(QString, locale);
  QFETCH(QStringList, candidates);
  QCOMPARE(DesktopEntry::localeCandidates(locale), candidates);
}

void TestDesktopEntry::readsOnlyRegularFiles() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString good = dir.filePath("good.desktop");
  QFile f(good);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("[Desktop Entry]\nType=Application\nName=Good\nIcon=good\n");
  // Closing flushes the buffered text, without which read() could find an empty file.
  f.close();
  const auto entry = DesktopEntry::read(good);
  // A good file is read first, so that the refusals below cannot come from a reader that refuses
  // everything.
  QVERIFY(entry);
  QCOMPARE(entry->icon(), QStringLiteral("good"));

  // A pipe must be refused without waiting for a writer.
  const QString fifo = dir.filePath("pipe.desktop");
  QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QVERIFY(!DesktopEntry::read(fifo));
  QVERIFY(!DesktopEntry::read(dir.path()));
  QVERIFY(!DesktopEntry::read(dir.filePath("missing.desktop")));
  // This device never reaches an end, so it has to be refused by its type and not by reading until
  // the data stops.
  QVERIFY(!DesktopEntry::read("/dev/zero"));
}

void TestDesktopEntry::iconSource_data() {
  QTest::addColumn<QString>("value");
  // The kind travels as an int, which Qt Test can store in a column and print when a comparison
  // fails.
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  using S = DesktopEntryIcon::Source;
  QTest::newRow("theme name") << "org.example.Editor" << int(S::ThemeName) << "org.example.Editor";
  // The image suffix is removed because a theme is searched by name. The dots in
  // org.example.Editor stay, as .Editor is no image suffix.
  QTest::newRow("legacy extension") << "editor.png" << int(S::ThemeName) << "editor";
  QTest::newRow("absolute path") << "/opt/editor/icon.svg" << int(S::File) << "/opt/editor/icon.svg";
  // The path is cleaned as text: editor/.. cancels out and leaves /opt/icon.png. None of these
  // files has to exist.
  QTest::newRow("absolute path cleaned") << "/opt/editor/../icon.png" << int(S::File) << "/opt/icon.png";
  // A value with a slash is neither a theme name nor an absolute path, so it gives no source and
  // an empty text.
  QTest::newRow("relative path") << "icons/editor" << int(S::None) << "";
  QTest::newRow("climbs out of the theme") << "../../../../etc/passwd" << int(S::None) << "";
  QTest::newRow("backslash") << "a\\b" << int(S::None) << "";
  QTest::newRow("empty") << "" << int(S::None) << "";
}

void TestDesktopEntry::iconSource() {
  QFETCH(QString, value);
  QFETCH(int, kind);
  QFETCH(QString, text);
  const auto s = DesktopEntryIcon::source(value);
  QCOMPARE(int(s.kind), kind);
  QCOMPARE(s.text, text);
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
