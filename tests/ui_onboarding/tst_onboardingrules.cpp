// The pure rules of the onboarding flow: step numbers, the e-mail test, the
// code cleaning, the resend wording, which error texts reach the user, and the
// column arithmetic of the two-column screens.
#include "account/AccountErrors.h"
#include "ui/onboarding/OnboardingQml.h"
#include "ui/onboarding/OnboardingRules.h"

#include <QNetworkReply>
#include <QTest>

// Runs tables of literal inputs through static functions and compares each result with a literal,
// so a changed rule shows up as one named row. Qt Test calls a slot's _data twin first to fill the
// table, then the slot once per row, where QFETCH copies the columns into locals. The names and
// types in QFETCH must match those given to addColumn, and values are streamed in column order.
// Slots share no state and can run alone or in any order. AccountError is declared as a meta-type
// here because it serves as a column type in one of the tables.
Q_DECLARE_METATYPE(AccountError)

class TestOnboardingRules : public QObject {
  Q_OBJECT

 private slots:
  // 11 is the highest number that maps to a step and 12 the first that does not, so adding a step
  // at the end means changing the "past the end" row.
  void stepRawValues_data() {
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("step");  // -1: none
    QTest::newRow("welcome") << 0 << 0;
    QTest::newRow("intro") << 10 << 10;
    QTest::newRow("video") << 11 << 11;
    QTest::newRow("past the end") << 12 << -1;
    QTest::newRow("byte") << 255 << -1;
    QTest::newRow("negative") << -1 << -1;
  }
  void stepRawValues() {
    QFETCH(int, raw);
    QFETCH(int, step);
    const auto s = KelvoOnboardingSteps::fromRawValue(raw);
    // An empty optional is folded into -1, which lets one int column hold both the step number and
    // "no such step".
    QCOMPARE(s ? int(*s) : -1, step);
  }

  // The setup picks the denominator. Email sign-up counts in sixths: welcome 1, email 2, password
  // 3, sign-in code 4, permissions 5. Accountless counts in thirds: welcome 1, permissions 2,
  // preferences 3. The same step therefore has two right answers, as permissions shows with 2/3
  // and 5/6.
  void progressByStepAndSetup_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("signUp");
    QTest::addColumn<double>("progress");  // -1: no bar
    using S = KelvoOnboardingFlowStep;
    // The numerators are written as doubles for two reasons: 1 / 3 in integers would be 0, and a
    // value streamed into a double column must itself be a double, or Qt Test stops on the type
    // mismatch.
    QTest::newRow("welcome, thirds") << int(S::welcome) << false << 1.0 / 3;
    QTest::newRow("welcome, sixths") << int(S::welcome) << true << 1.0 / 6;
    QTest::newRow("email, sixths") << int(S::email) << true << 2.0 / 6;
    QTest::newRow("password, sixths") << int(S::password) << true << 3.0 / 6;
    QTest::newRow("sign-in code, sixths") << int(S::signInCode) << true << 4.0 / 6;
    // Resetting a password does not move the bar on: it shows the same first third as welcome.
    QTest::newRow("reset password, thirds") << int(S::resetPassword) << false << 1.0 / 3;
    QTest::newRow("permissions, thirds") << int(S::permissions) << false << 2.0 / 3;
    QTest::newRow("permissions, sixths") << int(S::permissions) << true << 5.0 / 6;
    QTest::newRow("preferences, thirds") << int(S::preferences) << false << 1.0;
    QTest::newRow("intro has none") << int(S::intro) << true << -1.0;
  }
  void progressByStepAndSetup() {
    QFETCH(int, step);
    QFETCH(bool, signUp);
    QFETCH(double, progress);
    const auto p = KelvoOnboardingSteps::progress(
        KelvoOnboardingFlowStep(step),
        signUp ? KelvoOnboardingAccountSetup::emailSignUp : KelvoOnboardingAccountSetup::accountless);
    // No progress at all is different from zero progress; value_or(-1) keeps the two apart, since
    // a real fraction here lies above 0 and goes up to 1.
    QCOMPARE(p.value_or(-1), progress);
  }

  // The rows describe a loose shape test, not full address syntax: something before a single
  // at-sign, and a dot in the domain that neither follows the at-sign directly nor ends the text.
  void emailValidity_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "ann@example.com" << true;
    QTest::newRow("space in the local part") << "a nn@example.com" << true;
    QTest::newRow("two dots in the domain") << "ann@example..com" << true;
    // The rule does not trim its input. The space is simply the last character, so the dot is not
    // at the end and the text passes; a caller that wants the space gone has to remove it before.
    QTest::newRow("trailing space passes the rule") << "ann@example.com " << true;
    QTest::newRow("no dot in the domain") << "ann@example" << false;
    QTest::newRow("nothing before the at-sign") << "@example.com" << false;
    QTest::newRow("two adjacent at-signs") << "ann@@example.com" << false;
    QTest::newRow("two at-signs apart") << "a@nn@example.com" << false;
    // This address also has a well-placed dot before "com", as does the next one before its final
    // dot. One good dot is not enough when another sits at either edge of the domain.
    QTest::newRow("dot right after the at-sign") << "ann@.example.com" << false;
    QTest::newRow("dot at the end") << "ann@example.com." << false;
    QTest::newRow("empty") << "" << false;
  }
  void emailValidity() {
    QFETCH(QString, email);
    QFETCH(bool, valid);
    QCOMPARE(KelvoSignInFlow::isValidEmail(email), valid);
  }

  void codeSanitising_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::newRow("spaces and dashes") << "12 34-56" << "123456";
    QTest::newRow("letters only") << "abc" << "";
    // Extra digits are cut from the end: the first six stay and the 7 is dropped. The limit is the
    // second argument of sanitize, given as 6 in the test below.
    QTest::newRow("seven digits") << "1234567" << "123456";
    QTest::newRow("pasted sentence") << "Your code is 123-456. Thanks!" << "123456";
    // Digits of another script verify as the same ASCII digits.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("١٢٣٤٥٦") << "123456";
    // Three digits stay three: a short code is returned as it is, neither padded nor refused.
    QTest::newRow("full-width digits") << QString::fromUtf8("１２３") << "123";
    // Numeric but not decimal: never part of a code.
    QTest::newRow("fraction and circled") << QString::fromUtf8("½①²12") << "12";
    // Each of these digits takes two UTF-16 units in a QString. Code that looks at one QChar at a
    // time sees only surrogates and loses them, so the cleaning has to work on whole code points.
    QTest::newRow("digit outside the basic plane") << QString::fromUtf8("𝟏𝟐") << "12";
  }
  void codeSanitising() {
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QCOMPARE(KelvoOTPCode::sanitize(typed, 6), code);
  }

  // Two things decide the outcome: the time left sets the title, and the button is enabled only
  // when no time is left and nothing is busy. Being busy alone leaves the title as "Resend code".
  void resendAffordance_data() {
    QTest::addColumn<int>("remainingMs");  // -1: not armed
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("not armed") << -1 << false << "Resend code" << true;
    QTest::newRow("not armed, busy") << -1 << true << "Resend code" << false;
    QTest::newRow("a minute") << 60000 << false << "Resend code in 1:00" << false;
    QTest::newRow("75 seconds") << 75000 << false << "Resend code in 1:15" << false;
    // Minutes are not padded but seconds have two digits: 125 seconds are 2 minutes and 5 seconds,
    // shown as 2:05.
    QTest::newRow("125 seconds") << 125000 << false << "Resend code in 2:05" << false;
    QTest::newRow("nine seconds") << 9000 << false << "Resend code in 0:09" << false;
    // Rounding up keeps the countdown from showing 0:00 while the button is still disabled: 200 ms
    // become one second.
    QTest::newRow("a fifth of a second rounds up") << 200 << false << "Resend code in 0:01" << false;
    // The end of the wait is inclusive: at availableAt itself, resending is already allowed.
    QTest::newRow("exactly at the time") << 0 << false << "Resend code" << true;
    QTest::newRow("past the time") << -5000 << false << "Resend code" << true;
  }
  void resendAffordance() {
    QFETCH(int, remainingMs);
    QFETCH(bool, busy);
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    // A fixed instant replaces the real clock, so the time left is exactly what the row says,
    // however slowly the test runs.
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    KelvoOTPResendCooldown cooldown;
    // -1 leaves the cooldown as constructed, with no time set. As it is taken for that purpose, a
    // row for a time in the past needs another negative number, such as -5000.
    if (remainingMs != -1) cooldown.availableAt = now.addMSecs(remainingMs);
    const auto a = KelvoOTPResendAffordance::make(cooldown, now, busy);
    QCOMPARE(a.title, title);
    QCOMPARE(a.enabled, enabled);
  }

  // Texts with technical terms are replaced as a whole by the fallback, not trimmed; other texts
  // come back unchanged.
  void errorSanitising_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    const QString f = KelvoOnboardingErrors::fallback;
    QTest::newRow("keychain") << "The Keychain refused the item." << f;
    QTest::newRow("OSStatus") << "OSStatus -25300" << f;
    // Upper case here against "OSStatus" above: the match must not depend on case.
    QTest::newRow("status in capitals") << "STATUS: 7" << f;
    // This text has none of the words from the other rows, so the number itself has to be
    // recognised.
    QTest::newRow("entitlement status") << "failed with -34018" << f;
    QTest::newRow("backend by name") << "Supabase is down" << f;
    QTest::newRow("plain text") << "Incorrect email or password." << "Incorrect email or password.";
    // An empty message stays empty and does not turn into the fallback, so a caller can still tell
    // that there is nothing to show.
    QTest::newRow("empty") << "" << "";
  }
  void errorSanitising() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(KelvoOnboardingErrors::sanitizedAuthError(message, KelvoOnboardingErrors::fallback), shown);
  }

  // Follows an error from its kind to the final sentence. Known cases and known backend codes have
  // fixed texts, other backend messages pass through the word filter tested in errorSanitising,
  // and transport errors are judged by their network code, not by their text.
  void userFacingErrors_data() {
    QTest::addColumn<AccountError>("error");
    QTest::addColumn<QString>("shown");
    using C = KelvoSupabaseError::Case;
    const QString f = KelvoOnboardingErrors::fallback;
    QTest::newRow("invalid credentials") << AccountError(C::invalidCredentials) << "Incorrect email or password.";
    QTest::newRow("already registered") << AccountError(C::accountAlreadyRegistered)
                                        << "This email already has an account.";
    QTest::newRow("not configured") << AccountError(C::missingConfiguration) << "Sign-in is not configured.";
    QTest::newRow("auth text") << AccountError(KelvoSupabaseError::auth(QStringLiteral("Sign in before continuing.")))
                               << "Sign in before continuing.";
    // The known code wins over the message sent with it: "Token has expired" is not shown.
    QTest::newRow("known backend code") << AccountError(KelvoSupabaseError::remote(
                                               QStringLiteral("otp_expired"), QStringLiteral("Token has expired")))
                                        << "This code is wrong or has expired. Check it or send a new one.";
    // Any other backend error is told in the backend's words, on every step;
    // words that name the backend or a status give the fallback.
    QTest::newRow("unknown backend code") << AccountError(KelvoSupabaseError::remote(
                                                 QStringLiteral("unexpected_failure"), QStringLiteral("<b>boom</b>")))
                                          << "<b>boom</b>";
    QTest::newRow("backend message without a code")
        << AccountError(KelvoSupabaseError::remote(std::nullopt, QStringLiteral("Database error saving new user")))
        << "Database error saving new user";
    // With neither a known code nor any words to repeat, a general request to try again is shown,
    // and the raw code stays hidden.
    QTest::newRow("backend code without a message")
        << AccountError(KelvoSupabaseError::remote(QStringLiteral("unexpected_failure"), std::nullopt))
        << "Could not complete the request. Try again.";
    QTest::newRow("backend words naming the backend")
        << AccountError(KelvoSupabaseError::remote(std::nullopt, QStringLiteral("Supabase auth is down")))
        << f;
    // A failed connection says so, on every step (there may be no code to check), and names no host.
    const QString noConnection = QStringLiteral("Could not connect. Check your internet connection and try again.");
    const QString timedOut = QStringLiteral("The connection timed out. Check your internet connection and try again.");
    QTest::newRow("host not found") << AccountError::transport(QNetworkReply::HostNotFoundError,
                                                               QStringLiteral("Host kelvo.internal not found"))
                                    << noConnection;
    QTest::newRow("refused") << AccountError::transport(QNetworkReply::ConnectionRefusedError,
                                                        QStringLiteral("Connection refused"))
                             << noConnection;
    // A failed TLS handshake gets the same sentence as a refused connection; the host name in its
    // text must not come through.
    QTest::newRow("secure connection failed")
        << AccountError::transport(QNetworkReply::SslHandshakeFailedError,
                                   QStringLiteral("SSL handshake failed: kelvo.internal"))
        << noConnection;
    // Qt ends a request that exceeds its transfer time-out with OperationCanceledError, not
    // TimeoutError. Both codes must therefore give the time-out sentence, or a slow backend would
    // be reported as a failed connection.
    QTest::newRow("transfer time-out") << AccountError::transport(QNetworkReply::OperationCanceledError,
                                                                  QStringLiteral("Operation canceled"))
                                       << timedOut;
    QTest::newRow("time-out") << AccountError::transport(QNetworkReply::TimeoutError, QStringLiteral("timed out"))
                              << timedOut;
    // The parser's detail is of no use to the user, so the fallback replaces it although it
    // contains none of the filtered words.
    QTest::newRow("decoding") << AccountError::decoding(QStringLiteral("illegal value at offset 12")) << f;
  }
  void userFacingErrors() {
    QFETCH(AccountError, error);
    QFETCH(QString, shown);
    QCOMPARE(KelvoOnboardingErrors::userFacingAuthError(error), shown);
  }

  void splitLayout_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("preferred");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("column");
    QTest::addColumn<double>("content");
    QTest::addColumn<QSizeF>("preview");
    QTest::addColumn<double>("gutter");
    // The parts fill the available width exactly: 483.84 + 70 + 454.16 = 1008, of which the column
    // takes 48 percent. The content keeps its preferred 430 because the column is wider than that.
    QTest::newRow("wide welcome") << QSizeF(1100, 700) << 430.0 << 300.0 << 483.84 << 430.0 << QSizeF(454.16, 620)
                                  << 70.0;
    // 959 is narrow: available 891, column min(445.5, max(409.86, 360)).
    QTest::newRow("narrow edge") << QSizeF(959, 700) << 410.0 << 300.0 << 409.86 << 409.86
                                 << QSizeF(374.22, 460) << 30.0;
    // Nothing goes below zero; the preview keeps its least height.
    QTest::newRow("tiny window") << QSizeF(40, 100) << 500.0 << 390.0 << 0.0 << 390.0 << QSizeF(0, 460) << 30.0;
  }
  // The content width in all three rows equals the preferred width, cut to the column, then raised
  // to the minimum. Narrow: min(410, 409.86) = 409.86, above 300. Tiny: min(500, 0) = 0, raised to
  // 390, so content can be wider than its column.
  void splitLayout() {
    QFETCH(QSizeF, size);
    QFETCH(double, preferred);
    QFETCH(double, minimum);
    QFETCH(double, column);
    QFETCH(double, content);
    QFETCH(QSizeF, preview);
    QFETCH(double, gutter);
    const auto l = KelvoOnboardingSplitLayout::make(size, preferred, minimum);
    // Widths come from multiplied fractions, hence an absolute tolerance. It also suits the rows
    // that expect 0, where the relative comparison QCOMPARE uses for doubles would accept no
    // deviation.
    QVERIFY2(qAbs(l.leftColumnWidth - column) < 0.01, qPrintable(QString::number(l.leftColumnWidth)));
    QVERIFY(qAbs(l.leftContentWidth - content) < 0.01);
    QVERIFY2(qAbs(l.previewSize.width() - preview.width()) < 0.01, qPrintable(QString::number(l.previewSize.width())));
    QCOMPARE(l.previewSize.height(), preview.height());
    QCOMPARE(l.gutter, gutter);
  }

  // The padding values fit a tenth of the width held between 16 and 40: 120 would give 12 and is
  // raised, 300 gives 30, 600 would give 60 and is cut.
  void cardPaddingAndCodeBoxes() {
    QCOMPARE(KelvoOnboardingMetrics::signInCardSidePadding(120), 16.0);
    QCOMPARE(KelvoOnboardingMetrics::signInCardSidePadding(300), 30.0);
    QCOMPARE(KelvoOnboardingMetrics::signInCardSidePadding(600), 40.0);
    QCOMPARE(KelvoOnboardingMetrics::codeBoxSpacing(200), 10.0);
    // Six boxes with five gaps of 10 fill a width of 200: (200 - 50) / 6 = 25.
    QCOMPARE(KelvoOnboardingMetrics::codeBoxWidth(200), 25.0);
    QCOMPARE(KelvoOnboardingMetrics::codeBoxWidth(400), 52.0);
    QCOMPARE(KelvoOnboardingMetrics::activeCodeBox(3, true, false), 3);
    // Boxes are numbered from 0, so a full code of six would point past the last one; the mark
    // stays on box 5. In the two checks below, -1 means that no box is marked.
    QCOMPARE(KelvoOnboardingMetrics::activeCodeBox(6, true, false), 5);
    QCOMPARE(KelvoOnboardingMetrics::activeCodeBox(3, true, true), -1);
    QCOMPARE(KelvoOnboardingMetrics::activeCodeBox(0, false, false), -1);
  }

  void theCodeIsReadOutDigitByDigit() {
    QCOMPARE(KelvoOnboardingLayout::spokenCode(QStringLiteral("123")), QStringLiteral("1 2 3"));
    // Without digits there would be nothing to read out, so a word stands in for the empty field.
    QCOMPARE(KelvoOnboardingLayout::spokenCode(QString()), QStringLiteral("Empty"));
  }

  // Visibility changes every 550 ms, counted from the reference instant, and even halves are
  // visible: 549 ms falls in half 0, 551 in half 1, 1101 in half 2. The checks stay a millisecond
  // off the borders and do not fix what happens exactly on them.
  void caretBlinksWithTheClock() {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    QVERIFY(KelvoOnboardingMetrics::isCaretVisible(reference));
    QVERIFY(KelvoOnboardingMetrics::isCaretVisible(reference.addMSecs(549)));
    QVERIFY(!KelvoOnboardingMetrics::isCaretVisible(reference.addMSecs(551)));
    QVERIFY(KelvoOnboardingMetrics::isCaretVisible(reference.addMSecs(1101)));
  }

  // Rows, unsupported browsers and places -> shown rows, shown unsupported, hidden.
  void browserListLayout_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("unsupported");
    QTest::addColumn<int>("places");
    QTest::addColumn<int>("shownRows");
    QTest::addColumn<int>("shownUnsupported");
    QTest::addColumn<int>("hidden");
    QTest::addColumn<QString>("moreTitle");
    QTest::newRow("empty") << 0 << 0 << 4 << 0 << 0 << 0 << "";
    QTest::newRow("all fit") << 2 << 2 << 4 << 2 << 2 << 0 << "";
    QTest::newRow("two and one") << 2 << 1 << 4 << 2 << 1 << 0 << "";
    // When not everything fits, the line announcing the rest takes up a place itself: 4 places
    // leave 3 for browsers, so 2 of 5 are hidden, not 1.
    QTest::newRow("five") << 5 << 0 << 4 << 3 << 0 << 2 << "2 more browsers";
    QTest::newRow("seven") << 4 << 3 << 4 << 3 << 0 << 4 << "4 more browsers";
    QTest::newRow("supported first") << 3 << 2 << 4 << 3 << 0 << 2 << "2 more browsers";
    // Supported rows are placed first and unsupported ones get what remains: of 3 usable places, 1
    // goes to the supported row and 2 to unsupported ones, leaving 2 hidden.
    QTest::newRow("unsupported fill the rest") << 1 << 4 << 4 << 1 << 2 << 2 << "2 more browsers";
    // The single place goes to the announcing line, so no browser is shown at all.
    QTest::newRow("one place") << 1 << 1 << 1 << 0 << 0 << 2 << "2 more browsers";
    QTest::newRow("no places") << 2 << 1 << 0 << 0 << 0 << 3 << "3 more browsers";
    // A negative number of places counts as none, so the number of hidden browsers cannot exceed
    // those that exist.
    QTest::newRow("negative places") << 2 << 0 << -3 << 0 << 0 << 2 << "2 more browsers";
  }
  void browserListLayout() {
    QFETCH(int, rows);
    QFETCH(int, unsupported);
    QFETCH(int, places);
    QFETCH(int, shownRows);
    QFETCH(int, shownUnsupported);
    QFETCH(int, hidden);
    QFETCH(QString, moreTitle);
    const auto layout = KelvoOnboardingBrowserListLayout::make(rows, unsupported, places);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the initialiser at its commas into further macro arguments.
    QCOMPARE(layout, (KelvoOnboardingBrowserListLayout{shownRows, shownUnsupported, hidden}));
    // With nothing hidden there is no announcing line, so the empty title in those rows is only a
    // filler and is not compared.
    if (hidden > 0) QCOMPARE(KelvoOnboardingBrowserListLayout::moreBrowsersTitle(hidden), moreTitle);
    // The singular is checked directly because no row hides exactly one browser: with at least one
    // place, an overflow hides two or more.
    QCOMPARE(KelvoOnboardingBrowserListLayout::moreBrowsersTitle(1), QStringLiteral("1 more browser"));
  }
};

// Runs on a QCoreApplication, so no display is needed. The moc include has to come after the
// class, as Q_OBJECT is used in a source file here and the generated code needs the full
// definition.
QTEST_GUILESS_MAIN(TestOnboardingRules)
#include "tst_onboardingrules.moc"
