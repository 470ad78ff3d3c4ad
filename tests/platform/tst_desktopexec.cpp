/*
 * Pins down how an Exec line is split into words and which lines are refused. Rows of text go
 * through parse(), which gives either the list of arguments or an empty optional. The malformed
 * rows go through program() as well, so both must refuse the same input. No shell takes part:
 * quotes, backslashes and percent codes are handled, and other characters remain text.
 */
#include "platform/linux/DesktopExec.h"

#include <QTest>

class TestDesktopExec : public QObject {
  Q_OBJECT

 private slots:
  void parse_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("plain") << "foo --bar  baz" << QStringList{"foo", "--bar", "baz"};
    QTest::newRow("tabs and newlines separate") << "foo\t-a\n-b" << QStringList{"foo", "-a", "-b"};
    QTest::newRow("file and url codes dropped") << "gimp-2.10 %U" << QStringList{"gimp-2.10"};
    QTest::newRow("code between arguments") << "app -f %f --x" << QStringList{"app", "-f", "--x"};
    // A code standing alone leaves no argument behind, not even an empty one. Inside a longer word
    // only the code goes, so --open=%u becomes --open=.
    QTest::newRow("every code dropped") << "app %f %F %u %U %d %D %n %N %i %c %k %v %m" << QStringList{"app"};
    QTest::newRow("code inside an argument") << "app --open=%u" << QStringList{"app", "--open="};
    QTest::newRow("percent sign") << "app 100%%" << QStringList{"app", "100%"};
    QTest::newRow("quoted program with spaces") << "\"/opt/My App/run\" --x" << QStringList{"/opt/My App/run", "--x"};
    QTest::newRow("escapes in double quotes")
        << "sh -c \"echo \\\"hi\\\" \\$HOME \\\\ \\`x\\`\"" << QStringList{"sh", "-c", "echo \"hi\" $HOME \\ `x`"};
    QTest::newRow("other backslash in quotes kept") << "app \"a\\nb\"" << QStringList{"app", "a\\nb"};
    QTest::newRow("empty quoted argument kept") << "app \"\" x" << QStringList{"app", "", "x"};
    QTest::newRow("code in quotes dropped") << "app \"--file=%f\"" << QStringList{"app", "--file="};
    // Single quotes keep the semicolon and blanks in one word, yet the code is still dropped,
    // which leaves the blank after run.
    QTest::newRow("single quotes") << "bash -c 'cd ~; run %U'" << QStringList{"bash", "-c", "cd ~; run "};
    // Only an unquoted blank ends a word, so a, "b c" and d join into ab cd.
    QTest::newRow("quotes join with neighbours") << "app a\"b c\"d" << QStringList{"app", "ab cd"};
    QTest::newRow("backslash outside quotes") << "app a\\ b" << QStringList{"app", "a b"};
    // Nothing is interpreted: these reach the program as plain words.
    QTest::newRow("shell characters stay literal")
        << "app ; rm -rf ~ | tee $HOME/x && `id` > out" << QStringList{"app", ";", "rm", "-rf", "~", "|", "tee", "$HOME/x",
                                                                     "&&", "`id`", ">", "out"};
  }

  void parse() {
    QFETCH(QString, exec);
    QFETCH(QStringList, expected);
    const auto args = DesktopExec::parse(exec);
    QVERIFY(args.has_value());
    QCOMPARE(*args, expected);
  }

  void malformed_data() {
    QTest::addColumn<QString>("exec");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    // Once the code is dropped no word is left to act as the program.
    QTest::newRow("only a field code") << "%U";
    QTest::newRow("open double quote") << "app \"half";
    QTest::newRow("open single quote") << "app 'half";
    QTest::newRow("trailing backslash") << "app \\";
    QTest::newRow("unknown field code") << "app %z";
    QTest::newRow("trailing percent") << "app %";
    // An empty quoted argument is kept elsewhere in the line, but the first word must name a
    // program.
    QTest::newRow("empty program") << "\"\" --x";
  }

  void malformed() {
    QFETCH(QString, exec);
    QVERIFY(!DesktopExec::parse(exec).has_value());
    QVERIFY(!DesktopExec::program(exec).has_value());
  }

  void program() {
    // The result is the first word with its quotes removed and its space kept.
    QCOMPARE(DesktopExec::program("\"/opt/x y/bin\" %U"), std::optional<QString>(QStringLiteral("/opt/x y/bin")));
  }
};

QTEST_GUILESS_MAIN(TestDesktopExec)
#include "tst_desktopexec.moc"
