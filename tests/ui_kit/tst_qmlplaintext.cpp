// Every QML Text (and Label) of the repository whose text is not a fixed
// string sets `textFormat: Text.PlainText`, so outside data (app and preset
// names, domains, messages from services) is never read as markup.
#include "support/BuiltPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The text with comments and string contents blanked, so braces inside them
// do not count; string quotes stay so literals can still be recognised.
QString withoutCommentsAndStrings(const QString& source) {
  // The copy is edited in place, one character for one, so every offset in the result is the same
  // offset in the source. unsafeTexts and screensUseTheReadableText need that to turn a match into
  // a line number; removing characters instead would shift it.
  QString out = source;
  enum { code, lineComment, blockComment, string } mode = code;
  QChar quote;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    // At the last character this is a null QChar, so the tests for a pair fail there instead of
    // reading past the end.
    const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
    switch (mode) {
      case code:
        // Only the first slash is blanked here; the next pass, already in lineComment mode, blanks
        // the second.
        if (c == u'/' && next == u'/') mode = lineComment, out[i] = u' ';
        else if (c == u'/' && next == u'*') mode = blockComment, out[i] = u' ';
        else if (c == u'"' || c == u'\'' || c == u'`') mode = string, quote = c;
        break;
      case lineComment:
        // The newline itself stays, since the patterns in unsafeTexts use it to tell where one
        // property ends and the next begins.
        if (c == u'\n') mode = code;
        else out[i] = u' ';
        break;
      case blockComment:
        if (c == u'*' && next == u'/') out[i] = out[i + 1] = u' ', ++i, mode = code;
        else if (c != u'\n') out[i] = u' ';
        break;
      case string:
        // A backslash takes the character after it along, so an escaped quote does not end the
        // string: the content a\"b becomes xxxx. The size check covers a backslash that is the
        // last character of the text.
        if (c == u'\\') out[i] = u'x', i + 1 < out.size() ? void(out[i + 1] = u'x') : void(), ++i;
        else if (c == quote) mode = code;
        else if (c != u'\n') out[i] = u'x';
        break;
    }
  }
  return out;
}

// The body of the block that opens at `open`, with nested blocks removed, so
// only the object's own property lines remain.
QString ownLines(const QString& code, qsizetype open) {
  // The loop starts on the brace at `open`, which lifts the depth to 1. For `{ text: name; Item {
  // x: 1 } }` the result keeps `text: name; Item` and drops `x: 1`, which sits at depth 2.
  int depth = 0;
  QString own;
  for (qsizetype i = open; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == u'{') {
      ++depth;
    } else if (c == u'}') {
      // A block that is never closed runs to the end of the text and gives what was collected
      // until then.
      if (--depth == 0) break;
    } else if (depth == 1) {
      own.append(c);
    }
  }
  return own;
}

struct Finding {
  int line;
  QString type;
};

// Text items whose text binding is anything but one string literal and that
// do not set the plain-text format.
QList<Finding> unsafeTexts(const QString& source) {
  const QString code = withoutCommentsAndStrings(source);
  // The brace must follow the name directly, which keeps TextInput and TextField out. The
  // lookbehind refuses a name that continues a longer word or follows a dot.
  static const QRegularExpression opening(QStringLiteral(R"((?<![\w.])(Text|KelvoText|Label)\s*\{)"));
  // A binding starts the block or follows a semicolon or newline, so `control.text` inside an
  // expression is not taken for one. ownLines leaves out the opening brace, which lets `^` match
  // in a one-line object.
  static const QRegularExpression textBinding(QStringLiteral(R"((?:^|[;\n])\s*text\s*:\s*([^;\n]*))"));
  // This runs on blanked text, where "Duration" reads "xxxxxxxx". `"Hi " + name` fails at the plus
  // sign, and a string in single quotes does not count as a literal here.
  static const QRegularExpression literal(QStringLiteral(R"(^(?:qsTr\s*\(\s*)?"x*"\s*\)?\s*$)"));
  static const QRegularExpression plain(QStringLiteral(R"((?:^|[;\n])\s*textFormat\s*:\s*Text\.PlainText\b)"));
  QList<Finding> findings;
  for (auto match = opening.globalMatch(code); match.hasNext();) {
    const auto m = match.next();
    // The opening pattern ends with the brace, so the brace is the last captured character.
    const QString own = ownLines(code, m.capturedEnd() - 1);
    const auto binding = textBinding.match(own);
    // Without a text binding there is nothing to judge, as for an inline component that only sets
    // the format.
    if (!binding.hasMatch()) continue;
    const QString value = binding.captured(1).trimmed();
    if (literal.match(value).hasMatch()) continue;
    if (plain.match(own).hasMatch()) continue;
    findings.append({int(source.left(m.capturedStart()).count(u'\n')) + 1, m.captured(1)});
  }
  return findings;
}

}  // namespace

class TestQmlPlainText : public QObject {
  Q_OBJECT
 private slots:
  void scanner_data() {
    QTest::addColumn<QString>("qml");
    QTest::addColumn<int>("findings");
    QTest::newRow("bound text without format") << "Text { text: model.name }" << 1;
    QTest::newRow("bound text, plain") << "Text { text: model.name; textFormat: Text.PlainText }" << 0;
    QTest::newRow("plain on its own line") << "Text {\n  textFormat: Text.PlainText\n  text: name\n}" << 0;
    QTest::newRow("fixed string") << "Text { text: \"Duration\" }" << 0;
    QTest::newRow("translated fixed string") << "Text { text: qsTr(\"Done\") }" << 0;
    QTest::newRow("joined strings are data") << "Text { text: \"Hi \" + name }" << 1;
    QTest::newRow("rich format is not plain") << "Text { text: name; textFormat: Text.RichText }" << 1;
    QTest::newRow("styled text is not plain") << "Text { text: name; textFormat: Text.StyledText }" << 1;
    QTest::newRow("label") << "Label { text: app.displayName }" << 1;
    QTest::newRow("kit text") << "KelvoText { text: app.displayName }" << 1;
    QTest::newRow("as a control's content") << "Button { contentItem: Text { text: control.text } }" << 1;
    QTest::newRow("no text at all") << "Text { color: \"red\" }" << 0;
    // The outer Text is the one finding: the format sits two blocks deeper, and the inner Text has
    // no binding of its own.
    QTest::newRow("nested child's format does not count")
        << "Text { text: name\n  Item { Text { textFormat: Text.PlainText } } }" << 1;
    QTest::newRow("child text checked on its own")
        << "Text { text: \"x\"\n  Text { text: other } }" << 1;
    QTest::newRow("format in a comment does not count") << "Text { text: name // textFormat: Text.PlainText\n}" << 1;
    QTest::newRow("brace in a string") << "Text { text: \"{\" + name }\nText { text: \"ok\" }" << 1;
    QTest::newRow("other types") << "TextInput { text: name }\nTextField { text: name }" << 0;
    QTest::newRow("inline component") << "component Caption: Text { textFormat: Text.PlainText }\nCaption { text: name }" << 0;
    QTest::newRow("format property text is not a Text") << "Item { property int f: Text.PlainText }" << 0;
  }
  void scanner() {
    QFETCH(QString, qml);
    QFETCH(int, findings);
    // Only the number of findings is compared; the reported line and type are not checked by this
    // table.
    QCOMPARE(unsafeTexts(qml).size(), findings);
  }

  void everyQmlFileOfTheRepository() {
    const QString root = BuiltPaths::resolve(KELVO_SOURCE_DIR);
    QStringList problems;
    int files = 0;
    for (const QString& folder : {QStringLiteral("/src"), QStringLiteral("/tests")}) {
      QDirIterator it(root + folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // An unreadable file fails the test at once, so it cannot pass as a file without findings.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        for (const Finding& f : unsafeTexts(QString::fromUtf8(file.readAll())))
          problems << QStringLiteral("%1:%2: %3 without textFormat: Text.PlainText")
                          .arg(QDir(root).relativeFilePath(path))
                          .arg(f.line)
                          .arg(f.type);
      }
    }
    // A wrong root would make the iterators find nothing and leave the problem list empty, which
    // would look like success.
    QVERIFY(files > 0);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
  }

  // A screen's text is the kit's, which a screen reader reads unless it is
  // marked decorative: a plain Text is no element at all (the kit's drawn
  // text is one, on purpose, for glyphs an element around already says).
  void screensUseTheReadableText() {
    const QString root = BuiltPaths::resolve(KELVO_SOURCE_DIR);
    // The lookbehind lets KelvoText through, as its Text follows a word character.
    static const QRegularExpression plainText(QStringLiteral(R"((?<![\w.])Text\s*\{)"));
    QStringList plain;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // These two kit files are left out by folder and name, so a file of the same name elsewhere
      // is still searched.
      if (path.endsWith(QLatin1String("/kit/KelvoText.qml")) || path.endsWith(QLatin1String("/kit/KelvoDrawnText.qml")))
        continue;
      QFile file(path);
      QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
      const QString source = QString::fromUtf8(file.readAll());
      const QString code = withoutCommentsAndStrings(source);
      for (auto m = plainText.globalMatch(code); m.hasNext();)
        plain << QStringLiteral("%1:%2").arg(QDir(root).relativeFilePath(path))
                     .arg(source.left(m.next().capturedStart()).count(u'\n') + 1);
    }
    QVERIFY2(plain.isEmpty(), qPrintable(QStringLiteral("a plain Text, no element for a screen reader: ") +
                                         plain.join(QStringLiteral(", "))));
  }
};

// No application object is created; the tests only handle strings and files.
QTEST_APPLESS_MAIN(TestQmlPlainText)
#include "tst_qmlplaintext.moc"
