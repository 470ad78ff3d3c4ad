/*
 * Checks DomainEntryValidation::validate on typed text; each row expects one string that is the
 * reduced domain when the text is accepted and the message for the user when it is not.
 */
#include "web/DomainEntryValidation.h"

#include <QTest>

class TestDomainEntryValidation : public QObject {
  Q_OBJECT
 private slots:
  void validate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << "" << false << "Enter a website, such as example.com.";
    // Text of nothing but white space counts as empty and gets the first message.
    QTest::newRow("blank lines") << " \n\t " << false << "Enter a website, such as example.com.";
    QTest::newRow("no dot") << "localhost" << false << "Enter a valid website, such as example.com.";
    QTest::newRow("address") << "  https://www.YouTube.com/watch?v=1 " << true << "youtube.com";
  }
  void validate() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, value);
    const auto result = DomainEntryValidation::validate(text);
    QCOMPARE(result.isValid(), valid);
    QCOMPARE(result.value, value);
  }
};

QTEST_APPLESS_MAIN(TestDomainEntryValidation)
#include "tst_domainentryvalidation.moc"
