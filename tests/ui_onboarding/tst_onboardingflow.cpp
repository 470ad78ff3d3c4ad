// The onboarding flow over an account service whose replies the test hands
// back by hand: the step graph and what each change clears, the submit rules
// and hints, one request at a time, superseded replies, the resend wait on the
// manual clock, and the two ends of the flow, each told once.
#include "platform/PlatformWording.h"
#include "platform/fake/ManualClock.h"
#include "ui/onboarding/KelvoOnboardingFlowView.h"
#include "FakeOnboardingAccount.h"

#include <QSignalSpy>
#include <QTest>
#include <variant>

namespace {
using S = KelvoOnboardingFlowStep;
using Mode = KelvoOnboardingPresentationMode;
using Setup = KelvoOnboardingAccountSetup;

// The system as the later steps see it; every call is written down in order.
struct FakeSystem {
  // Read through a lambda at each query, so a test can change it after the view is built and the
  // view sees the new value the next time it asks.
  bool trusted = false;
  // Holds the calls that act on the system. The getters leave no entry and printed lines go to
  // their own list, so a test can compare this list exactly without counting how often the view
  // merely looked.
  QStringList calls;
  // Empty until the view starts a grant flow, which is how a test tells that one began. The test
  // then calls it to play the part of the user granting access.
  std::function<void()> onGranted;
  BrowserPermissionSnapshotState snapshot;
  bool refreshFailed = false;
  // Keyed by bundle ID in the form browser() builds, such as "id.brave". A browser with no entry
  // reads as allow.
  QHash<QString, BrowserAccessRowState> states;
  // Three answers, not two: empty means the question was never answered, which differs from a
  // stored no.
  std::optional<bool> storedConsent;
  // The reply to setOpenAtLogin: empty means the change worked, other text is the reason it
  // failed.
  QString loginItemError;
  bool reduceMotion = false;
  QStringList printed;

  // The functions capture this, so the fake has to stay at the same address and outlive the view
  // that receives them. Flow keeps it as a member declared before the view for that reason; moving
  // a Flow would leave the functions pointing at the old object.
  KelvoOnboardingSystem make() {
    KelvoOnboardingSystem s;
    s.isAccessibilityTrusted = [this] { return trusted; };
    s.promptForAccessibilityTrust = [this] { calls << "prompt"; };
    // Keeps the callback instead of running it, so the time between asking for access and getting
    // it can be examined.
    s.startAccessibilityGrantFlow = [this](std::function<void()> granted) {
      calls << "grantFlow";
      onGranted = std::move(granted);
    };
    s.cancelAccessibilityGrantFlow = [this] { calls << "cancelGrantFlow"; };
    s.browserSnapshot = [this] { return snapshot; };
    s.browserRefreshFailed = [this] { return refreshFailed; };
    s.browserRowState = [this](const BrowserPermissionSnapshot& b) {
      return states.value(b.browser.bundleID, BrowserAccessRowState::allow);
    };
    s.refreshBrowsers = [this] { calls << "refreshBrowsers"; };
    s.cancelBrowserRefresh = [this] { calls << "cancelBrowserRefresh"; };
    s.requestAutomationAccess = [this](const AutomationBrowser& b) { calls << "request " + b.bundleID; };
    s.openExtensionsPage = [this](const AutomationBrowser& b) { calls << "extensionsPage " + b.bundleID; };
    s.storedAnalyticsConsent = [this] { return storedConsent; };
    // The bool is formatted as a number, so the entries read "consent 1" and "consent 0"; the
    // login item below follows the same pattern.
    s.setAnalyticsConsent = [this](bool on) { calls << QStringLiteral("consent %1").arg(on); };
    s.setOpenAtLogin = [this](bool on) {
      calls << QStringLiteral("loginItem %1").arg(on);
      return loginItemError;
    };
    s.printLine = [this](const QString& line) { printed << line; };
    s.playIntroMoment = [this] { calls << "play"; };
    s.stopIntroMoment = [this] { calls << "stop"; };
    s.reduceMotion = [this] { return reduceMotion; };
    return s;
  }
};

// Derives the bundle ID from the name, so browser("Chrome") has the ID "id.chrome". Tests rely on
// this form both as the key into states and in the expected "request id.chrome" entries.
BrowserPermissionSnapshot browser(const QString& name) {
  return {AutomationBrowser{name, "id." + name.toLower(), name, AutomationBrowser::Family::chromium},
          AutomationPermissionStatus::notDetermined()};
}

// One view with the fakes it talks to. A dot reaches the fakes and helpers, the arrow reaches the
// view: flow.account.last() is the newest request, flow->step() is where the view stands.
struct Flow {
  ManualClock clock;
  FakeAccount account;
  FakeSystem system;
  // Shared with the view, so a test can read the current generation or begin a new one from
  // outside, as the main window would.
  std::shared_ptr<KelvoAuthAttemptAuthority> authority = std::make_shared<KelvoAuthAttemptAuthority>();
  // Declared after the clock, the account and the system because members are destroyed in reverse
  // order: the view goes first, while everything it refers to still exists.
  std::unique_ptr<KelvoOnboardingFlowView> view;
  int completions = 0;
  int cancels = 0;

  explicit Flow(Mode mode = Mode::fullOnboarding, Setup setup = Setup::accountless,
                std::optional<KelvoSignInPrompt> prompt = std::nullopt) {
    make(mode, setup, std::move(prompt));
  }
  // Builds a fresh view over the same fakes, for tests that must set up the system before the view
  // is constructed. Recorded calls and the two counters carry over. The new view exists before the
  // assignment destroys the old one, so both are briefly alive on the same clock.
  void make(Mode mode = Mode::fullOnboarding, Setup setup = Setup::accountless,
            std::optional<KelvoSignInPrompt> prompt = std::nullopt) {
    view = std::make_unique<KelvoOnboardingFlowView>(
        KelvoOnboardingFlowView::Config{mode, setup, std::move(prompt), authority, QStringLiteral("Kelvo")},
        account.record(), system.make(), clock);
    view->onCompleteAuth = [this] { ++completions; };
    view->onCancel = [this] { ++cancels; };
  }
  KelvoOnboardingFlowView* operator->() { return view.get(); }

  // Full onboarding on the given later step (Accessibility trusted on the way).
  void toStep(S step) {
    // Needs the accountless setup with anonymous accounts allowed, since only then does this lead
    // straight to permissions. With e-mail sign-up it would stop on the e-mail step and the calls
    // below would start from the wrong place.
    view->letsGo();
    if (step == S::permissions) return;
    // Trust is lent for the passage through permissions and then put back, so the value the test
    // chose still holds on the later step.
    const bool trusted = system.trusted;
    system.trusted = true;
    view->completePermissions();
    system.trusted = trusted;
    if (step == S::preferences) return;
    view->completePreferences();
    // Happens only on the way to the intro. A test that stops at permissions or preferences still
    // has the earlier calls in the list and must clear them itself before comparing.
    system.calls.clear();
  }
  // Full onboarding, on the e-mail step of the sign-up route.
  void toSignUpEmail() {
    // Lands on the e-mail step only when the Flow was made with Setup::emailSignUp; the default
    // setup would go to permissions instead.
    view->letsGo();
  }
  // The sign-in code step, its code requested and sent.
  void toSignInCode(const QString& email = QStringLiteral("ann@example.com")) {
    // Serves both modes: full onboarding starts on welcome and has to take the sign-in route
    // first, while the sign-in over the main window already starts on the e-mail step.
    if (view->step() == S::welcome) view->signInFromWelcome();
    view->setEmail(email);
    view->primaryAuthAction();
    // The reply is what moves the view to the code step and starts the resend wait, so the clock
    // still reads the moment of entry when this returns. One request is on record afterwards.
    account.last().succeed();
  }
};
}  // namespace

// Each slot makes its own Flow, so no state passes from one test or data row to the next. Enum
// values travel through the data tables as int and are cast back in the test. Steps are driven by
// hand: an action, then a reply or a move of the clock, then the checks.
class TestOnboardingFlow : public QObject {
  Q_OBJECT

 private slots:
  void startsByMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("withPrompt");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("codeRoute");
    QTest::addColumn<QString>("email");
    QTest::newRow("full onboarding") << int(Mode::fullOnboarding) << false << int(S::welcome) << false << "";
    // A prompt only counts for the sign-in over the main window.
    QTest::newRow("full onboarding ignores a prompt") << int(Mode::fullOnboarding) << true << int(S::welcome)
                                                      << false << "";
    QTest::newRow("sign-in") << int(Mode::authOnly) << false << int(S::email) << true << "";
    QTest::newRow("sign-in with a prompt") << int(Mode::authOnly) << true << int(S::email) << true
                                           << "Ann@Example.com";
  }
  void startsByMode() {
    QFETCH(int, mode);
    QFETCH(bool, withPrompt);
    QFETCH(int, step);
    QFETCH(bool, codeRoute);
    QFETCH(QString, email);
    std::optional<KelvoSignInPrompt> prompt;
    if (withPrompt) prompt = KelvoSignInPrompt{QStringLiteral("Ann@Example.com")};
    Flow flow(Mode(mode), Setup::accountless, prompt);
    QCOMPARE(int(flow->step()), step);
    QCOMPARE(flow->authRoute() == KelvoOnboardingAuthRoute::emailCode, codeRoute);
    QCOMPARE(flow->email(), email);
    // The prompt is kept only when both hold: one was given and the mode is authOnly. This is
    // checked apart from the e-mail, so a full onboarding that stored the prompt without showing
    // its address would still fail.
    QCOMPARE(flow->signInPrompt().has_value(), withPrompt && Mode(mode) == Mode::authOnly);
    // The sign-in's field takes the focus on the next turn after it appears.
    flow->appeared();
    QVERIFY(!flow->focusedField());
    // Runs what was queued for the next turn without moving the time on. Checking the focus before
    // and after this line proves that it is set later and not inside appeared().
    flow.clock.runPending();
    QCOMPARE(flow->focusedField().has_value(), Mode(mode) == Mode::authOnly);
  }

  void letsGoFixesTheAccountSetup_data() {
    QTest::addColumn<int>("preferred");
    QTest::addColumn<bool>("anonymousDisabled");
    QTest::addColumn<int>("next");
    QTest::addColumn<double>("progress");
    // Progress is the step's position over the length of the route, with welcome as the first
    // step. The accountless route has three counted steps, so permissions is 2/3; the sign-up
    // route has six, so the e-mail step is 2/6.
    QTest::newRow("accountless") << int(Setup::accountless) << false << int(S::permissions) << 2.0 / 3;
    QTest::newRow("e-mail sign-up") << int(Setup::emailSignUp) << false << int(S::email) << 2.0 / 6;
    // The preference here is accountless, yet the expected step and fraction are those of the
    // e-mail sign-up: the service's refusal outranks the configured setup.
    QTest::newRow("backend refuses anonymous accounts") << int(Setup::accountless) << true << int(S::email)
                                                        << 2.0 / 6;
  }
  void letsGoFixesTheAccountSetup() {
    QFETCH(int, preferred);
    QFETCH(bool, anonymousDisabled);
    QFETCH(int, next);
    QFETCH(double, progress);
    Flow flow(Mode::fullOnboarding, Setup(preferred));
    flow.account.anonymousDisabled = anonymousDisabled;
    flow->letsGo();
    QCOMPARE(int(flow->step()), next);
    // The fallback of -1 lies outside the range of a fraction, so a missing progress fails the
    // comparison instead of passing for a real value.
    QCOMPARE(flow->progress().value_or(-1), progress);
    // Once chosen, the backend changing its mind changes nothing.
    flow.account.anonymousDisabled = !anonymousDisabled;
    QCOMPARE(flow->progress().value_or(-1), progress);
  }

  void welcomeProgressFollowsTheServiceUntilLetsGo() {
    Flow flow;
    QSignalSpy changed(flow.view.get(), &KelvoOnboardingFlowView::stateChanged);
    QCOMPARE(flow->progress().value_or(-1), 1.0 / 3);
    flow.account.anonymousDisabled = true;
    // Changing the fake's flag tells the view nothing, so it has to be asked to look again. On
    // welcome the answer may still switch the route: the same first step goes from 1/3 to 1/6,
    // with one change signal for the redraw.
    flow->refreshAccountSetup();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(flow->progress().value_or(-1), 1.0 / 6);
    QCOMPARE(flow->accountSetup(), Setup::emailSignUp);
  }

  void stepChangesClearWhatBelongsToThem() {
    Flow flow(Mode::fullOnboarding, Setup::emailSignUp);
    flow.toSignUpEmail();
    flow->setEmail(QStringLiteral("ann@example.com"));
    flow->primaryAuthAction();
    QCOMPARE(flow->step(), S::password);
    QVERIFY(flow.account.calls.empty());  // the sign-up route asks for the password first
    // Set after the step is entered, because entering the password step clears the field.
    flow->setPassword(QStringLiteral("correct horse"));
    flow->setAcceptedTerms(true);
    flow->setPasswordVisible(true);
    // Another address: the secrets and the terms box go, the e-mail stays.
    flow->goToEmail();
    QCOMPARE(flow->step(), S::email);
    QCOMPARE(flow->password(), QString());
    QVERIFY(!flow->acceptedTerms());
    QVERIFY(!flow->isPasswordVisible());
    QCOMPARE(flow->email(), QStringLiteral("ann@example.com"));
    // Going on again starts the password step afresh.
    flow->setPassword(QStringLiteral("leftover"));
    flow->primaryAuthAction();
    QCOMPARE(flow->password(), QString());
  }

  void backFromTheSignInEmailStep() {
    Flow flow;
    flow->signInFromWelcome();
    QCOMPARE(flow->step(), S::email);
    QVERIFY(flow->authRoute() == KelvoOnboardingAuthRoute::emailCode);
    flow->setEmail(QStringLiteral("ann@example.com"));
    flow->primaryAuthAction();
    // Called while the code request is still waiting for its reply. Going back has to drop the
    // request as well as the step, and return to the createAccount route, or the next pass from
    // welcome would still be on the code route.
    flow->backToWelcome();
    QCOMPARE(flow->step(), S::welcome);
    QVERIFY(flow->authRoute() == KelvoOnboardingAuthRoute::createAccount);
    QVERIFY(!flow->isAuthRequestInFlight());
    // The code request answered after going back moves nothing.
    flow.account.last().succeed();
    QCOMPARE(flow->step(), S::welcome);
  }

  void goToLoginPasswordFromResetPassword() {
    Flow flow(Mode::authOnly);
    flow->setEmail(QStringLiteral("ann@example.com"));
    // Moves without checking the address, unlike goToLoginPasswordIfReady.
    flow->goToLoginPassword();
    flow->setLoginPassword(QStringLiteral("x"));
    flow->startPasswordReset();
    flow.account.last().succeed();
    QCOMPARE(flow->step(), S::resetOTP);
    flow->setOtpCode(QStringLiteral("123456"));
    flow->primaryAuthAction();
    flow.account.last().succeed();
    QCOMPARE(flow->step(), S::resetPassword);
    flow->setResetPassword(QStringLiteral("new password"));
    flow->setResetPasswordVisible(true);
    // Leaves from the last step of the reset. The new password and its visibility belong to that
    // step and must go, while the address is still needed to log in and stays.
    flow->goToLoginPassword();
    QCOMPARE(flow->step(), S::loginPassword);
    QCOMPARE(flow->resetPassword(), QString());
    QVERIFY(!flow->isResetPasswordVisible());
    QCOMPARE(flow->email(), QStringLiteral("ann@example.com"));
  }

  void goToLoginPasswordIfReadyNeedsAValidEmail() {
    Flow flow(Mode::authOnly);
    flow->setEmail(QStringLiteral("ann@example"));
    flow->goToLoginPasswordIfReady();
    QCOMPARE(flow->step(), S::email);
    // The spaces are ignored in judging the address, so a pasted address with blanks around it
    // passes. The same call with "ann@example" above leaves the step where it was.
    flow->setEmail(QStringLiteral("  ann@example.com "));
    flow->goToLoginPasswordIfReady();
    QCOMPARE(flow->step(), S::loginPassword);
  }

  void submitRulesAndHints_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("terms");
    QTest::addColumn<bool>("canSubmit");
    QTest::addColumn<QString>("hint");
    // Empty input cannot be submitted but gets no hint, and white space alone counts as empty. A
    // hint appears only once there is something to correct.
    QTest::newRow("email: empty") << int(S::email) << "" << false << false << "";
    QTest::newRow("email: only white space") << int(S::email) << "   " << false << false << "";
    QTest::newRow("email: domain without a dot") << int(S::email) << "ann@example" << false << false
                                                 << "Enter a valid email.";
    QTest::newRow("email: valid with spaces") << int(S::email) << " ann@example.com " << false << true << "";
    QTest::newRow("password: empty") << int(S::password) << "" << false << false << "";
    // The terms are accepted in the short rows so that the length is the only thing left to
    // complain about.
    QTest::newRow("password: three") << int(S::password) << "abc" << true << false << "Use at least 8 characters.";
    QTest::newRow("password: seven") << int(S::password) << "abcdefg" << true << false
                                     << "Use at least 8 characters.";
    // Eight characters meet the length rule, so the hint moves on to the terms.
    QTest::newRow("password: eight, terms open") << int(S::password) << "abcdefgh" << false << false
                                                 << "Accept the terms to continue.";
    QTest::newRow("password: eight, terms accepted") << int(S::password) << "abcdefgh" << true << true << "";
    // Eight characters as the user sees them, not eight code units.
    QTest::newRow("password: seven flags") << int(S::password) << QString::fromUtf8("🇫🇷🇩🇪🇮🇹🇪🇸🇵🇹🇳🇱🇧🇪") << true
                                           << false << "Use at least 8 characters.";
    QTest::newRow("code: five") << int(S::signInCode) << "12345" << false << false << "Enter all 6 digits.";
    QTest::newRow("code: six") << int(S::signInCode) << "123456" << false << true << "";
    QTest::newRow("code: none") << int(S::otp) << "" << false << false << "";
    QTest::newRow("new password: short") << int(S::resetPassword) << "abc" << false << false
                                         << "Use at least 8 characters.";
    QTest::newRow("new password: long enough") << int(S::resetPassword) << "abcdefgh" << false << true << "";
    // One character is enough here. The length rule applies to passwords being chosen, and whether
    // an existing one is right is for the account service to say.
    QTest::newRow("log-in password: any") << int(S::loginPassword) << "a" << false << true << "";
    QTest::newRow("log-in password: empty") << int(S::loginPassword) << "" << false << false << "";
  }
  void submitRulesAndHints() {
    QFETCH(int, step);
    QFETCH(QString, input);
    QFETCH(bool, terms);
    QFETCH(bool, canSubmit);
    QFETCH(QString, hint);
    Flow flow(Mode::fullOnboarding, Setup::emailSignUp);
    flow.toSignUpEmail();
    flow->setEmail(QStringLiteral("ann@example.com"));
    // The password step is reached by its normal action, which sends nothing on the sign-up route.
    // The code and new password steps are entered directly with goTo, so no request is in flight
    // to block submitting. Each input is set after its step is entered, since entering a step
    // clears its fields.
    switch (S(step)) {
      case S::email: flow->setEmail(input); break;
      case S::password:
        flow->primaryAuthAction();
        flow->setPassword(input);
        flow->setAcceptedTerms(terms);
        break;
      case S::loginPassword:
        flow->goToLoginPassword();
        flow->setLoginPassword(input);
        break;
      case S::resetPassword:
        flow->goTo(S::resetPassword);
        flow->setResetPassword(input);
        break;
      default:
        flow->goTo(S(step));
        flow->setOtpCode(input);
        break;
    }
    QCOMPARE(int(flow->step()), step);
    QCOMPARE(flow->canSubmitCurrentAuthStep(), canSubmit);
    QCOMPARE(flow->authValidationHint().value_or(QString()), hint);
    // Nothing is sent while the step cannot be submitted.
    const size_t before = flow.account.calls.size();
    flow->primaryAuthAction();
    if (!canSubmit) {
      QCOMPARE(flow.account.calls.size(), before);
      QCOMPARE(int(flow->step()), step);
    }
  }

  void theCodeFieldKeepsSixDigits() {
    Flow flow(Mode::authOnly);
    flow.toSignInCode();
    // Non-digits are dropped first and the rest is cut to six: "12 34-5678" becomes 12345678, then
    // 123456. Cutting first would leave "12 34-" and only four digits.
    flow->setOtpCode(QStringLiteral("12 34-5678"));
    QCOMPARE(flow->otpCode(), QStringLiteral("123456"));
    // Arabic-Indic digits one to six. They are accepted and turned into ASCII, so the field, the
    // submit rule and the code sent to the service all see the same "123456".
    flow->setOtpCode(QString::fromUtf8("١٢٣٤٥٦"));
    QCOMPARE(flow->otpCode(), QStringLiteral("123456"));
    QVERIFY(flow->canSubmitCurrentAuthStep());
    flow->primaryAuthAction();
    QCOMPARE(flow.account.last().secret, QStringLiteral("123456"));
  }

  void theEmailIsSentNormalised() {
    Flow flow(Mode::authOnly);
    // The blanks and the line break are trimmed and the letters lowered before sending. The part
    // before the @ is lowered as well as the domain.
    flow->setEmail(QStringLiteral("  Ann@Example.COM \n"));
    flow->primaryAuthAction();
    QCOMPARE(flow.account.last().name, QStringLiteral("requestEmailOTP"));
    QCOMPARE(flow.account.last().email, QStringLiteral("ann@example.com"));
    // On the code route the field itself shows what was sent.
    QCOMPARE(flow->email(), QStringLiteral("ann@example.com"));
    // Only the reply moves the step; up to here the view stays on the e-mail step with the request
    // in flight.
    flow.account.last().succeed();
    QCOMPARE(flow->step(), S::signInCode);
    QCOMPARE(flow->otpCode(), QString());
  }

  void aDoubleTapSendsOneRequest() {
    Flow flow(Mode::authOnly);
    flow->setEmail(QStringLiteral("ann@example.com"));
    flow->primaryAuthAction();
    // Nothing has answered the first request yet, so this press finds it in flight and must send
    // no second one. The address is still valid, which means the refusal comes from the request
    // and not from the submit rule.
    flow->primaryAuthAction();
    QCOMPARE(flow.account.calls.size(), size_t(1));
    QVERIFY(flow->isAuthRequestInFlight());
    QVERIFY(!flow->canSubmitCurrentAuthStep());
    QCOMPARE(flow->signInCardActionTitle(), QStringLiteral("Working…"));
    flow.account.last().succeed();
    QVERIFY(!flow->isAuthRequestInFlight());
    QCOMPARE(flow->step(), S::signInCode);
  }

  // Each way a request is superseded: its reply, good or bad, moves nothing,
  // stores nothing and shows nothing.
  void aSupersededReplyMovesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("succeeds");
    // Four ways with two replies each give eight rows. The first three change the step or the
    // attempt while the view is in use; the last one is the view going away.
    for (const char* how : {"goToEmail", "goToLoginPassword", "shell", "disappeared"}) {
      QTest::addRow("%s, then success", how) << QString::fromLatin1(how) << true;
      QTest::addRow("%s, then failure", how) << QString::fromLatin1(how) << false;
    }
  }
  void aSupersededReplyMovesNothing() {
    QFETCH(QString, how);
    QFETCH(bool, succeeds);
    Flow flow(Mode::authOnly);
    flow.toSignInCode();
    flow->setOtpCode(QStringLiteral("123456"));
    flow->primaryAuthAction();
    auto& verify = flow.account.last();
    QCOMPARE(verify.name, QStringLiteral("verifyEmailOTP"));
    // The request carries the generation that was current when it was sent. While the two match,
    // its reply counts; once the authority begins a new generation, the reply belongs to an
    // attempt that is over.
    QCOMPARE(verify.attempt->generation, flow.authority->generation);
    // Only the two navigation cases change the step. A new generation or a disappearing view
    // leaves it on the sign-in code, and the late reply must not move it from there either.
    const S before = how == u"goToEmail" ? S::email : how == u"goToLoginPassword" ? S::loginPassword : S::signInCode;
    if (how == u"goToEmail") flow->goToEmail();
    else if (how == u"goToLoginPassword") flow->goToLoginPassword();
    else if (how == u"shell") flow.authority->begin();  // the main window replaced the sign-in
    else flow->disappeared();
    QCOMPARE(flow->step(), before);
    // In the shell case the authority alone is changed and no method of the view is called, so
    // this test expects neither a cancelled request nor a cleared in-flight state there. The reply
    // still has to be ignored, which the checks below cover for every row.
    if (how != u"shell") {
      QVERIFY(!flow->isAuthRequestInFlight());
      QVERIFY(verify.isCancelled());
    }
    if (succeeds) verify.succeed();
    else verify.fail(KelvoSupabaseError::of(KelvoSupabaseError::Case::invalidResponse));
    QCOMPARE(flow->step(), before);
    QCOMPARE(flow.completions, 0);
    QVERIFY(!flow->authErrorMessage());
  }

  void aNewerRequestOwnsTheInFlightState() {
    Flow flow(Mode::authOnly);
    flow->setEmail(QStringLiteral("ann@example.com"));
    flow->goToLoginPassword();
    flow->setLoginPassword(QStringLiteral("secret"));
    flow->primaryAuthAction();
    // A copy, because last() will name the second request once that is sent and the test still has
    // to answer this one.
    auto first = flow.account.last();
    flow->goToLoginPassword();  // supersedes, clears the field
    flow->setLoginPassword(QStringLiteral("secret2"));
    flow->primaryAuthAction();
    auto& second = flow.account.last();
    // The late failure is the dangerous order: taken as current, it would show a wrong-password
    // message and clear the in-flight state, letting the user submit again while the second
    // request is still running.
    first.fail(KelvoSupabaseError::of(KelvoSupabaseError::Case::invalidCredentials));
    QVERIFY(flow->isAuthRequestInFlight());  // still the second one's
    QVERIFY(!flow->authErrorMessage());
    second.succeed();
    QCOMPARE(flow.completions, 1);
  }

  void failuresAreToldAndTheCardFieldRefocuses() {
    Flow flow(Mode::authOnly);
    flow->setEmail(QStringLiteral("ann@example.com"));
    flow->primaryAuthAction();
    // Lets any focus change queued so far happen now. After the field is then reported as having
    // lost focus, the focus seen at the end can only come from the failure.
    flow.clock.runPending();
    flow->controlFocusChanged(int(KelvoOnboardingAuthField::email), false);
    QVERIFY(!flow->focusedField());
    // The transport text names a host. The message shown must be the general sentence about the
    // connection, with none of that text in it.
    flow.account.last().fail(AccountError::transport(3, QStringLiteral("Host not found: kelvo.internal")));
    QCOMPARE(flow->authErrorMessage().value_or(QString()),
             QStringLiteral("Could not connect. Check your internet connection and try again."));
    QCOMPARE(flow->authMessage()->isError, true);
    QCOMPARE(flow->step(), S::email);
    QVERIFY(!flow->isAuthRequestInFlight());
    // The refocus also waits for the next turn, as on the first appearance.
    flow.clock.runPending();
    QCOMPARE(flow->focusedField(), std::optional(KelvoOnboardingAuthField::email));
    // The next step change clears the message.
    flow->goToLoginPassword();
    QVERIFY(!flow->authMessage());
  }

  void passwordLogIn_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<int>("stepAfter");
    QTest::addColumn<int>("completions");
    QTest::addColumn<QString>("message");
    // An accepted log-in means different things by mode. In onboarding it is one step on the way,
    // so the flow moves to permissions and completions stays 0; in the sign-in it is the end, so
    // completions is 1 and the step does not move.
    QTest::newRow("onboarding, accepted") << int(Mode::fullOnboarding) << false << int(S::permissions) << 0 << "";
    QTest::newRow("sign-in, accepted") << int(Mode::authOnly) << false << int(S::loginPassword) << 1 << "";
    QTest::newRow("wrong password") << int(Mode::authOnly) << true << int(S::loginPassword) << 0
                                    << "Incorrect password. Try again or reset it.";
  }
  void passwordLogIn() {
    QFETCH(int, mode);
    QFETCH(bool, wrongPassword);
    QFETCH(int, stepAfter);
    QFETCH(int, completions);
    QFETCH(QString, message);
    // The braces matter: with parentheses this line would declare a function taking a Mode
    // parameter named mode, not make a Flow.
    Flow flow{Mode(mode)};
    if (flow->step() == S::welcome) flow->signInFromWelcome();
    flow->setEmail(QStringLiteral("Ann@example.com"));
    flow->goToLoginPassword();
    flow->setLoginPassword(QStringLiteral("pw"));
    flow->primaryAuthAction();
    QCOMPARE(flow.account.last().email, QStringLiteral("ann@example.com"));
    if (wrongPassword) flow.account.last().fail(KelvoSupabaseError::of(KelvoSupabaseError::Case::invalidCredentials));
    else flow.account.last().succeed();
    QCOMPARE(int(flow->step()), stepAfter);
    QCOMPARE(flow.completions, completions);
    QCOMPARE(flow->authErrorMessage().value_or(QString()), message);
  }

  void signUpResults_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("stepAfter");
    QTest::addColumn<QString>("message");
    QTest::newRow("signed in") << int(KelvoSignUpResult::signedIn) << int(S::permissions) << "";
    QTest::newRow("code sent") << int(KelvoSignUpResult::confirmationCodeSent) << int(S::otp) << "";
    // This reply is a success of the request but ends in an error message on another step. Since a
    // step change clears the message, the view has to move first and set the text afterwards, or
    // the user would land on the log-in with no explanation.
    QTest::newRow("already registered") << int(KelvoSignUpResult::alreadyRegistered) << int(S::loginPassword)
                                        << "This email already has an account. Log in instead.";
  }
  void signUpResults() {
    QFETCH(int, result);
    QFETCH(int, stepAfter);
    QFETCH(QString, message);
    Flow flow(Mode::fullOnboarding, Setup::emailSignUp);
    flow.toSignUpEmail();
    flow->setEmail(QStringLiteral("ann@example.com"));
    flow->primaryAuthAction();
    flow->setPassword(QStringLiteral("abcdefgh"));
    flow->setAcceptedTerms(true);
    // The second press of the action. The first one, on the e-mail step, moved on without a
    // request, so the sign-up is the first thing the service hears of.
    flow->primaryAuthAction();
    QCOMPARE(flow.account.last().name, QStringLiteral("signUp"));
    flow.account.last().signUp(KelvoSignUpResult(result));
    QCOMPARE(int(flow->step()), stepAfter);
    QCOMPARE(flow->authErrorMessage().value_or(QString()), message);
    QVERIFY(!flow->isAuthRequestInFlight());
  }

  void passwordResetLeadsToANewPassword() {
    Flow flow(Mode::authOnly);
    flow->setEmail(QStringLiteral("ann@example.com"));
    flow->goToLoginPassword();
    // Takes the address from the e-mail step, so nothing more is asked for. The password field is
    // still empty here, which shows that a reset does not need it.
    flow->startPasswordReset();
    QCOMPARE(flow.account.last().name, QStringLiteral("requestPasswordResetOTP"));
    flow.account.last().succeed();
    QCOMPARE(flow->step(), S::resetOTP);
    flow->setOtpCode(QStringLiteral("654321"));
    flow->primaryAuthAction();
    QCOMPARE(flow.account.last().name, QStringLiteral("verifyPasswordResetOTP"));
    flow.account.last().succeed();
    QCOMPARE(flow->step(), S::resetPassword);
    flow->setResetPassword(QStringLiteral("long enough"));
    flow->primaryAuthAction();
    QCOMPARE(flow.account.last().name, QStringLiteral("updatePassword"));
    // Saving the new password ends the sign-in directly, with no further log-in step.
    flow.account.last().succeed();
    QCOMPARE(flow.completions, 1);
  }

  void theResendWaitCountsDownOnTheClock() {
    Flow flow(Mode::authOnly);
    flow.toSignInCode();
    QCOMPARE(flow->resendAffordance(), (KelvoOTPResendAffordance{false, QStringLiteral("Resend code in 1:00")}));
    QSignalSpy ticks(flow.view.get(), &KelvoOnboardingFlowView::resendChanged);
    // The wait is 60 seconds, so one second is left and the title reads 0:01. At least 59 redraws
    // must have come by then, or the shown countdown would have skipped a second.
    flow.clock.advance(59);
    QVERIFY(ticks.count() >= 59);  // redrawn once a second
    QCOMPARE(flow->resendAffordance().title, QStringLiteral("Resend code in 0:01"));
    flow->resendAuthCode();  // too early: nothing
    // The one call on record is the code request made by toSignInCode().
    QCOMPARE(flow.account.calls.size(), size_t(1));
    flow.clock.advance(1);
    QCOMPARE(flow->resendAffordance(), (KelvoOTPResendAffordance{true, QStringLiteral("Resend code")}));
    flow->setOtpCode(QStringLiteral("12"));
    flow->resendAuthCode();
    QCOMPARE(flow.account.last().name, QStringLiteral("requestEmailOTP"));
    // Checked before the reply: the press itself clears the old digits and starts the new wait, so
    // a second press cannot send another request while the first is pending.
    QCOMPARE(flow->otpCode(), QString());
    QCOMPARE(flow->resendAffordance().enabled, false);
    flow.account.last().succeed();
    QCOMPARE(flow->authMessage()->text, QStringLiteral("A new code was sent. Check your inbox and spam."));
    QCOMPARE(flow->authMessage()->isError, false);
    // Still the full minute, because the clock has not moved since the press.
    QCOMPARE(flow->resendAffordance().title, QStringLiteral("Resend code in 1:00"));
    // A new entry of a code step arms a new wait too.
    flow.clock.advance(30);
    // Half the wait is gone and the title would read 0:30. Entering the step again, even from
    // itself, puts it back to 1:00.
    flow->goTo(S::signInCode);
    QCOMPARE(flow->resendAffordance().title, QStringLiteral("Resend code in 1:00"));
  }

  void resendUsesTheStepsOwnRequest_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("request");
    QTest::newRow("sign-up confirmation") << int(S::otp) << "resendSignUpConfirmation";
    QTest::newRow("sign-in code") << int(S::signInCode) << "requestEmailOTP";
    QTest::newRow("password reset") << int(S::resetOTP) << "requestPasswordResetOTP";
  }
  void resendUsesTheStepsOwnRequest() {
    QFETCH(int, step);
    QFETCH(QString, request);
    Flow flow(Mode::authOnly);
    flow->setEmail(QStringLiteral("Ann@example.com "));
    flow->goTo(S(step));
    // Entering the step starts the wait, so the full 60 seconds have to pass before a resend is
    // allowed.
    flow.clock.advance(60);
    flow->resendAuthCode();
    // The list holds this request and no other, which also shows that goTo() sends nothing by
    // itself.
    QCOMPARE(flow.account.names(), QStringList{request});
    QCOMPARE(flow.account.last().email, QStringLiteral("ann@example.com"));
    // A failed resend shows why and keeps the wait.
    flow.account.last().fail(AccountError::transport(1, QStringLiteral("Connection refused")));
    QCOMPARE(flow->authMessage()->text,
             QStringLiteral("Could not connect. Check your internet connection and try again."));
    // The wait began at the press and a failure does not cut it short, so the user cannot resend
    // at once after an error.
    QCOMPARE(flow->resendAffordance().enabled, false);
  }

  void theFlowEndsOnce() {
    Flow flow;
    flow.toStep(S::intro);
    QCOMPARE(flow->step(), S::intro);
    // The intro is not counted among the steps, so it has no progress at all rather than a full
    // bar.
    QCOMPARE(flow->progress(), std::nullopt);
    // On the intro the primary action finishes the flow. The direct call after it finds the flow
    // already finished and must not report a second completion.
    flow->primaryAuthAction();
    flow->finishOnboardingSequence();
    QCOMPARE(flow.completions, 1);
    QVERIFY(flow->hasFinishedOnboarding());
  }

  // Without control over other apps' windows the step says what this session
  // cannot do, and Return still goes on.
  void permissionsGoOnWithoutAccessibility() {
    Flow flow;
    // The fake starts out untrusted, so the step opens with its warning shown.
    flow->letsGo();
    QCOMPARE(flow->appControlUnavailableMessage(), KelvoOnboardingFlowView::kAppControlUnavailableMessage);
    flow->primaryAuthAction();
    QCOMPARE(flow->step(), S::preferences);
  }

  void dismissalIsTheSignInsAndOnce() {
    Flow full;
    // Full onboarding cannot be dismissed: the call reports no cancel and leaves the step alone.
    full->dismiss();
    QCOMPARE(full.cancels, 0);
    QCOMPARE(full->step(), S::welcome);

    Flow signIn(Mode::authOnly);
    signIn->setEmail(QStringLiteral("ann@example.com"));
    signIn->primaryAuthAction();
    const QUuid before = signIn.authority->generation;
    // Escape and the close control, even while a request runs: one dismissal.
    signIn->dismiss();
    signIn->dismiss();
    QCOMPARE(signIn.cancels, 1);
    // Dismissing begins a new generation, so the request still running belongs to a past attempt
    // and its later success cannot bring up the code step.
    QVERIFY(signIn.authority->generation != before);
    QVERIFY(!signIn->isAuthRequestInFlight());
    signIn.account.last().succeed();
    QCOMPARE(signIn->step(), S::email);
  }

  void focusFollowsTheSteps() {
    Flow flow(Mode::authOnly);
    flow->setEmail(QStringLiteral("ann@example.com"));
    flow->goToLoginPassword();
    flow.clock.runPending();
    QCOMPARE(flow->focusedField(), std::optional(KelvoOnboardingAuthField::password));
    // The e-mail box's late end of editing does not undo the move.
    flow->controlFocusChanged(int(KelvoOnboardingAuthField::email), false);
    QCOMPARE(flow->focusedField(), std::optional(KelvoOnboardingAuthField::password));
    flow->controlFocusChanged(int(KelvoOnboardingAuthField::password), false);
    QVERIFY(!flow->focusedField());
  }

  void titlesByStep_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("codeRoute");
    QTest::addColumn<QString>("authTitle");
    QTest::addColumn<QString>("cardTitle");
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("action");
    // The test types the address with a space on each side, so this line also proves that the text
    // shown to the user is trimmed.
    const QString codeLine = QStringLiteral("Enter the 6-digit code sent to ann@example.com.");
    QTest::newRow("email, sign-up") << int(S::email) << false << "What's your email?" << "Sign in to Kelvo"
                                    << "Enter your email. We'll send you a code." << "Next";
    // The e-mail step is the one listed for both routes. The route changes its title and action,
    // while the card's title and instruction stay the same.
    QTest::newRow("email, code") << int(S::email) << true << "Sign in with your email" << "Sign in to Kelvo"
                                 << "Enter your email. We'll send you a code." << "Send code";
    QTest::newRow("log in") << int(S::loginPassword) << true << "Log in to Kelvo" << "Enter your password"
                            << "ann@example.com" << "Log in";
    QTest::newRow("password") << int(S::password) << false << "Create your password" << "Sign in to Kelvo" << ""
                              << "Sign up";
    QTest::newRow("otp") << int(S::otp) << false << "Confirm your account" << "Check your email" << codeLine
                         << "Confirm";
    QTest::newRow("sign-in code") << int(S::signInCode) << true << "Check your email" << "Check your email"
                                  << codeLine << "Sign in";
    QTest::newRow("reset code") << int(S::resetOTP) << true << "Reset your password" << "Reset your password"
                                << codeLine << "Confirm";
    QTest::newRow("new password") << int(S::resetPassword) << true << "Create a new password"
                                  << "Choose a new password" << "Use at least 8 characters." << "Save password";
    // Permissions has no title of its own among the account steps, so the first is empty and the
    // card falls back to its general title.
    QTest::newRow("permissions") << int(S::permissions) << false << "" << "Sign in to Kelvo" << "" << "Next";
  }
  void titlesByStep() {
    QFETCH(int, step);
    QFETCH(bool, codeRoute);
    QFETCH(QString, authTitle);
    QFETCH(QString, cardTitle);
    QFETCH(QString, instruction);
    QFETCH(QString, action);
    Flow flow;
    if (codeRoute) flow->signInFromWelcome();
    flow->setEmail(QStringLiteral(" ann@example.com "));
    flow->goTo(S(step));
    QCOMPARE(flow->authTitle(), authTitle);
    QCOMPARE(flow->signInCardTitle(), cardTitle);
    QCOMPARE(flow->signInCardInstruction(), instruction);
    QCOMPARE(flow->primaryAuthTitle(), action);
  }

  // ---- permissions

  // Continue asks for the trust again at the press, for the step's sentence,
  // and goes on either way: nothing here can grant it.
  void continueAsksForTheTrustAndGoesOn_data() {
    QTest::addColumn<bool>("shownGranted");
    QTest::addColumn<bool>("trustedAtPress");
    QTest::newRow("trusted") << false << true;
    QTest::newRow("revoked since shown") << true << false;
    QTest::newRow("never trusted") << false << false;
  }
  void continueAsksForTheTrustAndGoesOn() {
    QFETCH(bool, shownGranted);
    QFETCH(bool, trustedAtPress);
    Flow flow;
    flow.system.trusted = shownGranted;
    flow->letsGo();
    QCOMPARE(flow->accessibilityGranted(), shownGranted);
    // The message is empty exactly when the trust is granted, so the warning and the granted state
    // cannot both be shown.
    QCOMPARE(flow->appControlUnavailableMessage().isEmpty(), shownGranted);
    // Changed without telling the view, so a press that relied on the value read when the step
    // opened would report the wrong state afterwards. The second row covers trust withdrawn in
    // that gap.
    flow.system.trusted = trustedAtPress;
    flow.system.calls.clear();
    flow->completePermissions();
    QCOMPARE(flow->step(), S::preferences);
    QCOMPARE(flow->accessibilityGranted(), trustedAtPress);
    QVERIFY(!flow.system.calls.contains("grantFlow"));
  }

  void aGrantEnablesContinueWithoutMovingOn() {
    Flow flow;
    flow->letsGo();
    flow->beginAccessibilityPermissionFlow();
    QVERIFY(flow.system.onGranted);
    QVERIFY(!flow->accessibilityGranted());
    QSignalSpy changed(flow.view.get(), &KelvoOnboardingFlowView::stateChanged);
    // The fake's trusted flag is still false at this point. The view takes the callback itself as
    // the grant and does not need to query the system again to enable Continue.
    flow.system.onGranted();
    QVERIFY(flow->accessibilityGranted());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(flow->step(), S::permissions);
    // Already trusted: the card's press starts no grant flow.
    flow.system.calls.clear();
    flow.system.trusted = true;
    flow->beginAccessibilityPermissionFlow();
    // The exact list rules out a prompt as well as a grant flow: with trust already there, the
    // press only brings the browser list up to date.
    QCOMPARE(flow.system.calls, QStringList{"refreshBrowsers"});
    // Leaving the window ends the grant flow and the browser refresh.
    flow->disappeared();
    QVERIFY(flow.system.calls.contains("cancelGrantFlow"));
    QVERIFY(flow.system.calls.contains("cancelBrowserRefresh"));
  }

  void theStepAsksAgainOnlyWhileShown() {
    Flow flow;
    // On welcome, coming back to the front must not touch the system. The same event on
    // permissions reads the trust again and refreshes the browsers, since the user may have just
    // returned from the system's settings.
    flow->applicationBecameActive();
    QVERIFY(flow.system.calls.isEmpty());
    flow->letsGo();
    QCOMPARE(flow.system.calls, QStringList{"refreshBrowsers"});
    flow.system.trusted = true;
    flow->applicationBecameActive();
    QVERIFY(flow->accessibilityGranted());
    QCOMPARE(flow.system.calls.count("refreshBrowsers"), 2);
  }

  void browserRowsAndSubtitle_data() {
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("supported");
    QTest::addColumn<int>("unsupported");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("details");
    // The cases are in order of precedence. A failure outranks everything, and whether an earlier
    // load exists decides between showing old data and showing none; then comes still checking,
    // then what the snapshot contains.
    QTest::newRow("failed after a load") << true << true << 2 << 0
                                         << "Couldn\u2019t refresh browser access. Showing the last known status."
                                         << true;
    QTest::newRow("failed before a load") << true << false << 0 << 0
                                          << "Couldn\u2019t check browser access. Try again." << false;
    QTest::newRow("checking") << false << false << 0 << 0
                              << PlatformWording::adapt("Checking installed browsers and macOS Automation permission.")
                              << false;
    // One supported browser is enough for this sentence, whatever else is installed. The details
    // also list unsupported browsers, so they are shown in the next row as well, where there is no
    // supported one.
    QTest::newRow("browsers") << false << true << 1 << 1
                              << "The Kelvo extension is needed only in browsers where a preset blocks websites." << true;
    QTest::newRow("only unsupported") << false << true << 0 << 1
                                      << "None of your installed browsers support website blocking yet." << true;
    QTest::newRow("none") << false << true << 0 << 0
                          << "Install Chromium, Chrome, Brave, Edge, Vivaldi, or Opera."
                          << false;
  }
  void browserRowsAndSubtitle() {
    QFETCH(bool, failed);
    QFETCH(bool, loaded);
    QFETCH(int, supported);
    QFETCH(int, unsupported);
    QFETCH(QString, subtitle);
    QFETCH(bool, details);
    Flow flow;
    const QStringList names = {"Chrome", "Brave", "Edge"};
    for (int i = 0; i < supported; ++i) flow.system.snapshot.supportedBrowsers << browser(names[i]);
    for (int i = 0; i < unsupported; ++i)
      flow.system.snapshot.unsupportedBrowsers << UnsupportedWebsiteBrowser{"Firefox", "id.firefox", "Not yet."};
    flow.system.snapshot.hasLoaded = loaded;
    flow.system.refreshFailed = failed;
    // Brave is the second name, so this only shows when a row has two supported browsers. It
    // differs from the default state to prove that each row gets its own state and not its
    // neighbour's.
    flow.system.states["id.brave"] = BrowserAccessRowState::allowed;
    flow->letsGo();
    QCOMPARE(flow->browserPermissionSectionSubtitle(), subtitle);
    QCOMPARE(flow->shouldShowBrowserPermissionDetails(), details);
    const auto rows = flow->browserPermissionRows();
    // Unsupported browsers add no row here: with one of each kind the count is 1.
    QCOMPARE(rows.size(), supported);
    // In the snapshot's order, each with the manager's state for it.
    for (int i = 0; i < supported; ++i) {
      QCOMPARE(rows[i].browser.browser.displayName, names[i]);
      QCOMPARE(rows[i].state, i == 1 ? BrowserAccessRowState::allowed : BrowserAccessRowState::allow);
    }
  }

  void browserRowActions_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("calls");
    // Allow, retry and unavailable lead to the same request; only instructions opens the
    // extensions page. While working or once allowed, a press does nothing.
    QTest::newRow("allow") << int(BrowserAccessRowState::allow) << QStringList{"request id.chrome"};
    QTest::newRow("retry") << int(BrowserAccessRowState::retry) << QStringList{"request id.chrome"};
    QTest::newRow("unavailable") << int(BrowserAccessRowState::unavailable) << QStringList{"request id.chrome"};
    QTest::newRow("instructions") << int(BrowserAccessRowState::instructions)
                                  << QStringList{"extensionsPage id.chrome"};
    QTest::newRow("working") << int(BrowserAccessRowState::working) << QStringList{};
    QTest::newRow("allowed") << int(BrowserAccessRowState::allowed) << QStringList{};
    // The state arrives as a plain int, so a value outside the enum is possible and has to be
    // ignored like an inactive row.
    QTest::newRow("not a state") << 99 << QStringList{};
  }
  void browserRowActions() {
    QFETCH(int, state);
    QFETCH(QStringList, calls);
    Flow flow;
    flow.system.snapshot.supportedBrowsers << browser("Chrome");
    flow->letsGo();
    flow.system.calls.clear();
    flow->handleBrowserAccessActionAt(0, state);
    // With one browser the only valid index is 0. This press adds nothing to the list in any row,
    // and must not read past the end.
    flow->handleBrowserAccessActionAt(1, int(BrowserAccessRowState::allow));  // no such row
    QCOMPARE(flow.system.calls, calls);
  }

  // ---- preferences

  void analyticsConsentIsAskedForNotAssumed_data() {
    QTest::addColumn<std::optional<bool>>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("never answered") << std::optional<bool>() << false;
    QTest::newRow("answered yes") << std::optional<bool>(true) << true;
    QTest::newRow("answered no") << std::optional<bool>(false) << false;
  }
  void analyticsConsentIsAskedForNotAssumed() {
    QFETCH(std::optional<bool>, stored);
    QFETCH(bool, ticked);
    Flow flow;
    flow.system.storedConsent = stored;
    // The view made by the constructor was built before the stored answer was set. Building it
    // again lets the new view start from that answer.
    flow.make();
    QCOMPARE(flow->shareAnalytics(), ticked);
    // Open at Login starts ticked in all three cases and does not depend on the consent.
    QVERIFY(flow->openAtLogin());
  }

  void preferencesStoreTheConsentThenTheLoginItem_data() {
    QTest::addColumn<bool>("openAtLogin");
    QTest::addColumn<QString>("loginItemError");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("message");
    // Starts with a space because it is appended to a finished sentence. It passes through
    // PlatformWording so the expected text matches the wording of the platform the test runs on.
    const QString tail = PlatformWording::adapt(" Try again or review Login Items in System Settings.");
    QTest::newRow("enabled") << true << "" << int(S::intro) << "";
    QTest::newRow("disabled") << false << "" << int(S::intro) << "";
    QTest::newRow("enable fails") << true << "refused" << int(S::preferences) << "Could not enable Open at Login." + tail;
    QTest::newRow("disable fails") << false << "refused" << int(S::preferences)
                                   << "Could not disable Open at Login." + tail;
  }
  void preferencesStoreTheConsentThenTheLoginItem() {
    QFETCH(bool, openAtLogin);
    QFETCH(QString, loginItemError);
    QFETCH(int, step);
    QFETCH(QString, message);
    Flow flow;
    flow.toStep(S::preferences);
    flow->setShareAnalytics(true);
    flow->setOpenAtLogin(openAtLogin);
    flow.system.loginItemError = loginItemError;
    // Drops what the earlier steps recorded, so the first two entries are the ones made by this
    // action.
    flow.system.calls.clear();
    flow->primaryAuthAction();  // Return
    // Only the first two entries are compared, as entering the intro may add more. The order
    // matters: the consent is stored before the login item is tried, so the answer is kept even
    // when that change fails and the step stays.
    QCOMPARE(flow.system.calls.mid(0, 2),
             (QStringList{"consent 1", QStringLiteral("loginItem %1").arg(openAtLogin)}));
    QCOMPARE(int(flow->step()), step);
    QCOMPARE(flow->launchAtLoginErrorMessage().value_or(""), message);
    // The system's own reason goes to the printed line, while the message on screen names only the
    // change that failed.
    QCOMPARE(flow.system.printed,
             loginItemError.isEmpty() ? QStringList{} : QStringList{"Failed to update login item: refused"});
    if (loginItemError.isEmpty()) return;
    // Try Again with the same choice clears the box once the item follows.
    flow.system.loginItemError.clear();
    // Goes through the whole action again, consent included, and this time the login item follows,
    // so the step is left and the message is gone.
    flow->completePreferences();
    QCOMPARE(flow->step(), S::intro);
    QCOMPARE(flow->launchAtLoginErrorMessage(), std::nullopt);
  }

  // The way out of a failed change always leaves the step, without the login item.
  void continuingWithoutOpenAtLogin_data() {
    QTest::addColumn<QString>("disableError");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("disable works") << "" << QStringList{"Failed to update login item: refused"};
    QTest::newRow("disable fails too") << "stuck"
                                       << QStringList{"Failed to update login item: refused",
                                                      "Failed to update login item: stuck"};
  }
  void continuingWithoutOpenAtLogin() {
    QFETCH(QString, disableError);
    QFETCH(QStringList, printed);
    Flow flow;
    flow.toStep(S::preferences);
    flow.system.loginItemError = "refused";
    flow->completePreferences();
    QVERIFY(flow->launchAtLoginErrorMessage());
    flow.system.loginItemError = disableError;
    flow.system.calls.clear();
    // Switches the choice off and tries to apply that too. If even this fails, the reason is
    // printed as a second line and the flow moves on regardless, so a login item that cannot be
    // changed does not trap the user on this step.
    flow->continueWithoutOpenAtLogin();
    QVERIFY(!flow->openAtLogin());
    // The consent is stored again here, as 0 because the box was never ticked in this test.
    QCOMPARE(flow.system.calls.mid(0, 2), (QStringList{"consent 0", "loginItem 0"}));
    QCOMPARE(flow->step(), S::intro);
    QCOMPARE(flow->launchAtLoginErrorMessage(), std::nullopt);
    QCOMPARE(flow.system.printed, printed);
  }

  // ---- intro

  // Times are seconds after entering the intro; -1 for "never".
  void introTimeline_data() {
    QTest::addColumn<QList<double>>("readyAt");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<double>("skipAt");
    QTest::addColumn<double>("startsAt");
    QTest::addColumn<double>("endsAt");
    // Playback lasts 9.6 seconds from its start: 0.5 + 9.6 = 10.1. If the page has not reported
    // ready after 2.0 seconds, playback starts anyway and ends at 11.6.
    QTest::newRow("ready early") << QList<double>{0.5} << false << -1.0 << 0.5 << 10.1;
    QTest::newRow("ready just before the fallback") << QList<double>{1.9} << false << -1.0 << 1.9 << 11.5;
    // The second report must not restart the run, or the end would move to 10.6. The row with a
    // report at 3.0 checks the same after the fallback has started it.
    QTest::newRow("ready twice") << QList<double>{0.5, 1.0} << false << -1.0 << 0.5 << 10.1;
    QTest::newRow("never ready") << QList<double>{} << false << -1.0 << 2.0 << 11.6;
    QTest::newRow("ready after the fallback") << QList<double>{3.0} << false << -1.0 << 2.0 << 11.6;
    // With Reduce Motion the end comes 0.4 seconds after the start, so 1.0 gives 1.4.
    QTest::newRow("reduce motion") << QList<double>{1.0} << true << -1.0 << 1.0 << 1.4;
    QTest::newRow("skipped while playing") << QList<double>{0.5} << false << 4.0 << 0.5 << 4.0;
    // Playback never starts, and the fallback due at 2.0 must not start it once the flow has
    // ended.
    QTest::newRow("skipped before ready") << QList<double>{} << false << 1.0 << -1.0 << 1.0;
  }
  void introTimeline() {
    QFETCH(QList<double>, readyAt);
    QFETCH(bool, reduceMotion);
    QFETCH(double, skipAt);
    QFETCH(double, startsAt);
    QFETCH(double, endsAt);
    Flow flow;
    flow.system.reduceMotion = reduceMotion;
    flow.toStep(S::intro);
    QCOMPARE(flow->step(), S::intro);
    double startedAt = -1, endedAt = -1;
    // 150 ticks of 0.1 are 15 seconds, past the latest end of 11.6, so a timer that completed the
    // flow a second time would still be caught.
    for (int tick = 1; tick <= 150; ++tick) {
      // Computed from the whole tick number rather than added up, so rounding errors do not build
      // up and the fuzzy comparisons with the table hold. A time of -1 matches no tick.
      const double t = tick / 10.0;
      // The clock moves before the events of this tick, so timers due at t run first and a ready
      // report or a skip then happens at exactly t.
      flow.clock.advance(0.1);
      for (double r : readyAt)
        if (qFuzzyCompare(r, t)) flow->startIntroPlaybackFromReadyWebView();
      if (qFuzzyCompare(skipAt, t)) flow->finishOnboardingSequence();
      if (startedAt < 0 && flow->introPlaybackStarted()) startedAt = t;
      if (endedAt < 0 && flow.completions > 0) endedAt = t;
    }
    QCOMPARE(flow.completions, 1);
    // Also holds for a start that never comes, since both values are then -1.
    QVERIFY(qAbs(startedAt - startsAt) < 1e-6);
    QVERIFY2(qAbs(endedAt - endsAt) < 1e-6, qPrintable(QString::number(endedAt)));
    // One sound moment at most, none with Reduce Motion, and it is stopped at the end.
    QCOMPARE(flow.system.calls.count("play"), (reduceMotion || startsAt < 0) ? 0 : 1);
    QVERIFY(flow.system.calls.contains("stop"));
    // The pulse follows the sound: no value with Reduce Motion or when playback never began.
    QCOMPARE(flow->introAudioPulseStartedAt().has_value(), !reduceMotion && startsAt >= 0);
  }

  void leavingTheIntroCancelsIt() {
    Flow flow;
    flow.toStep(S::intro);
    // No ready report is given, so it is the two-second fallback that starts the playback here.
    flow.clock.advance(2.0);
    QVERIFY(flow->introPlaybackStarted());
    flow->disappeared();
    QVERIFY(!flow->introPlaybackStarted());
    QCOMPARE(flow->introAudioPulseStartedAt(), std::nullopt);
    QCOMPARE(flow.system.calls.last(), QStringLiteral("stop"));
    // Well past the end that was due 9.6 seconds after the start, so a timer that survived leaving
    // would have completed the flow by now.
    flow.clock.advance(20);
    QCOMPARE(flow.completions, 0);
  }
};

// Runs with a QCoreApplication and no windows, which suffices because the flow is tested through
// its methods and signals. The .moc include after it is needed because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOnboardingFlow)
#include "tst_onboardingflow.moc"
