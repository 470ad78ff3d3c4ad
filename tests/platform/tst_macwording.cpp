// No text the program shows names the Mac or its places, keys and programs.
// The scan reads the string literals of every C++ and QML source under src/:
// a literal inside a call of the wording table's adapt() is read as adapted,
// any other as written. The tour's and the what's-new steps are read as the
// program makes them, and the table's own Linux side must be clean too.
#include "platform/PlatformWording.h"
#include "support/BuiltPaths.h"
#include "ui/tour/TourSteps.h"
#include "ui/whatsnew/KelvoWhatsNew.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Whole words and phrases only: "Options" in an identifier or "Macaw" stay out.
// "Automation" is the Mac's permission for scripting a browser; here it is Kelvo's extension.
const QRegularExpression& macTerm() {
  static const QRegularExpression rx(QStringLiteral(
      R"((?<![\w-])(Mac|macOS|Safari|Finder|Dock|[Mm]enu [Bb]ar|System Settings|Command|Option|Automation)(?![\w-])|⌘|⌥|x-apple)"));
  return rx;
}

struct Literal {
  int line = 0;
  QString text;
  bool adapted = false;  // inside a call of adapt()
};

// The string literals of a source, adjacent C++ literals joined as the compiler
// joins them. `qml`: single quotes also open strings, and a statement ends at a
// line break as well.
QList<Literal> literals(const QString& source, bool qml) {
  QList<Literal> out;
  qsizetype statementStart = 0;
  int line = 1;
  qsizetype lastLiteralEnd = -1;
  for (qsizetype i = 0; i < source.size(); ++i) {
    const QChar c = source[i];
    const QChar next = i + 1 < source.size() ? source[i + 1] : QChar();
    if (c == u'\n') {
      ++line;
      if (qml) statementStart = i + 1;
      continue;
    }
    if (c == u'/' && next == u'/') {
      while (i < source.size() && source[i] != u'\n') ++i;
      --i;
      continue;
    }
    if (c == u'/' && next == u'*') {
      for (i += 2; i + 1 < source.size() && !(source[i] == u'*' && source[i + 1] == u'/'); ++i)
        if (source[i] == u'\n') ++line;
      ++i;
      continue;
    }
    if (c == u';' || c == u'{' || c == u'}') {
      statementStart = i + 1;
      continue;
    }
    if (!qml && c == u'\'') {  // a character literal
      for (++i; i < source.size() && source[i] != u'\''; ++i)
        if (source[i] == u'\\') ++i;
      continue;
    }
    if (!qml && c == u'R' && next == u'"') {  // a raw string: R"delim( … )delim"
      const qsizetype open = source.indexOf(u'(', i + 2);
      if (open < 0) break;
      const QString close = QStringLiteral(")") + source.mid(i + 2, open - i - 2) + QStringLiteral("\"");
      const qsizetype end = source.indexOf(close, open);
      if (end < 0) break;
      const QString text = source.mid(open + 1, end - open - 1);
      out.append({line, text, source.mid(statementStart, i - statementStart).contains(QLatin1String("adapt("))});
      line += int(text.count(u'\n'));
      i = end + close.size() - 1;
      lastLiteralEnd = i;
      continue;
    }
    if (c == u'"' || (qml && (c == u'\'' || c == u'`'))) {
      const QChar quote = c;
      const qsizetype start = i;
      QString text;
      for (++i; i < source.size() && source[i] != quote; ++i) {
        if (source[i] == u'\\' && i + 1 < source.size()) {
          ++i;
          // "\u203a" is the character the user reads.
          bool hex = false;
          const ushort code = source.mid(i + 1, 4).toUShort(&hex, 16);
          if (source[i] == u'u' && hex && i + 4 < source.size()) {
            text.append(QChar(code));
            i += 4;
          } else {
            text.append(source[i] == u'n' ? QChar(u'\n') : source[i]);
          }
        } else {
          text.append(source[i]);
        }
      }
      const bool adapted = source.mid(statementStart, start - statementStart).contains(QLatin1String("adapt("));
      // "a" "b" is one literal to the compiler.
      const bool joins = !qml && lastLiteralEnd >= 0 && !out.isEmpty() &&
                         source.mid(lastLiteralEnd + 1, start - lastLiteralEnd - 1).trimmed().isEmpty();
      if (joins)
        out.last().text += text;
      else
        out.append({line, text, adapted});
      lastLiteralEnd = i;
      continue;
    }
  }
  return out;
}

struct Finding {
  int line;
  QString shown;
};

// The literals that still name a Mac thing as the user would read them. A
// literal of one word names a table key or an identifier ("com.apple.Safari",
// a browser's own name for a browser that is never installed here): only
// phrases, and the Mac key symbols wherever they are, count as shown text.
QList<Finding> macTexts(const QString& source, bool qml) {
  QList<Finding> findings;
  for (const Literal& literal : literals(source, qml)) {
    const bool phrase = literal.text.contains(u' ');
    const bool symbol = literal.text.contains(u'⌘') || literal.text.contains(u'⌥');
    if (!phrase && !symbol) continue;
    const QString shown = literal.adapted ? PlatformWording::adapt(literal.text) : literal.text;
    if (macTerm().match(shown).hasMatch()) findings.append({literal.line, shown});
  }
  return findings;
}

// Literals that keep Mac words on purpose, each with why.
struct Kept {
  const char* file;
  const char* text;  // the literal starts with it; empty: the whole file
  const char* reason;
};
const Kept kKept[] = {
    {"src/platform/PlatformWording.cpp", "", "the table's Mac side"},
    {"src/web/SafariAutomation.cpp", "", "scripts for a browser that has no Linux build; never run here"},
    {"src/account/KelvoAccountStorage.cpp", "Kelvo account on this Mac", "a stored keychain label"},
    {"src/account/KelvoAccountStorage.cpp", "Remembers whether the Kelvo account on this Mac",
     "a stored keychain label"},
    {"src/session/FocusSessionRecovery.h", "Authenticates crash recovery state for this Mac",
     "a stored keychain label"},
    {"src/web/AccessibilityGrantPanel.cpp", "System Settings", "a window owner's name matched, never shown"},
    {"src/web/PermissionsManagerRequests.cpp", "Automation prompt answered", "a reason in the diagnostic log"},
    {"src/app/shell/AppDelegate.cpp", "   Accessibility/Automation permissions",
     "the developer's report on standard output of a build run outside a package"},
    {"src/suggestions/BrowserHistoryProfileDiscovery.cpp", "Safari Profile ",
     "names only profiles of a browser that is never offered here"},
};

bool kept(const QString& file, const QString& text) {
  for (const Kept& k : kKept)
    if (file == QLatin1String(k.file) && text.startsWith(QString::fromUtf8(k.text))) return true;
  return false;
}

}  // namespace

class TestMacWording : public QObject {
  Q_OBJECT

 private slots:
  // The scan itself: a Mac word planted in a QML text or a C++ sentence is found,
  // the same word passed through the table is not, nor is an identifier.
  void scanFindsPlantedWords_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("qml");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("qml text") << QStringLiteral("Text {\n    text: \"Drag it to the Dock to keep it.\"\n}\n") << true
                              << QList<int>{2};
    QTest::newRow("qml single quotes") << QStringLiteral("Text { text: 'Press ⌘Q' }") << true << QList<int>{1};
    QTest::newRow("qml adapted") << QStringLiteral("Text {\n    text: KelvoWording.adapt(\"Open System Settings\")\n}")
                                 << true << QList<int>{};
    QTest::newRow("qml, adapt on another line")
        << QStringLiteral("Text {\n    x: KelvoWording.adapt(\"a b\")\n    text: \"Open System Settings\"\n}") << true
        << QList<int>{3};
    QTest::newRow("c++ sentence") << QStringLiteral("QString f() {\n  return QStringLiteral(\"Quit it from the menu bar.\");\n}")
                                  << false << QList<int>{2};
    QTest::newRow("c++ sentence over two literals")
        << QStringLiteral("auto s = QStringLiteral(\"It works in Safari \"\n    \"and Chrome.\");") << false << QList<int>{1};
    QTest::newRow("c++ adapted") << QStringLiteral("auto s = PlatformWording::adapt(QStringLiteral(\"Website blocking "
                                                   "is turned off on this Mac.\"));")
                                 << false << QList<int>{};
    QTest::newRow("c++ word the table misses, adapted")
        << QStringLiteral("auto s = PlatformWording::adapt(QStringLiteral(\"Show it in Finder.\"));") << false
        << QList<int>{1};
    QTest::newRow("c++ identifiers and comments")
        << QStringLiteral("// Safari is the Mac's browser\nconst char* id = \"com.apple.Safari\";\nchar q = '\"';\n"
                          "auto o = QStringLiteral(\"Options\");")
        << false << QList<int>{};
    QTest::newRow("c++ key symbol") << QStringLiteral("auto k = QStringLiteral(\"⌘\");") << false << QList<int>{1};
    QTest::newRow("c++ Automation sentence")
        << QStringLiteral("auto s = name + QStringLiteral(\" is blocked · turn on Automation for Kelvo\");") << false
        << QList<int>{1};
    QTest::newRow("c++ Automation sentence, adapted")
        << QStringLiteral("auto s = name + PlatformWording::adapt(QStringLiteral(\" is blocked · turn on Automation for "
                          "Kelvo\"));")
        << false << QList<int>{};
  }
  void scanFindsPlantedWords() {
    QFETCH(QString, source);
    QFETCH(bool, qml);
    QFETCH(QList<int>, lines);
    QList<int> found;
    for (const Finding& f : macTexts(source, qml)) found << f.line;
    QCOMPARE(found, lines);
  }

  void shownTextsOfTheSourcesNameNoMacThing() {
    const QDir root(BuiltPaths::resolve(KELVO_SOURCE_DIR));
    QStringList findings;
    int files = 0;
    for (QDirIterator it(root.filePath(QStringLiteral("src")), {"*.cpp", "*.h", "*.qml", "*.js"}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
      const QString path = it.next();
      const QString relative = root.relativeFilePath(path);
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      const bool qml = !path.endsWith(QLatin1String(".cpp")) && !path.endsWith(QLatin1String(".h"));
      for (const Finding& f : macTexts(QString::fromUtf8(file.readAll()), qml)) {
        if (kept(relative, f.shown)) continue;
        findings << QStringLiteral("%1:%2: %3").arg(relative, QString::number(f.line), f.shown);
      }
    }
    QVERIFY(files > 100);  // the sources were found
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u'\n')));
  }

  void tourAndWhatsNewStepsNameNoMacThing() {
    QStringList texts;
    for (const TourStep& step : TourStep::firstRun()) {
      texts << step.copy.title << step.copy.message;
      for (const TourStep::Copy& copy : step.alternateCopy) texts << copy.title << copy.message;
    }
    for (const KelvoWhatsNew::Item& item : KelvoWhatsNew::currentEdition().items) texts << item.title << item.detail;
    QVERIFY(texts.size() > 10);
    for (const QString& text : texts) QVERIFY2(!macTerm().match(text).hasMatch(), qPrintable(text));
  }

  // What a Linux user reads in place of a Mac word is itself free of them.
  void theTablesLinuxSideIsClean() {
    for (const PlatformWording::Term& term : PlatformWording::table())
      QVERIFY2(!macTerm().match(term.here).hasMatch(), qPrintable(term.here));
  }
};

QTEST_GUILESS_MAIN(TestMacWording)
#include "tst_macwording.moc"
