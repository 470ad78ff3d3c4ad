// The onboarding screens as a user meets them: the window's welcome and
// account steps, and the sign-in card over the main window, driven by keys
// and clicks over a flow whose account service the test answers. Each screen
// is grabbed and must not be blank; KELVO_GRAB_DIR=<folder> keeps the grabs.
#include "platform/AccessibilityAnnouncement.h"
#include "platform/DesktopAppearance.h"
#include "platform/fake/ManualClock.h"
#include "support/AnimationClock.h"
#include "support/AnimationTiming.h"
#include "support/PropertyTrace.h"
#include "support/TextSizes.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoSnapshot.h"
#include "ui/kit/KelvoUI.h"
#include "ui/onboarding/IntroWeb.h"
#include "ui/onboarding/KelvoOnboardingFlowView.h"
#include "ui/onboarding/OnboardingQml.h"
#include "FakeOnboardingAccount.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

namespace {
using S = KelvoOnboardingFlowStep;
using Mode = KelvoOnboardingPresentationMode;

// What the main window hands the sign-in page.
class Controller : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* flow READ flow CONSTANT)
 public:
  explicit Controller(QObject* flow) : flow_(flow) {}
  QObject* flow() const { return flow_; }

 private:
  QObject* flow_;
};

// Repeated items are not QObject children of their row: walk the item tree.
QQuickItem* visualChild(QQuickItem* from, QLatin1String name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = visualChild(child, name)) return found;
  }
  return nullptr;
}

struct Screen {
  ManualClock clock;
  FakeAccount account;
  std::unique_ptr<KelvoOnboardingFlowView> flow;
  std::unique_ptr<Controller> controller;
  QQuickView view;
  int completions = 0;
  int cancels = 0;

  Screen(Mode mode, KelvoOnboardingAccountSetup setup, QSize size, KelvoOnboardingSystem system = {}) {
    flow = std::make_unique<KelvoOnboardingFlowView>(
        KelvoOnboardingFlowView::Config{mode, setup, std::nullopt, nullptr, QStringLiteral("Kelvo")},
        account.record(), std::move(system), clock);
    flow->onCompleteAuth = [this] { ++completions; };
    flow->onCancel = [this] { ++cancels; };
    KelvoQml::prepareEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    if (mode == Mode::fullOnboarding) {
      view.setInitialProperties({{QStringLiteral("flow"), QVariant::fromValue<QObject*>(flow.get())}});
      view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Onboarding/KelvoOnboardingFlowScreen.qml")));
    } else {
      controller = std::make_unique<Controller>(flow.get());
      view.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller.get())}});
      view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Onboarding/KelvoSignInCardView.qml")));
    }
    view.show();
    view.requestActivate();
  }

  QQuickItem* item(const char* name) const {
    return view.rootObject() ? view.rootObject()->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
  }
  // A named item inside another; an empty item where there is none, so a
  // failed look-up fails the comparison instead of crashing.
  QQuickItem* item(const char* outer, const char* name) {
    QQuickItem* o = item(outer);
    QQuickItem* i = o ? visualChild(o, QLatin1String(name)) : nullptr;
    return i ? i : &missing;
  }
  QQuickItem* must(const char* name) {
    QQuickItem* i = item(name);
    return i ? i : &missing;
  }
  QQuickItem missing;
  // The focus the flow asked for reaches the field.
  void settleFocus() {
    clock.runPending();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  // Rings shown, each on the control with the keyboard; -100 when one shows
  // elsewhere.
  int ringsOnFocus() const {
    std::function<int(QQuickItem*)> rings = [&](QQuickItem* under) {
      int n = 0;
      for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == QLatin1String("keyboardFocusRing") && child->isVisible()) {
          if (child->parentItem() != view.activeFocusItem()) return -100;
          ++n;
        }
        n += rings(child);
      }
      return n;
    };
    return rings(view.rootObject());
  }
  // Tab, as a keyboard user does, until `control` has the keys; every control
  // passed shows the ring (a text box shows its border instead).
  bool tabTo(const QString& control) {
    for (int i = 0; i < 30; ++i) {
      QQuickItem* focused = view.activeFocusItem();
      if (focused && focused->objectName() == control) return ringsOnFocus() == 1;
      QTest::keyClick(&view, Qt::Key_Tab);
      focused = view.activeFocusItem();
      const bool textBox = focused && focused->inherits("QQuickTextInput");
      if (ringsOnFocus() != (textBox ? 0 : 1)) {
        qWarning("after Tab: %s has the keys, %d rings", focused ? qPrintable(focused->objectName()) : "nothing", ringsOnFocus());
        return false;
      }
    }
    qWarning("Tab never reached %s", qPrintable(control));
    return false;
  }
  void click(QQuickItem* target) {
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
  }
  QImage grab(const QString& name) {
    // Past the step's fade, or the card's arrival.
    for (const char* name : {"stepContent", "signInCard"})
      if (QQuickItem* content = item(name))
        if (!QTest::qWaitFor([content] { return content->opacity() == 1; })) qWarning("%s did not finish arriving", name);
    const QImage image = view.grabWindow();
    const QString dir = qEnvironmentVariable("KELVO_GRAB_DIR");
    if (!dir.isEmpty()) {
      QDir().mkpath(dir);
      image.save(QStringLiteral("%1/onboarding-%2-%3.png").arg(dir, name, QGuiApplication::platformName()));
    }
    return image;
  }
};

void typeText(QQuickView& view, const QString& text) {
  for (const QChar c : text) QTest::keyClick(&view, c.toLatin1());
}

int distinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  return colours.size();
}

QString texts(QQuickItem* root) {
  QStringList out;
  const auto all = root->findChildren<QQuickItem*>();
  for (QQuickItem* i : all)
    if (i->isVisible() && i->metaObject()->indexOfProperty("text") >= 0 && QByteArray(i->metaObject()->className()).contains("Text"))
      out << i->property("text").toString();
  return out.join(u'|');
}
// The texts of the visible text items in an item's visual tree, in tree order.
QStringList visibleTexts(QQuickItem* from) {
  QStringList out;
  for (QQuickItem* child : from->childItems()) {
    if (!child->isVisible()) continue;
    if (child->inherits("QQuickText"))
      out << child->property("text").toString();
    out << visibleTexts(child);
  }
  return out;
}

// Five Chromium browsers (Brave already allowed) and Firefox, and a system whose
// answers the test sets; what the steps ask of it goes to `calls`.
KelvoOnboardingSystem playedSystem(bool& trusted, QString& loginItemError, QStringList& calls) {
  BrowserPermissionSnapshotState snapshot;
  for (const QString name : {"Chrome", "Brave", "Edge", "Vivaldi", "Opera"})
    snapshot.supportedBrowsers << BrowserPermissionSnapshot{
        {name, "id." + name.toLower(), name, AutomationBrowser::Family::chromium},
        AutomationPermissionStatus::notDetermined()};
  snapshot.unsupportedBrowsers << UnsupportedWebsiteBrowser{"Firefox", "id.firefox", "Not supported yet."};
  snapshot.hasLoaded = true;
  KelvoOnboardingSystem system;
  system.isAccessibilityTrusted = [&] { return trusted; };
  system.browserSnapshot = [snapshot] { return snapshot; };
  system.browserRowState = [](const BrowserPermissionSnapshot& b) {
    return b.browser.bundleID == "id.brave" ? BrowserAccessRowState::allowed : BrowserAccessRowState::allow;
  };
  system.requestAutomationAccess = [&](const AutomationBrowser& b) { calls << b.bundleID; };
  system.setOpenAtLogin = [&](bool on) { return on ? loginItemError : QString(); };
  system.setAnalyticsConsent = [&](bool on) { calls << QStringLiteral("consent %1").arg(on); };
  return system;
}
}  // namespace

class TestOnboardingScreens : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    KelvoOnboardingLinks::opener() = [this](const QUrl& url) { opened << url; };
  }

  void welcomeToCodeStepByKeyboard() {
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::emailSignUp, QSize(1176, 744));
    QVERIFY(WindowWait::exposed(&s.view));
    QVERIFY(s.item("welcomeStep"));
    QVERIFY(distinctColours(s.grab(QStringLiteral("welcome"))) > 20);
    // The onboarding cannot be dismissed.
    QTest::keyClick(&s.view, Qt::Key_Escape);
    QCOMPARE(s.flow->step(), S::welcome);
    QCOMPARE(s.cancels + s.completions, 0);
    // Return is "Let's go"; with an e-mail sign-up the e-mail step follows.
    QTest::keyClick(&s.view, Qt::Key_Return);
    QCOMPARE(s.flow->step(), S::email);
    QTRY_VERIFY(s.item("accountStep"));
    s.settleFocus();
    QTRY_VERIFY(s.item("emailField"));
    QTRY_VERIFY(s.item("emailField", "input")->hasActiveFocus());
    typeText(s.view, QStringLiteral("ann@example"));
    QCOMPARE(s.flow->email(), QStringLiteral("ann@example"));
    QTRY_COMPARE(s.must("authMessage")->property("text").toString(), QStringLiteral("Enter a valid email."));
    typeText(s.view, QStringLiteral(".com"));
    s.grab(QStringLiteral("email"));
    QTest::keyClick(&s.view, Qt::Key_Return);
    QCOMPARE(s.flow->step(), S::password);
    s.settleFocus();
    QTRY_VERIFY(s.item("passwordField"));
    typeText(s.view, QStringLiteral("correct horse"));
    QCOMPARE(s.flow->password(), QStringLiteral("correct horse"));
    QTRY_VERIFY(s.item("termsCheckbox"));
    s.click(s.item("termsCheckbox", "termsBox"));
    QVERIFY(s.flow->acceptedTerms());
    QVERIFY(opened.isEmpty());
    // A document name opens its page and leaves the box as it was.
    s.click(s.item("termsCheckbox", "termsLink"));
    QCOMPARE(opened, QList<QUrl>{KelvoOnboardingLinks::termsURL()});
    QVERIFY(s.flow->acceptedTerms());
    opened.clear();
    s.grab(QStringLiteral("password"));
    QTest::keyClick(&s.view, Qt::Key_Return);
    QCOMPARE(s.account.last().name, QStringLiteral("signUp"));
    s.account.last().signUp(KelvoSignUpResult::confirmationCodeSent);
    QCOMPARE(s.flow->step(), S::otp);
    s.settleFocus();
    QTRY_VERIFY(s.item("codeField"));
    QTRY_VERIFY(s.item("codeField", "codeCapture")->hasActiveFocus());
    // Letters and separators never reach the code.
    typeText(s.view, QStringLiteral("1a2-3"));
    QCOMPARE(s.flow->otpCode(), QStringLiteral("123"));
    QTRY_COMPARE(s.item("codeField", "codeBox3")->property("active").toBool(),
                 true);
    QVERIFY(texts(s.view.rootObject()).contains(QStringLiteral("Resend code in 1:00")));
    QVERIFY(distinctColours(s.grab(QStringLiteral("code"))) > 20);
    // Return with five digits does nothing; six send the code.
    typeText(s.view, QStringLiteral("45"));
    QTest::keyClick(&s.view, Qt::Key_Return);
    QCOMPARE(s.account.calls.size(), size_t(1));
    typeText(s.view, QStringLiteral("67"));
    QCOMPARE(s.flow->otpCode(), QStringLiteral("123456"));
    QTest::keyClick(&s.view, Qt::Key_Return);
    QCOMPARE(s.account.last().name, QStringLiteral("verifyEmailOTP"));
    s.account.last().fail(KelvoSupabaseError::remote(QStringLiteral("otp_expired"), QStringLiteral("Token has expired")));
    QTRY_COMPARE(s.must("authMessage")->property("text").toString(),
                 QStringLiteral("This code is wrong or has expired. Check it or send a new one."));
    s.grab(QStringLiteral("code-error"));
  }

  // The code boxes from the keys: typed and pasted text keeps its digits
  // only, up to six; Backspace takes the last; the arrows never move the
  // caret away from the end.
  void codeBoxesFromTheKeys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("code");
    QTest::newRow("typed with letters") << "1a2-3" << "" << QStringList{} << "123";
    QTest::newRow("a seventh digit") << "1234567" << "" << QStringList{} << "123456";
    QTest::newRow("pasted sentence") << "" << "Your code is 123-456, thanks" << QStringList{} << "123456";
    QTest::newRow("pasted after two typed") << "12" << "code: 34 56 78" << QStringList{} << "123456";
    QTest::newRow("Backspace") << "1234" << "" << QStringList{"Backspace"} << "123";
    QTest::newRow("Left, then typed") << "12" << "" << QStringList{"Left", "Left", "9"} << "129";
    QTest::newRow("Home, then typed") << "12" << "" << QStringList{"Home", "9"} << "129";
  }
  void codeBoxesFromTheKeys() {
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QStringList, keys);
    QFETCH(QString, code);
    Screen s(Mode::authOnly, KelvoOnboardingAccountSetup::accountless, QSize(460, 560));
    QVERIFY(WindowWait::active(&s.view));
    s.flow->setProperty("email", QStringLiteral("ann@example.com"));
    s.flow->goTo(S::signInCode);
    s.settleFocus();
    QTRY_VERIFY(s.item("codeField", "codeCapture")->hasActiveFocus());
    typeText(s.view, typed);
    if (!pasted.isEmpty()) {
      QGuiApplication::clipboard()->setText(pasted);
      QTest::keyClick(&s.view, Qt::Key_V, Qt::ControlModifier);
    }
    for (const QString& key : keys) {
      if (key == QLatin1String("Backspace")) QTest::keyClick(&s.view, Qt::Key_Backspace);
      else if (key == QLatin1String("Left")) QTest::keyClick(&s.view, Qt::Key_Left);
      else if (key == QLatin1String("Home")) QTest::keyClick(&s.view, Qt::Key_Home);
      else typeText(s.view, key);
    }
    QCOMPARE(s.flow->otpCode(), code);
    for (int i = 0; i < 6; ++i) {
      const QByteArray box = "codeBox" + QByteArray::number(i);
      QCOMPARE(s.item("codeField", box.constData())->property("digit").toString(), code.mid(i, 1));
    }
  }

  // A field the flow chooses while it cannot take the keys (its card not
  // shown yet) takes them once it shows: its border never marks a field that
  // typing does not reach.
  void aChosenFieldTakesTheKeysOnceShown_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::newRow("e-mail box") << int(S::email) << "emailField" << "input";
    QTest::newRow("code boxes") << int(S::signInCode) << "codeField" << "codeCapture";
    QTest::newRow("password box") << int(S::loginPassword) << "passwordField" << "input";
  }
  void aChosenFieldTakesTheKeysOnceShown() {
    QFETCH(int, step);
    QFETCH(QString, field);
    QFETCH(QString, input);
    Screen s(Mode::authOnly, KelvoOnboardingAccountSetup::accountless, QSize(460, 560));
    QVERIFY(WindowWait::exposed(&s.view));
    s.flow->setProperty("email", QStringLiteral("ann@example.com"));
    s.view.rootObject()->setVisible(false);
    s.flow->goTo(S(step));
    s.settleFocus();
    const QByteArray f = field.toLatin1(), i = input.toLatin1();
    QTRY_VERIFY(s.item(f.constData()));
    QVERIFY(s.item(f.constData())->property("isFocusTarget").toBool());
    QVERIFY(!s.item(f.constData(), i.constData())->hasActiveFocus());
    s.view.rootObject()->setVisible(true);
    QTRY_VERIFY2(s.item(f.constData(), i.constData())->hasActiveFocus(), "the border shows where typing does not go");
    QVERIFY(s.item(f.constData())->property("isFocusTarget").toBool());
  }

  void signInRouteHasABackLink() {
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(959, 700));
    QVERIFY(WindowWait::exposed(&s.view));
    s.flow->signInFromWelcome();
    QTRY_VERIFY(s.item("backLink"));
    QVERIFY(s.must("backLink")->isVisible());
    s.grab(QStringLiteral("sign-in-email-narrow"));
    s.click(s.must("backLink"));
    QCOMPARE(s.flow->step(), S::welcome);
  }

  void signInCardSteps() {
    Screen s(Mode::authOnly, KelvoOnboardingAccountSetup::accountless, QSize(460, 440));
    QVERIFY(WindowWait::exposed(&s.view));
    s.settleFocus();
    QTRY_VERIFY(s.item("emailField"));
    QTRY_VERIFY(s.item("emailField", "input")->hasActiveFocus());
    QVERIFY(!s.must("usePasswordLink")->isEnabled());
    QVERIFY(distinctColours(s.grab(QStringLiteral("card-email"))) > 5);
    typeText(s.view, QStringLiteral("ann@example.com"));
    QTRY_VERIFY(s.must("usePasswordLink")->isEnabled());
    // Return in the field sends the code request once.
    QTest::keyClick(&s.view, Qt::Key_Return);
    QCOMPARE(s.account.calls.size(), size_t(1));
    QTRY_COMPARE(s.must("signInCardAction")->property("enabled").toBool(), false);
    s.grab(QStringLiteral("card-working"));
    s.account.last().succeed();
    QCOMPARE(s.flow->step(), S::signInCode);
    s.settleFocus();
    QTRY_VERIFY(s.item("codeField"));
    QTRY_VERIFY(s.item("resendWaiting") && s.must("resendWaiting")->isVisible());
    typeText(s.view, QStringLiteral("1234"));
    s.grab(QStringLiteral("card-code"));
    // A minute on, the wait is over and the resend is a button.
    s.clock.advance(60);
    QTRY_VERIFY(s.must("resendButton")->isVisible());
    s.click(s.must("resendButton"));
    QCOMPARE(s.account.last().name, QStringLiteral("requestEmailOTP"));
    QCOMPARE(s.flow->otpCode(), QString());
    s.account.last().succeed();
    s.click(s.must("differentEmailButton"));
    QCOMPARE(s.flow->step(), S::email);
    s.flow->goToLoginPasswordIfReady();
    QCOMPARE(s.flow->step(), S::loginPassword);
    QTRY_VERIFY(s.item("forgotPasswordButton"));
    s.settleFocus();
    typeText(s.view, QStringLiteral("secret"));
    QCOMPARE(s.flow->loginPassword(), QStringLiteral("secret"));
    QQuickItem* input = s.item("passwordField", "input");
    QCOMPARE(input->property("echoMode").toInt(), 2);  // hidden characters
    s.click(s.item("passwordField", "eyeButton"));
    QVERIFY(s.flow->isLoginPasswordVisible());
    QTRY_COMPARE(input->property("echoMode").toInt(), 0);  // shown in clear, same text
    QCOMPARE(input->property("text").toString(), QStringLiteral("secret"));
    s.grab(QStringLiteral("card-password"));
  }

  // The sign-in card's small texts at 12.5 in the screen's pixels.
  void halfSizeTexts_data() {
    QTest::addColumn<QString>("typed");  // into the email field; with Return, the code step
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");  // empty: the object's first text
    QTest::addColumn<double>("pixels");
    QTest::newRow("consent line") << "" << "signInCard" << "By continuing, you accept the " << 12.5;
    QTest::newRow("text link") << "" << "usePasswordLink" << QString() << 12.5;
    QTest::newRow("message") << "ann" << "signInCardMessage" << "Enter a valid email." << 12.5;
    QTest::newRow("resend wait") << "ann@example.com\n" << "resendWaiting" << QString() << 12.5;
    QTest::newRow("footer button") << "ann@example.com\n" << "differentEmailButton" << QString() << 12.5;
  }
  void halfSizeTexts() {
    QFETCH(QString, typed);
    QFETCH(QString, object);
    QFETCH(QString, text);
    QFETCH(double, pixels);
    Screen s(Mode::authOnly, KelvoOnboardingAccountSetup::accountless, QSize(460, 440));
    QVERIFY(WindowWait::exposed(&s.view));
    s.settleFocus();
    QTRY_VERIFY(s.item("emailField"));
    QTRY_VERIFY(s.item("emailField", "input")->hasActiveFocus());
    typeText(s.view, typed.chopped(typed.endsWith(QLatin1Char('\n')) ? 1 : 0));
    if (typed.endsWith(QLatin1Char('\n'))) {
      QTest::keyClick(&s.view, Qt::Key_Return);
      QCOMPARE(s.account.calls.size(), size_t(1));
      s.account.last().succeed();
      QCOMPARE(s.flow->step(), S::signInCode);
      QTRY_VERIFY(s.item("codeField"));
    }
    QQuickItem* shown = nullptr;
    QTRY_VERIFY((shown = TextSizes::textItem(s.item(qPrintable(object)), text)));
    QCOMPARE(TextSizes::pixels(shown), pixels);
  }

  void escapeDismissesTheCardOnce() {
    Screen s(Mode::authOnly, KelvoOnboardingAccountSetup::accountless, QSize(460, 440));
    QVERIFY(WindowWait::exposed(&s.view));
    s.settleFocus();
    QTest::keyClick(&s.view, Qt::Key_Escape);
    QCOMPARE(s.cancels, 1);
    QTest::keyClick(&s.view, Qt::Key_Escape);
    s.click(s.must("signInCardClose"));
    QCOMPARE(s.cancels, 1);
  }

  // The card's close button: a 32-point square in the corner, clear at rest,
  // the round highlight under the pointer and while pressed, and a click
  // closes the sign-in.
  void theCloseButtonHighlightsOnlyUnderThePointer() {
    Screen s(Mode::authOnly, KelvoOnboardingAccountSetup::accountless, QSize(460, 440));
    QVERIFY(WindowWait::exposed(&s.view));
    s.settleFocus();
    QQuickItem* close = s.must("signInCardClose");
    QCOMPARE(close->mapRectToScene(QRectF(0, 0, close->width(), close->height())), QRectF(16, 16, 32, 32));
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(close);
    QVERIFY(named);
    QCOMPARE(named->role(), QAccessible::Button);
    QCOMPARE(named->text(QAccessible::Name), QStringLiteral("Close sign in"));
    // Inside the circle, clear of the glyph.
    const QPoint inside(16 + 7, 16 + 16);
    const QPoint centre(16 + 16, 16 + 16);
    const QColor card(Qt::white);
    const QColor selected = KelvoUI::productSelected();
    const auto blend = [&card](const QColor& over, double alpha) {
      return QColor::fromRgbF(over.redF() * alpha + card.redF() * (1 - alpha),
                              over.greenF() * alpha + card.greenF() * (1 - alpha),
                              over.blueF() * alpha + card.blueF() * (1 - alpha));
    };
    const QColor highlight = blend(selected, 0.72);
    const auto near = [](const QColor& a, const QColor& b) {
      return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
    };
    const auto shown = [&s, inside] { return s.view.grabWindow().pixelColor(inside); };
    QVERIFY2(near(shown(), card), qPrintable(shown().name()));
    // The glyph is drawn, dark on the card.
    QVERIFY(qGray(s.view.grabWindow().pixel(centre)) < 160);

    // From outside: an earlier test may have left the pointer on the spot.
    QTest::mouseMove(&s.view, QPoint(300, 300));
    QTest::mouseMove(&s.view, centre);
    QTRY_VERIFY2(near(shown(), highlight), qPrintable(shown().name()));
    s.grab(QStringLiteral("card-close-hovered"));
    QTest::mouseMove(&s.view, QPoint(300, 300));
    QTRY_VERIFY2(near(shown(), card), qPrintable(shown().name()));

    QTest::mousePress(&s.view, Qt::LeftButton, {}, centre);
    QTRY_VERIFY2(near(shown(), highlight), qPrintable(shown().name()));
    QCOMPARE(s.cancels, 0);
    QTest::mouseRelease(&s.view, Qt::LeftButton, {}, centre);
    QCOMPARE(s.cancels, 1);
  }

  void linksOpenOnlyHttps() {
    opened.clear();
    QVERIFY(KelvoOnboardingLinks::open(KelvoOnboardingLinks::termsURL()));
    QVERIFY(!KelvoOnboardingLinks::open(QUrl(QStringLiteral("http://kelvo.app/terms/"))));
    QVERIFY(!KelvoOnboardingLinks::open(QUrl(QStringLiteral("file:///etc/passwd"))));
    QCOMPARE(opened, QList<QUrl>{KelvoOnboardingLinks::termsURL()});
    QCOMPARE(KelvoOnboardingLinks::privacyURL().path(), QStringLiteral("/privacy/"));
  }

  // Permissions, preferences and the intro by mouse, over a system the test plays.
  // At the window's minimum size a browser waiting for an extension added by
  // hand shows its whole instruction, the folder to pick (selectable, Copy)
  // and "Copy extensions page address", which reaches the flow's system and
  // leaves a line saying where the address went.
  void aWaitingBrowserRowShowsItsWholeInstruction() {
    const QString folder = QStringLiteral("/usr/share/kelvo/browser-extension");
    QStringList opened;
    BrowserPermissionSnapshotState snapshot;
    snapshot.supportedBrowsers << BrowserPermissionSnapshot{
        {"Chromium", "org.chromium.Chromium", "Chromium", AutomationBrowser::Family::chromium},
        AutomationPermissionStatus::notDetermined()};
    snapshot.supportedBrowsers << BrowserPermissionSnapshot{
        {"Google Chrome", "com.google.Chrome", "Google Chrome", AutomationBrowser::Family::chromium},
        AutomationPermissionStatus::notDetermined()};
    snapshot.hasLoaded = true;
    KelvoOnboardingSystem system;
    system.browserSnapshot = [&] { return snapshot; };
    system.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::working; };
    system.extensionGuidance = [&](const QString& id) {
      return BrowserExtensionGuidance{id == "com.google.Chrome", folder, std::nullopt};
    };
    system.openExtensionsPage = [&](const AutomationBrowser& b) { opened << b.bundleID; };
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1080, 672), std::move(system));
    QVERIFY(WindowWait::exposed(&s.view));
    s.flow->letsGo();
    QTRY_VERIFY(s.item("permissionsStep"));
    QQuickItem* row = s.item("permissionsStep", "browserRow_org.chromium.Chromium");
    QQuickItem* subtitle = visualChild(row, QLatin1String("rowSubtitle"));
    QVERIFY(subtitle);
    QCOMPARE(subtitle->property("text").toString(),
             QStringLiteral("Waiting for the Kelvo extension in Chromium. Open Chromium's extensions page "
                            "(chrome://extensions/ in its address bar), turn on Developer mode, choose Load unpacked "
                            "and pick the folder below."));
    QVERIFY(!subtitle->property("truncated").toBool());
    QQuickItem* field = visualChild(row, QLatin1String("extensionFolderField"));
    QVERIFY(field && field->isVisible());
    QCOMPARE(field->property("text").toString(), folder);
    QVERIFY(field->property("readOnly").toBool());
    QVERIFY(field->property("selectByMouse").toBool());
    // The whole row, folder and actions included, is inside the window.
    const QRectF shown = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    QVERIFY2(shown.bottom() <= s.view.height() && shown.right() <= s.view.width(),
             qPrintable(QStringLiteral("row at %1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    QVERIFY(distinctColours(s.grab(QStringLiteral("permissions-extension-folder"))) > 20);
    // The waiting row's "Allowing…" reaches a screen reader as a disabled button.
    QAccessibleInterface* waiting = QAccessible::queryAccessibleInterface(visualChild(row, QLatin1String("browserActionButton")));
    QVERIFY(waiting);
    QCOMPARE(waiting->role(), QAccessible::Button);
    QCOMPARE(waiting->text(QAccessible::Name), QStringLiteral("Allowing\u2026 Chromium"));
    QVERIFY(waiting->state().disabled);

    s.click(visualChild(row, QLatin1String("copyExtensionFolder")));
    QCOMPARE(QGuiApplication::clipboard()->text(), folder);
    QQuickItem* note = visualChild(row, QLatin1String("extensionsPageNote"));
    QVERIFY(note && !note->isVisible());
    QCOMPARE(visualChild(row, QLatin1String("openExtensionsPage"))->property("text").toString(),
             QStringLiteral("Copy extensions page address"));
    s.click(visualChild(row, QLatin1String("openExtensionsPage")));
    QCOMPARE(opened, QStringList{"org.chromium.Chromium"});
    row = s.item("permissionsStep", "browserRow_org.chromium.Chromium");
    note = visualChild(row, QLatin1String("extensionsPageNote"));
    QTRY_VERIFY(note && note->isVisible());
    QCOMPARE(note->property("text").toString(),
             QStringLiteral("Copied chrome://extensions/. Paste it into Chromium's address bar and press Enter."));
    s.grab(QStringLiteral("permissions-extensions-page-copied"));

    // Where the package offers the extension the row says to restart, with no folder to pick.
    QQuickItem* chrome = s.item("permissionsStep", "browserRow_com.google.Chrome");
    QVERIFY(visualChild(chrome, QLatin1String("rowSubtitle"))
                ->property("text")
                .toString()
                .contains(QLatin1String("Restart Google Chrome (quit it and open it again) and accept")));
    QVERIFY(!visualChild(chrome, QLatin1String("extensionFolder"))->isVisible());
    QVERIFY(!visualChild(chrome, QLatin1String("openExtensionsPage"))->isVisible());
  }

  // A row whose request runs shows "Allowing…" on a button that cannot be
  // pressed: a screen reader hears it unavailable, and its press does nothing.
  void aWorkingBrowserButtonIsUnavailable() {
    BrowserPermissionSnapshotState snapshot;
    snapshot.supportedBrowsers << BrowserPermissionSnapshot{
        {"Chromium", "org.chromium.Chromium", "Chromium", AutomationBrowser::Family::chromium},
        AutomationPermissionStatus::notDetermined()};
    snapshot.hasLoaded = true;
    int requests = 0;
    KelvoOnboardingSystem system;
    system.isAccessibilityTrusted = [] { return true; };
    system.browserSnapshot = [&] { return snapshot; };
    system.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::working; };
    system.requestAutomationAccess = [&](const AutomationBrowser&) { ++requests; };
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744), std::move(system));
    QVERIFY(WindowWait::active(&s.view));
    s.flow->letsGo();
    QTRY_VERIFY(s.item("permissionsStep"));
    QQuickItem* button = s.item("permissionsStep", "browserActionButton");
    QTRY_VERIFY(button->isVisible());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
    QVERIFY(element);
    QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Allowing… Chromium"));
    QVERIFY2(element->state().disabled, "a screen reader hears \"Allowing…\" as a button it can press");
    if (QAccessibleActionInterface* actions = element->actionInterface())
      actions->doAction(QAccessibleActionInterface::pressAction());
    s.click(button);
    QCOMPARE(requests, 0);
  }

  // The waiting row's Copy and "Copy page address" from the keys and a
  // screen reader: Tab reaches each with its ring, and Space or the press
  // action does what a click does. Return with the keys on either is the
  // step's Continue, as everywhere on the step: nothing copied or opened.
  void extensionRowActionsFromTheKeys_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    const QString press = QAccessibleActionInterface::pressAction();
    const QString copy = QStringLiteral("Copy the folder of Chromium's extension");
    const QString open = QStringLiteral("Copy the extensions page address of Chromium");
    for (const QString& how : {QStringLiteral("Space"), QStringLiteral("Return"), press}) {
      QTest::newRow(qPrintable("Copy: " + how)) << "copyExtensionFolder" << how << copy;
      QTest::newRow(qPrintable("Copy page address: " + how)) << "openExtensionsPage" << how << open;
    }
  }
  void extensionRowActionsFromTheKeys() {
    QFETCH(QString, control);
    QFETCH(QString, how);
    QFETCH(QString, name);
    const QString folder = QStringLiteral("/usr/share/kelvo/browser-extension");
    QStringList pagesOpened;
    BrowserPermissionSnapshotState snapshot;
    snapshot.supportedBrowsers << BrowserPermissionSnapshot{
        {"Chromium", "org.chromium.Chromium", "Chromium", AutomationBrowser::Family::chromium},
        AutomationPermissionStatus::notDetermined()};
    snapshot.hasLoaded = true;
    KelvoOnboardingSystem system;
    system.isAccessibilityTrusted = [] { return true; };
    system.browserSnapshot = [&] { return snapshot; };
    system.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::working; };
    system.extensionGuidance = [&](const QString&) { return BrowserExtensionGuidance{false, folder, std::nullopt}; };
    system.openExtensionsPage = [&](const AutomationBrowser& b) { pagesOpened << b.bundleID; };
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744), std::move(system));
    QVERIFY(WindowWait::active(&s.view));
    s.flow->letsGo();
    QTRY_VERIFY(s.item("permissionsStep"));
    QQuickItem* target = s.item("permissionsStep", qPrintable(control));
    QTRY_VERIFY(target->isVisible());
    s.settleFocus();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QGuiApplication::clipboard()->setText(QString());
    // What a screen reader is told of the press: the events announced, by element name.
    QStringList told;
    AccessibilityAnnouncement::setSink([&told](QAccessibleEvent& event) {
      QAccessibleInterface* element = event.accessibleInterface();
      if (event.type() == QAccessible::Focus && element) told << element->text(QAccessible::Name);
    });
    const auto stopListening = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    if (how == QLatin1String("Space") || how == QLatin1String("Return")) {
      QVERIFY(s.tabTo(control));
      QCOMPARE(s.view.activeFocusItem(), target);
      s.grab(QStringLiteral("permissions-focused-") + control);
      QTest::keyClick(&s.view, how == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    } else {
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(target);
      QVERIFY(element && element->actionInterface());
      QCOMPARE(element->text(QAccessible::Name), name);
      QCOMPARE(element->role(), QAccessible::Button);
      element->actionInterface()->doAction(how);
    }
    if (how == QLatin1String("Return")) {
      QCOMPARE(s.flow->step(), S::preferences);
      QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
      QVERIFY(pagesOpened.isEmpty());
      return;
    }
    if (control == QLatin1String("copyExtensionFolder")) {
      QCOMPARE(QGuiApplication::clipboard()->text(), folder);
      QVERIFY(pagesOpened.isEmpty());
      // "Copied" is heard on the button, as it is shown.
      target = s.item("permissionsStep", qPrintable(control));
      QCOMPARE(QAccessible::queryAccessibleInterface(target)->text(QAccessible::Name),
               QStringLiteral("Copied the folder of Chromium's extension"));
    } else {
      QCOMPARE(pagesOpened, QStringList{"org.chromium.Chromium"});
      // What to do with the address is told as it appears.
      const QString note =
          QStringLiteral("Copied chrome://extensions/. Paste it into Chromium's address bar and press Enter.");
      QTRY_VERIFY2(told.contains(note), qPrintable(told.join(" | ")));
    }
    QCOMPARE(s.flow->step(), S::permissions);
  }

  // A password box's eye, in the window and on the sign-in card: Tab reaches
  // it from the box with its ring, and Space, Return or the press action
  // shows the password and then hides it again, as clicks do; with a
  // password typed, Return there does not sign in.
  void theEyeButtonFromTheKeys_data() {
    QTest::addColumn<bool>("card");
    QTest::addColumn<QString>("how");
    const QString press = QAccessibleActionInterface::pressAction();
    QTest::newRow("window, Space") << false << "Space";
    QTest::newRow("window, Return") << false << "Return";
    QTest::newRow("window, press") << false << press;
    QTest::newRow("card, Space") << true << "Space";
    QTest::newRow("card, Return") << true << "Return";
    QTest::newRow("card, Enter") << true << "Enter";
    QTest::newRow("card, press") << true << press;
  }
  void theEyeButtonFromTheKeys() {
    QFETCH(bool, card);
    QFETCH(QString, how);
    auto s = accountStep(card, QStringLiteral("loginPassword"));
    QVERIFY(WindowWait::active(&s->view));
    QQuickItem* eye = s->item("passwordField", "eyeButton");
    QTRY_VERIFY(eye->isVisible());
    s->settleFocus();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!s->flow->isLoginPasswordVisible());
    const QMap<QString, Qt::Key> keys{{"Space", Qt::Key_Space}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}};
    const bool byKey = keys.contains(how);
    if (byKey) {
      QTRY_VERIFY((s->settleFocus(), s->item("passwordField", "input")->hasActiveFocus()));
      typeText(s->view, QStringLiteral("hunter2"));
      s->account.calls.clear();
    }
    const auto press = [&] {
      if (byKey) {
        QTest::keyClick(&s->view, keys.value(how));
      } else {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(eye);
        QVERIFY(element && element->actionInterface());
        QCOMPARE(element->role(), QAccessible::Button);
        element->actionInterface()->doAction(how);
      }
    };
    const auto nameOfEye = [&] { return QAccessible::queryAccessibleInterface(eye)->text(QAccessible::Name); };
    if (byKey) {
      QVERIFY(s->tabTo(QStringLiteral("eyeButton")));
      QCOMPARE(s->view.activeFocusItem(), eye);
      if (how == QLatin1String("Space"))
        s->grab(card ? QStringLiteral("card-eye-focused") : QStringLiteral("password-eye-focused"));
    }
    QCOMPARE(nameOfEye(), QStringLiteral("Show password"));
    press();
    QVERIFY(s->flow->isLoginPasswordVisible());
    QTRY_COMPARE(nameOfEye(), QStringLiteral("Hide password"));
    press();
    QVERIFY(!s->flow->isLoginPasswordVisible());
    QCOMPARE(s->flow->step(), S::loginPassword);
    QCOMPARE(s->account.names(), QStringList());
  }

  // The progress bar's fill follows a step change smoothly, with reduce
  // motion too: the full onboarding animates its steps either way.
  void progressFillFollowsTheStep_data() {
    ReduceMotion::addRows();
  }
  void progressFillFollowsTheStep() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    bool trusted = false;
    QString loginItemError;
    QStringList calls;
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744),
             playedSystem(trusted, loginItemError, calls));
    QVERIFY(WindowWait::exposed(&s.view));
    // The fill's frames come from the test. (The artwork loops, so time is
    // stepped on rather than run to an end.)
    AnimationClock clock;
    clock.advance(1000);
    QQuickItem* fill = s.item("progressBar", "progressFill");
    const qreal before = fill->width();
    PropertyTrace width(fill, "width");
    s.flow->letsGo();
    QTRY_VERIFY(s.item("permissionsStep"));
    clock.advance(1000);
    const qreal after = fill->width();
    QVERIFY2(after > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    QVERIFY(width.passedBetween(before, after));
  }

  // The preference row's box and mark fade as it flips, the primary button
  // shrinks as it is pressed and the intro video's frame rises into place;
  // with reduced motion each change shows at once.
  void stepControlsFollowReducedMotion_data() {
    QTest::addColumn<QString>("transition");
    QTest::addColumn<bool>("reduceMotion");
    for (const char* transition : {"checkbox", "press", "video"}) {
      QTest::addRow("%s, motion", transition) << QString::fromLatin1(transition) << false;
      QTest::addRow("%s, reduce motion", transition) << QString::fromLatin1(transition) << true;
    }
  }
  void stepControlsFollowReducedMotion() {
    QFETCH(QString, transition);
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);

    if (transition == QLatin1String("video")) {
      QQuickView view;
      KelvoQml::prepareEngine(*view.engine());
      view.resize(1100, 760);
      AnimationClock clock;  // the reveal's frames come from the test
      view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Onboarding/KelvoOnboardingIntroVideoLayer.qml")));
      QQuickItem* layer = view.rootObject();
      QVERIFY2(layer, qPrintable(QDebug::toString(view.errors())));
      PropertyTrace reveal(layer, "revealProgress");
      view.show();
      QTRY_VERIFY(layer->property("videoReveal").toBool());
      QVERIFY(clock.finish());
      QCOMPARE(layer->opacity(), 1.0);
      QCOMPARE(reveal.passedBetween(0, 1), !reduceMotion);
      return;
    }

    bool trusted = true;
    QString loginItemError;
    QStringList calls;
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744),
             playedSystem(trusted, loginItemError, calls));
    QVERIFY(WindowWait::exposed(&s.view));
    s.flow->letsGo();
    s.flow->completePermissions();
    QTRY_VERIFY(s.item("preferencesStep"));
    // The artwork loops, so time is stepped on rather than run to an end.
    AnimationClock clock;
    clock.advance(1000);

    if (transition == QLatin1String("press")) {
      QQuickItem* button = s.must("getStartedButton");
      PropertyTrace scale(button, "scale");
      const QPoint at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
      QTest::mousePress(&s.view, Qt::LeftButton, {}, at);
      clock.advance(500);
      QCOMPARE(button->scale(), 0.985);
      QCOMPARE(scale.passedBetween(1, 0.985), !reduceMotion);
      QTest::mouseRelease(&s.view, Qt::LeftButton, {}, at);
      return;
    }

    QQuickItem* row = s.must("shareAnalyticsCheckbox");
    QVERIFY(!row->property("isOn").toBool());
    QQuickItem* mark = nullptr;
    QList<QQuickItem*> pending{row};
    while (!pending.isEmpty() && !mark) {
      QQuickItem* item = pending.takeFirst();
      if (item->property("symbolName").toString() == QLatin1String("checkmark")) mark = item;
      pending << item->childItems();
    }
    QVERIFY(mark);
    const QColor off = row->property("color").value<QColor>();
    PropertyTrace markFade(mark, "opacity");
    s.click(row);
    QVERIFY(row->property("isOn").toBool());
    clock.advance(AnimationClock::kFrameMs);
    const QColor between = row->property("color").value<QColor>();
    clock.advance(500);
    const QColor on = row->property("color").value<QColor>();
    QVERIFY(on != off);
    QCOMPARE(between != on, !reduceMotion);
    QCOMPARE(mark->opacity(), 1.0);
    QCOMPARE(markFade.passedBetween(0, 1), !reduceMotion);
  }

  // The curves of the changes that move: the progress fill follows a step
  // with the flow's ease-in-out of 0.18 s, the primary button shrinks with an
  // ease-out of 0.14 s, and the intro video's frame rises with an ease-out of
  // 0.78 s.
  void stepMotionAlongItsCurves_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QEasingCurve>("curve");
    QTest::newRow("progress fill") << "progress" << 180 << KelvoMotion::easeInOut();
    QTest::newRow("primary button pressed") << "press" << 140 << KelvoMotion::easeOut();
    QTest::newRow("video frame rising") << "video" << 780 << KelvoMotion::easeOut();
  }
  void stepMotionAlongItsCurves() {
    QFETCH(QString, change);
    QFETCH(int, durationMs);
    QFETCH(QEasingCurve, curve);
    QList<double> path;
    if (change == QLatin1String("video")) {
      QQuickView view;
      KelvoQml::prepareEngine(*view.engine());
      view.resize(1100, 760);
      AnimationClock clock;  // the reveal's frames come from the test
      view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Onboarding/KelvoOnboardingIntroVideoLayer.qml")));
      QQuickItem* layer = view.rootObject();
      QVERIFY2(layer, qPrintable(QDebug::toString(view.errors())));
      view.show();
      QTRY_VERIFY(layer->property("videoReveal").toBool());
      path = AnimationTiming::follow(clock, [layer] { return layer->property("revealProgress").toDouble(); }, 2000);
    } else {
      bool trusted = true;
      QString loginItemError;
      QStringList calls;
      Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744),
               playedSystem(trusted, loginItemError, calls));
      QVERIFY(WindowWait::exposed(&s.view));
      AnimationClock clock;  // the frames come from the test (the artwork loops: time is stepped)
      clock.advance(1000);
      if (change == QLatin1String("progress")) {
        QQuickItem* fill = s.item("progressBar", "progressFill");
        s.flow->letsGo();
        path = AnimationTiming::follow(clock, [fill] { return fill->width(); });
      } else {
        QQuickItem* button = s.must("letsGoButton");
        const QPoint at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mousePress(&s.view, Qt::LeftButton, {}, at);
        path = AnimationTiming::follow(clock, [button] { return button->scale(); });
        QTest::mouseMove(&s.view, QPoint(4, 4));
        QTest::mouseRelease(&s.view, Qt::LeftButton, {}, QPoint(4, 4));
      }
    }
    const QString timing = AnimationTiming::differences(path, durationMs, curve);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
  }

  // A step change cross-fades: the step it leaves stays in view as it was
  // shown, fading out while the new one fades in, and at the end only the
  // new one is left. The window's steps do so over 0.18 s, with reduced
  // motion too; the card's leaving step also sinks 8 points as the new one
  // rises 8, and with reduced motion the card changes at once.
  void stepChangesCrossFade_data() {
    QTest::addColumn<bool>("card");
    QTest::addColumn<bool>("reduceMotion");
    for (const bool card : {false, true})
      for (const bool reduce : {false, true})
        QTest::addRow("%s, %s", card ? "card" : "window", reduce ? "reduce motion" : "motion") << card << reduce;
  }
  void stepChangesCrossFade() {
    QFETCH(bool, card);
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    Screen s(card ? Mode::authOnly : Mode::fullOnboarding,
             card ? KelvoOnboardingAccountSetup::accountless : KelvoOnboardingAccountSetup::emailSignUp,
             card ? QSize(480, 600) : QSize(1176, 744));
    QVERIFY(WindowWait::exposed(&s.view));
    AnimationClock clock;  // the frames come from the test (the artwork loops: time is stepped)
    s.flow->setEmail(QStringLiteral("ann@example.com"));
    clock.advance(1000);
    QQuickItem* shown = s.must(card ? "signInCard" : "stepContent");
    const QImage before = s.view.grabWindow();
    const QRect area = (shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height())).toRect());

    if (card) s.flow->goToLoginPasswordIfReady();
    else s.flow->letsGo();
    QCOMPARE(s.flow->step(), card ? S::loginPassword : S::email);
    QQuickItem* leaving = s.must(card ? "leavingCard" : "leavingStep");
    if (card && reduceMotion) {
      QVERIFY(!leaving->isVisible());
      QCOMPARE(shown->opacity(), 1.0);
      QCOMPARE(shown->y(), 0.0);
      return;
    }
    QVERIFY(leaving->isVisible());
    QCOMPARE(leaving->opacity(), 1.0);
    QCOMPARE(shown->opacity(), 0.0);
    // Its picture is the step before as the window showed it.
    const QImage picture = qobject_cast<KelvoSnapshot*>(leaving)->image();
    const QImage old = before.copy(QRect(area.topLeft() * before.devicePixelRatio(), area.size() * before.devicePixelRatio()));
    QCOMPARE(picture.size(), old.size());
    int differing = 0;
    for (int y = 0; y < old.height(); y += 2)
      for (int x = 0; x < old.width(); x += 2) differing += picture.pixel(x, y) != old.pixel(x, y);
    QVERIFY2(differing * 4 * 100 < old.width() * old.height(), qPrintable(QString::number(differing)));

    // Half way, both are in view, each part seen through.
    clock.advance(card ? 160 : 96);
    QVERIFY2(leaving->isVisible() && leaving->opacity() > 0.05 && leaving->opacity() < 0.95, qPrintable(QString::number(leaving->opacity())));
    QVERIFY2(shown->opacity() > 0.05 && shown->opacity() < 0.95, qPrintable(QString::number(shown->opacity())));
    if (card) {
      QVERIFY2(leaving->y() > 0 && leaving->y() < 8, qPrintable(QString::number(leaving->y())));
      QVERIFY2(shown->y() > 0 && shown->y() < 8, qPrintable(QString::number(shown->y())));
    }
    const QImage between = s.view.grabWindow();
    if (const QString dir = qEnvironmentVariable("KELVO_GRAB_DIR"); !dir.isEmpty())
      between.save(QStringLiteral("%1/onboarding-cross-fade-%2.png").arg(dir, QLatin1String(card ? "card" : "window")));
    clock.advance(600);
    QCOMPARE(shown->opacity(), 1.0);
    QVERIFY(!leaving->isVisible());
    QVERIFY(!leaving->property("hasImage").toBool());
  }

  // The steps' primary buttons: the label's minimum width and the button's
  // 22 points on either side, as their labels are shorter; each tells a
  // screen reader it is the default button, the one Return presses.
  void primaryButtonsKeepTheirWidths_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("width");
    QTest::newRow("Let's go") << "letsGoButton" << 148.0 + 44;
    QTest::newRow("Continue") << "permissionsContinueButton" << 136.0 + 44;
    QTest::newRow("Get started") << "getStartedButton" << 142.0 + 44;
  }
  void primaryButtonsKeepTheirWidths() {
    QFETCH(QString, button);
    QFETCH(double, width);
    bool trusted = true;
    QString loginItemError;
    QStringList calls;
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744),
             playedSystem(trusted, loginItemError, calls));
    QVERIFY(WindowWait::exposed(&s.view));
    if (button != QLatin1String("letsGoButton")) s.flow->letsGo();
    if (button == QLatin1String("getStartedButton")) s.flow->completePermissions();
    QTRY_VERIFY(s.item(qPrintable(button)) && s.item(qPrintable(button))->isVisible());
    QQuickItem* shown = s.must(qPrintable(button));
    QCOMPARE(shown->width(), width);
    QCOMPARE(shown->height(), 48.0);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(element && element->state().defaultButton);
  }

  // Every part of a preference row eases out over 0.14 s as it flips: the
  // row's fill and stroke, the box's fill and border, the mark and the halo;
  // with reduced motion each shows its new look at once.
  void preferenceRowPartsEaseOut_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("reduceMotion");
    for (const char* part : {"row fill", "row stroke", "box fill", "box border", "box border width", "mark", "halo"})
      for (const bool reduce : {false, true})
        QTest::addRow("%s, %s", part, reduce ? "reduce motion" : "motion") << QString::fromLatin1(part) << reduce;
  }
  void preferenceRowPartsEaseOut() {
    QFETCH(QString, part);
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    bool trusted = true;
    QString loginItemError;
    QStringList calls;
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744),
             playedSystem(trusted, loginItemError, calls));
    QVERIFY(WindowWait::exposed(&s.view));
    s.flow->letsGo();
    s.flow->completePermissions();
    QTRY_VERIFY(s.item("preferencesStep"));
    QQuickItem* row = s.must("shareAnalyticsCheckbox");
    QVERIFY(!row->property("isOn").toBool());
    QQuickItem* box = visualChild(row, QLatin1String("checkBox"));
    QQuickItem* halo = visualChild(row, QLatin1String("checkHalo"));
    QQuickItem* mark = nullptr;
    QList<QQuickItem*> pending{row};
    while (!pending.isEmpty() && !mark) {
      QQuickItem* item = pending.takeFirst();
      if (item->property("symbolName").toString() == QLatin1String("checkmark")) mark = item;
      pending << item->childItems();
    }
    QVERIFY(box && halo && mark);
    const auto alphaOf = [](QQuickItem* item, const char* property) {
      return [item, property] { return QQmlProperty::read(item, QLatin1String(property)).value<QColor>().alphaF(); };
    };
    std::function<double()> value;
    if (part == QLatin1String("row fill")) value = alphaOf(row, "color");
    else if (part == QLatin1String("row stroke")) value = alphaOf(row, "border.color");
    else if (part == QLatin1String("box fill")) value = alphaOf(box, "color");
    else if (part == QLatin1String("box border")) value = alphaOf(box, "border.color");
    else if (part == QLatin1String("box border width"))
      value = [box] { return QQmlProperty::read(box, QStringLiteral("border.width")).toDouble(); };
    else if (part == QLatin1String("halo")) value = alphaOf(halo, "border.color");
    else value = [mark] { return mark->opacity(); };
    const double off = value();

    AnimationClock clock;  // the frames come from the test (the artwork loops: time is stepped)
    clock.advance(1000);
    QCOMPARE(value(), off);
    s.click(row);
    QVERIFY(row->property("isOn").toBool());
    const auto path = AnimationTiming::follow(clock, value);
    QVERIFY(path.last() != off);
    if (reduceMotion) {
      QCOMPARE(path.first(), path.last());
    } else {
      const QString timing = AnimationTiming::differences(path, 140, KelvoMotion::easeOut());
      QVERIFY2(timing.isEmpty(), qPrintable(timing));
    }
  }

  void laterStepsByMouse() {
    bool trusted = false;
    QString loginItemError = QStringLiteral("refused");
    QStringList calls;
    KelvoOnboardingSystem system = playedSystem(trusted, loginItemError, calls);
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744), std::move(system));
    QVERIFY(WindowWait::exposed(&s.view));
    s.flow->letsGo();
    QTRY_VERIFY(s.item("permissionsStep"));
    // No control over other apps' windows: one sentence, and Continue still goes on.
    QVERIFY(s.must("permissionsContinueButton")->isEnabled());
    const QString shown = texts(s.must("permissionsStep"));
    QVERIFY(shown.contains(KelvoOnboardingFlowView::kAppControlUnavailableMessage));
    for (const char* text : {"Set up permissions", "Not available", "3 more browsers",
                             "The Kelvo extension is needed only in browsers where a preset blocks websites."})
      QVERIFY2(shown.contains(QLatin1String(text)), text);
    QVERIFY(distinctColours(s.grab("permissions")) > 20);
    // The first row's button asks for that browser.
    s.click(s.item("permissionsStep", "browserRow_id.chrome")->childItems().last()->childItems().last());
    QCOMPARE(calls, QStringList{"id.chrome"});
    // The trust arrives while the step is shown; Continue moves on.
    trusted = true;
    s.flow->applicationBecameActive();
    QTRY_VERIFY(texts(s.must("permissionsStep")).contains(QLatin1String("Allowed")));
    s.click(s.must("permissionsContinueButton"));
    QTRY_VERIFY(s.item("preferencesStep"));
    QCOMPARE(s.must("shareAnalyticsCheckbox")->property("isOn").toBool(), false);
    QCOMPARE(s.must("openAtLoginCheckbox")->property("isOn").toBool(), true);
    QVERIFY(distinctColours(s.grab("preferences")) > 20);
    s.click(s.must("shareAnalyticsCheckbox"));
    QVERIFY(s.flow->shareAnalytics());
    // Open at login refused: the box with its two ways on.
    s.click(s.must("getStartedButton"));
    QTRY_VERIFY(s.must("loginItemErrorBox")->isVisible());
    s.grab("preferences-error");
    s.click(s.must("continueWithoutOpenAtLoginButton"));
    QTRY_VERIFY(s.item("introStep"));
    QCOMPARE(calls.mid(1), (QStringList{"consent 1", "consent 1"}));
    QTRY_VERIFY(s.flow->introPlaybackStarted());
    s.grab("intro");
    s.clock.advance(KelvoOnboardingFlowView::kIntroDurationSeconds);
    QCOMPARE(s.completions, 1);
  }


  // Where the web engine does not run (this test never starts it), the intro
  // draws the title page's words itself and starts the intro with them shown.
  void introWithoutTheWebEngineShowsTheTitlePage() {
    QVERIFY(!KelvoIntroWeb::available());
    // Its words lay out in one pass: no binding feeds on itself.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("[Bb]inding loop")));
    bool trusted = true;
    QString loginItemError;
    QStringList calls;
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744),
             playedSystem(trusted, loginItemError, calls));
    QVERIFY(WindowWait::exposed(&s.view));
    s.flow->letsGo();
    s.flow->completePermissions();
    s.flow->completePreferences();
    QCOMPARE(s.flow->step(), S::intro);
    QTRY_VERIFY(s.flow->introPlaybackStarted());
    QQuickItem* title = s.item("introStep", "nativeTitleLayer");
    QVERIFY(title->isVisible());
    QCOMPARE(title->opacity(), 1.0);
    QVERIFY(!s.item("introStep", "webTitleLayer")->property("active").toBool());
    QCOMPARE(visibleTexts(title), (QStringList{"Kelvo", "Stay focused on what matters"}));
    // Both lines are inside the stage, the wordmark above the line.
    QQuickItem* wordmark = visualChild(title, QLatin1String("introWordmark"));
    QQuickItem* subtitle = visualChild(title, QLatin1String("introSubtitle"));
    QVERIFY(wordmark && subtitle);
    const QRectF stage(0, 0, s.view.width(), s.view.height());
    const QRectF big = wordmark->mapRectToScene(QRectF(0, 0, wordmark->width(), wordmark->height()));
    const QRectF line = subtitle->mapRectToScene(QRectF(0, 0, subtitle->width(), subtitle->height()));
    QVERIFY(stage.contains(big) && stage.contains(line));
    QVERIFY(big.bottom() <= line.top());
    QVERIFY(distinctColours(s.grab(QStringLiteral("intro-native-title"))) > 20);
  }

  // Every pressable control of the steps, by keyboard and by screen reader:
  // Tab reaches it, a ring is drawn only on the control that has the
  // keyboard, and Space or the accessibility press (or toggle) action does
  // what a click does. Return stays the step's default action ("Let's go",
  // "Get started", nothing on the account step's form while it cannot be
  // sent) on every control but a link button, which Return presses as Space
  // does; Space presses the focused control.
  void controlsByKeyboardAndScreenReader_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("how");  // a key, or an accessibility action
    QTest::addColumn<QString>("outcome");
    const int welcome = int(S::welcome), password = int(S::password), permissions = int(S::permissions),
              preferences = int(S::preferences), intro = int(S::intro);
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    QTest::newRow("welcome Terms: Space opens it") << welcome << "termsLink" << "Space" << "terms";
    QTest::newRow("welcome Privacy Policy: Return lets go") << welcome << "privacyLink" << "Return" << "letsGo";
    QTest::newRow("welcome Terms: Return lets go") << welcome << "termsLink" << "Return" << "letsGo";
    QTest::newRow("welcome Sign in: Space signs in") << welcome << "signInLink" << "Space" << "signIn";
    QTest::newRow("welcome Sign in: Return signs in") << welcome << "signInLink" << "Return" << "signIn";
    QTest::newRow("welcome Terms: press opens it") << welcome << "termsLink" << press << "terms";
    QTest::newRow("Terms of Use: Return is the form's, not sendable yet") << password << "termsLink" << "Return" << "stays";
    QTest::newRow("Terms of Use: press opens it") << password << "termsLink" << press << "terms";
    QTest::newRow("Privacy Policy: Space opens it") << password << "privacyLink" << "Space" << "privacy";
    QTest::newRow("Privacy Policy: press opens it") << password << "privacyLink" << press << "privacy";
    // The Accessibility card has no button here: trust is the window manager's, never asked for by the program.
    QTest::newRow("browser Allow: Space asks that browser") << permissions << "browserActionButton" << "Space" << "id.chrome";
    QTest::newRow("browser Allow focused: Return continues") << permissions << "browserActionButton" << "Return" << "continue";
    QTest::newRow("Share analytics: Space ticks it") << preferences << "shareAnalyticsCheckbox" << "Space" << "shareAnalytics";
    QTest::newRow("Share analytics: press ticks it") << preferences << "shareAnalyticsCheckbox" << press << "shareAnalytics";
    QTest::newRow("Open at login: Space unticks it") << preferences << "openAtLoginCheckbox" << "Space" << "noOpenAtLogin";
    QTest::newRow("Open at login: toggle unticks it") << preferences << "openAtLoginCheckbox" << toggle << "noOpenAtLogin";
    QTest::newRow("Open at login focused: Return gets started") << preferences << "openAtLoginCheckbox" << "Return" << "getStarted";
    QTest::newRow("Skip intro: Space skips") << intro << "skipIntroButton" << "Space" << "skip";
    QTest::newRow("Skip intro: Return skips") << intro << "skipIntroButton" << "Return" << "skip";
    QTest::newRow("Skip intro: press skips") << intro << "skipIntroButton" << press << "skip";
    QTest::newRow("Let's go: Space goes on") << welcome << "letsGoButton" << "Space" << "letsGo";
    QTest::newRow("Accept terms: Space ticks it") << password << "termsBox" << "Space" << "acceptedTerms";
    QTest::newRow("Accept terms: toggle ticks it") << password << "termsBox" << toggle << "acceptedTerms";
    QTest::newRow("Accept terms focused: Return is the form's, not sendable yet") << password << "termsBox" << "Return" << "stays";
    QTest::newRow("Get started: Space gets started") << preferences << "getStartedButton" << "Space" << "getStarted";
    QTest::newRow("Continue: Space goes on") << permissions << "permissionsContinueButton" << "Space" << "continue";
    QTest::newRow("Close: Space closes the window") << welcome << "onboardingCloseButton" << "Space" << "closed";
    QTest::newRow("Close: press closes the window") << welcome << "onboardingCloseButton" << press << "closed";
    QTest::newRow("Close focused: Return closes the window") << welcome << "onboardingCloseButton" << "Return" << "closes";
  }
  void controlsByKeyboardAndScreenReader() {
    QFETCH(int, step);
    QFETCH(QString, control);
    QFETCH(QString, how);
    QFETCH(QString, outcome);
    const S target = S(step);
    // The Continue row needs the trust that the Accessibility card waits for.
    bool trusted = target != S::permissions || outcome == QLatin1String("continue");
    QString loginItemError;
    QStringList calls;
    KelvoOnboardingSystem system = playedSystem(trusted, loginItemError, calls);
    system.startAccessibilityGrantFlow = [&](std::function<void()>) { calls << QStringLiteral("accessibility"); };
    system.promptForAccessibilityTrust = [] {};
    const auto setup = target == S::password ? KelvoOnboardingAccountSetup::emailSignUp : KelvoOnboardingAccountSetup::accountless;
    Screen s(Mode::fullOnboarding, setup, QSize(1176, 744), std::move(system));
    QVERIFY(WindowWait::active(&s.view));
    if (target == S::password) {
      s.flow->letsGo();
      s.flow->setEmail(QStringLiteral("ann@example.com"));
      s.flow->primaryAuthAction();
    } else if (target != S::welcome) {
      s.flow->letsGo();
      if (target != S::permissions) s.flow->completePermissions();
      if (target == S::intro) s.flow->completePreferences();
    }
    QCOMPARE(s.flow->step(), target);
    const char* stepName = target == S::welcome       ? "welcomeStep"
                           : target == S::password    ? "accountStep"
                           : target == S::permissions ? "permissionsStep"
                           : target == S::preferences ? "preferencesStep"
                                                      : "introStep";
    QTRY_VERIFY(s.item(stepName));
    // The window's close button lies over every step, outside the step's page.
    const auto controlItem = [&]() -> QQuickItem* {
      QQuickItem* found = visualChild(s.view.rootObject(), QLatin1String(qPrintable(control)));
      return found ? found : &s.missing;
    };
    QTRY_VERIFY(controlItem()->isVisible());
    s.settleFocus();
    // The pages passed on the way go, as the event loop would have removed
    // them by now: their default buttons no longer share Return.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    calls.clear();
    opened.clear();
    if (how.startsWith(QLatin1String("Space")) || how.startsWith(QLatin1String("Return"))) {
      // Every ring shown, the window's own included, is on the control with
      // the keyboard, and every control Tab stops at (a text box aside, whose
      // border shows it) shows one.
      const auto ringsOnFocus = [&] { return s.ringsOnFocus(); };
      for (int i = 0; i < 30; ++i) {
        QQuickItem* focused = s.view.activeFocusItem();
        if (focused && focused->objectName() == control) break;
        QTest::keyClick(&s.view, Qt::Key_Tab);
        focused = s.view.activeFocusItem();
        const bool textBox = focused && focused->inherits("QQuickTextInput");
        QVERIFY2(ringsOnFocus() == (textBox ? 0 : 1), qPrintable(focused ? focused->objectName() : QString()));
      }
      QQuickItem* focused = s.view.activeFocusItem();
      QVERIFY(focused);
      QCOMPARE(focused->objectName(), control);
      QCOMPARE(ringsOnFocus(), 1);
      QTest::keyClick(&s.view, how == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    } else {
      QQuickItem* item = controlItem();
      QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(item);
      QVERIFY(a11y);
      QVERIFY(!a11y->text(QAccessible::Name).isEmpty());
      const QAccessible::Role role = control.endsWith(QLatin1String("Link"))        ? QAccessible::Link
                                     : control.endsWith(QLatin1String("Checkbox")) ? QAccessible::CheckBox
                                                                                   : QAccessible::Button;
      // The terms box is a Qt Quick Controls button, whose role Qt 6.4 keeps at Button.
      if (control != QLatin1String("termsBox")) QCOMPARE(a11y->role(), role);
      if (role == QAccessible::CheckBox) {
        QVERIFY(a11y->state().checkable);
        QCOMPARE(bool(a11y->state().checked), item->property("isOn").toBool());
      }
      QVERIFY(a11y->actionInterface());
      QVERIFY(a11y->actionInterface()->actionNames().contains(how));
      a11y->actionInterface()->doAction(how);
    }
    if (outcome == QLatin1String("terms") || outcome == QLatin1String("privacy")) {
      QCOMPARE(opened, QList<QUrl>{outcome == QLatin1String("terms") ? KelvoOnboardingLinks::termsURL()
                                                                      : KelvoOnboardingLinks::privacyURL()});
      QVERIFY(!s.flow->acceptedTerms());  // a link leaves the box alone
    } else if (outcome == QLatin1String("shareAnalytics")) {
      QVERIFY(s.flow->shareAnalytics());
    } else if (outcome == QLatin1String("noOpenAtLogin")) {
      QVERIFY(!s.flow->openAtLogin());
      QCOMPARE(s.flow->step(), S::preferences);  // the step's default button was not pressed
    } else if (outcome == QLatin1String("getStarted")) {
      QCOMPARE(s.flow->step(), S::intro);
      QVERIFY(s.flow->openAtLogin());  // the focused box was not flipped
      QCOMPARE(calls, QStringList{"consent 0"});
    } else if (outcome == QLatin1String("skip")) {
      QCOMPARE(s.completions, 1);
    } else if (outcome == QLatin1String("letsGo")) {
      QCOMPARE(s.flow->step(), S::permissions);
    } else if (outcome == QLatin1String("signIn")) {
      QCOMPARE(s.flow->step(), S::email);
    } else if (outcome == QLatin1String("closes")) {
      QCOMPARE(s.flow->step(), target);  // the step's default button was not pressed
      QVERIFY(!s.view.isVisible());
    } else if (outcome == QLatin1String("stays")) {
      QCOMPARE(s.flow->step(), target);
      QVERIFY(!s.flow->acceptedTerms());
      QVERIFY(calls.isEmpty());
      QVERIFY(s.account.calls.empty());
    } else if (outcome == QLatin1String("acceptedTerms")) {
      QVERIFY(s.flow->acceptedTerms());
      QCOMPARE(s.flow->step(), S::password);
    } else if (outcome == QLatin1String("continue")) {
      QCOMPARE(s.flow->step(), S::preferences);
      QVERIFY2(calls.isEmpty(), qPrintable(calls.join(", ")));  // no browser was asked
    } else if (outcome == QLatin1String("closed")) {
      QTRY_VERIFY(!s.view.isVisible());
    } else {
      QCOMPARE(calls, QStringList{outcome});
    }
    if (outcome != QLatin1String("terms") && outcome != QLatin1String("privacy")) QVERIFY(opened.isEmpty());
  }

  // An account step with a valid e-mail entered, in the window or on the
  // sign-in card; the code step's resend is open (its minute is over).
  static std::unique_ptr<Screen> accountStep(bool card, const QString& state) {
    const bool signUp = !card && state == QLatin1String("email");
    auto s = std::make_unique<Screen>(card ? Mode::authOnly : Mode::fullOnboarding,
                                      signUp ? KelvoOnboardingAccountSetup::emailSignUp : KelvoOnboardingAccountSetup::accountless,
                                      card ? QSize(480, 600) : QSize(1176, 744));
    if (!card) {
      if (signUp) s->flow->letsGo();
      else s->flow->signInFromWelcome();
    }
    s->flow->setEmail(QStringLiteral("ann@example.com"));
    if (state == QLatin1String("loginPassword")) s->flow->goToLoginPasswordIfReady();
    if (state == QLatin1String("signInCode")) {
      s->flow->primaryAuthAction();
      s->account.last().succeed();
      s->clock.advance(60);
    }
    return s;
  }

  // Every account step of the window, at its smallest and its usual size:
  // each part of the form lies inside the window and clear of every other,
  // and the action row stands its step's distance below the fields (a step
  // without a block of its own keeps no room for one).
  void accountStepsFitTheWindow_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("codeRoute");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("code");  // typed into the code boxes: fewer than six show a hint
    QTest::addColumn<double>("actionGap");  // fields' bottom to the action button; 0: something between
    const struct { const char* name; S step; bool codeRoute; const char* fields; const char* code; double gap; } steps[] = {
        {"email, sign-up", S::email, false, "emailField", "", 0},
        {"email, code route", S::email, true, "emailField", "", 0},
        {"loginPassword", S::loginPassword, true, "passwordField", "", 30},
        {"password", S::password, false, "passwordField", "", 0},
        {"otp", S::otp, false, "codeField", "", 36},
        {"signInCode", S::signInCode, true, "codeField", "", 36},
        {"signInCode with its hint", S::signInCode, true, "codeField", "123", 0},
        {"resetOTP", S::resetOTP, true, "codeField", "", 36},
        {"resetPassword", S::resetPassword, true, "newPasswordField", "", 30},
    };
    for (const QSize size : {QSize(1080, 672), QSize(1176, 744)})
      for (const auto& step : steps)
        QTest::addRow("%dx%d %s", size.width(), size.height(), step.name)
            << size << int(step.step) << step.codeRoute << QString::fromLatin1(step.fields)
            << QString::fromLatin1(step.code) << step.gap;
  }
  void accountStepsFitTheWindow() {
    QFETCH(QSize, size);
    QFETCH(int, step);
    QFETCH(bool, codeRoute);
    QFETCH(QString, fields);
    QFETCH(QString, code);
    QFETCH(double, actionGap);
    Screen s(Mode::fullOnboarding, codeRoute ? KelvoOnboardingAccountSetup::accountless : KelvoOnboardingAccountSetup::emailSignUp, size);
    QVERIFY(WindowWait::exposed(&s.view));
    if (codeRoute) s.flow->signInFromWelcome();
    else s.flow->letsGo();
    s.flow->setEmail(QStringLiteral("ann@example.com"));
    s.flow->goTo(S(step));
    if (!code.isEmpty()) s.flow->setOtpCode(code);
    QTRY_VERIFY(s.item(qPrintable(fields)) && s.item("primaryAction"));
    {
      AnimationClock clock;  // past the step's fade (the artwork loops: time is stepped)
      clock.advance(1000);
    }
    s.grab(QStringLiteral("fit-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));

    QQuickItem* form = s.must("accountStep");
    const QRectF window(QPointF(0, 0), QSizeF(s.view.size()));
    const char* parts[] = {"authTitle", "emailField", "passwordField", "codeField", "newPasswordField", "authMessage",
                           "termsCheckbox", "haveAccountLink", "primaryAction", "forgotPasswordLink", "usePasswordLink",
                           "differentEmailLink", "backLink", "resendRow"};
    QList<QPair<QString, QRectF>> shown;
    for (const char* name : parts) {
      QQuickItem* part = visualChild(form, QLatin1String(name));
      if (!part || !part->isVisible() || part->width() <= 0 || part->height() <= 0) continue;
      const QRectF at = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
      QVERIFY2(window.contains(at), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 is outside the window")
                                                   .arg(QLatin1String(name)).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
      for (const auto& [other, otherAt] : shown)
        QVERIFY2(!at.intersects(otherAt), qPrintable(QStringLiteral("%1 overlaps %2 by %3 px")
                                                        .arg(QLatin1String(name), other).arg(at.intersected(otherAt).height())));
      shown << qMakePair(QString::fromLatin1(name), at);
    }
    QVERIFY(shown.size() >= 4);
    if (actionGap > 0) {
      QQuickItem* field = visualChild(form, QLatin1String(qPrintable(fields)));
      QQuickItem* action = visualChild(form, QLatin1String("primaryAction"));
      const qreal fieldBottom = field->mapToScene(QPointF(0, field->height())).y();
      QCOMPARE(action->mapToScene(QPointF(0, 0)).y() - fieldBottom, actionGap);
    }
  }

  // Back to the welcome step from the keys: a screen reader hears where it
  // came, the step's heading, as for every other step.
  void backToWelcomeSaysItsHeading() {
    auto s = accountStep(false, QStringLiteral("codeEmail"));
    QVERIFY(WindowWait::active(&s->view));
    QTRY_VERIFY(s->item("backLink") && s->must("backLink")->isVisible());
    s->settleFocus();
    QStringList told;
    AccessibilityAnnouncement::setSink([&told](QAccessibleEvent& event) {
      if (QAccessibleInterface* element = event.accessibleInterface()) told << element->text(QAccessible::Name);
    });
    const auto stopListening = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    QVERIFY(s->tabTo(QStringLiteral("backLink")));
    QTest::keyClick(&s->view, Qt::Key_Space);
    QCOMPARE(int(s->flow->step()), int(S::welcome));
    QTRY_VERIFY2(told.contains(QStringLiteral("Welcome to Kelvo")), qPrintable(told.join(" | ")));
    QTRY_VERIFY(s->item("welcomeTitle"));
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(s->must("welcomeTitle"));
    QVERIFY(title);
    QCOMPARE(title->role(), QAccessible::Heading);
    QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Welcome to Kelvo"));
  }

  // The account steps' links, the sign-in card's links and footer buttons and
  // its action button: Tab reaches each with its ring and Space presses it as
  // a click does. Return presses a link or footer button as Space does; on
  // the card's close button it stays the action button's (nothing while that
  // cannot be pressed).
  void accountControlsByKeyboard_data() {
    QTest::addColumn<bool>("card");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("step");         // the step after the press
    QTest::addColumn<QStringList>("calls");  // the account requests it sent
    QTest::addColumn<bool>("closes");        // the card or the window
    const int email = int(S::email), loginPassword = int(S::loginPassword), signInCode = int(S::signInCode),
              welcome = int(S::welcome);
    const QStringList none;
    const QStringList codeRequest{"requestEmailOTP"}, resetRequest{"requestPasswordResetOTP"};
    QTest::newRow("I already have an account: Return") << false << "email" << "haveAccountLink" << "Return" << loginPassword << none << false;
    QTest::newRow("I already have an account: Space") << false << "email" << "haveAccountLink" << "Space" << loginPassword << none << false;
    QTest::newRow("code route Use password instead: Return") << false << "codeEmail" << "usePasswordLink" << "Return" << loginPassword << none << false;
    QTest::newRow("code route Back: Space") << false << "codeEmail" << "backLink" << "Space" << welcome << none << false;
    QTest::newRow("code route Back: Return") << false << "codeEmail" << "backLink" << "Return" << welcome << none << false;
    QTest::newRow("Forgot password: Space") << false << "loginPassword" << "forgotPasswordLink" << "Space" << loginPassword << resetRequest << false;
    QTest::newRow("Forgot password: Return") << false << "loginPassword" << "forgotPasswordLink" << "Return" << loginPassword << resetRequest << false;
    QTest::newRow("Use a different email: Return") << false << "loginPassword" << "differentEmailLink" << "Return" << email << none << false;
    QTest::newRow("code Use password instead: Space") << false << "signInCode" << "usePasswordLink" << "Space" << loginPassword << none << false;
    QTest::newRow("code Use a different email: Space") << false << "signInCode" << "differentEmailLink" << "Space" << email << none << false;
    QTest::newRow("Resend code: Space") << false << "signInCode" << "resendLink" << "Space" << signInCode << codeRequest << false;
    QTest::newRow("Resend code: Return") << false << "signInCode" << "resendLink" << "Return" << signInCode << codeRequest << false;
    QTest::newRow("card Use password instead: Space") << true << "email" << "usePasswordLink" << "Space" << loginPassword << none << false;
    QTest::newRow("card Use password instead: Return") << true << "email" << "usePasswordLink" << "Return" << loginPassword << none << false;
    QTest::newRow("card Send code: Space") << true << "email" << "signInCardAction" << "Space" << email << codeRequest << false;
    QTest::newRow("card Send code: Return") << true << "email" << "signInCardAction" << "Return" << email << codeRequest << false;
    QTest::newRow("card Forgot password: Space") << true << "loginPassword" << "forgotPasswordButton" << "Space" << loginPassword << resetRequest << false;
    QTest::newRow("card Forgot password: Return") << true << "loginPassword" << "forgotPasswordButton" << "Return" << loginPassword << resetRequest << false;
    QTest::newRow("card Use a different email: Return") << true << "loginPassword" << "differentEmailButton" << "Return" << email << none << false;
    QTest::newRow("card Resend code: Space") << true << "signInCode" << "resendButton" << "Space" << signInCode << codeRequest << false;
    QTest::newRow("card Resend code: Return") << true << "signInCode" << "resendButton" << "Return" << signInCode << codeRequest << false;
    QTest::newRow("card code Use a different email: Space") << true << "signInCode" << "differentEmailButton" << "Space" << email << none << false;
    // A focused close button is pressed by Return, never the form's default button.
    QTest::newRow("card Close: Return") << true << "email" << "signInCardClose" << "Return" << email << none << true;
    QTest::newRow("card Close: Enter") << true << "email" << "signInCardClose" << "Enter" << email << none << true;
    QTest::newRow("card Close: Return, on the password step") << true << "loginPassword" << "signInCardClose" << "Return" << loginPassword << none << true;
    QTest::newRow("code route Close: Return") << false << "codeEmail" << "onboardingCloseButton" << "Return" << email << none << true;
  }
  void accountControlsByKeyboard() {
    QFETCH(bool, card);
    QFETCH(QString, state);
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(int, step);
    QFETCH(QStringList, calls);
    QFETCH(bool, closes);
    auto s = accountStep(card, state);
    QVERIFY(WindowWait::active(&s->view));
    QTRY_VERIFY(s->item(control.toLatin1().constData()) && s->must(control.toLatin1().constData())->isVisible());
    s->settleFocus();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    s->account.calls.clear();
    // A screen reader learns which button Return presses, while it can be pressed.
    if (card && s->must("signInCardAction")->isEnabled()) QVERIFY(QAccessible::queryAccessibleInterface(s->must("signInCardAction"))->state().defaultButton);
    if (control == QLatin1String("signInCardClose")) {
      // The kit's close button draws a ring of its own, outside the ones counted here.
      for (int i = 0; i < 10 && s->view.activeFocusItem() != s->item("signInCardClose"); ++i)
        QTest::keyClick(&s->view, Qt::Key_Tab);
      QCOMPARE(s->view.activeFocusItem(), s->item("signInCardClose"));
    } else {
      QVERIFY(s->tabTo(control));
    }
    QTest::keyClick(&s->view, key == QLatin1String("Space")   ? Qt::Key_Space
                              : key == QLatin1String("Enter") ? Qt::Key_Enter
                                                              : Qt::Key_Return);
    QCOMPARE(int(s->flow->step()), step);
    QCOMPARE(s->account.names(), calls);
    QVERIFY(opened.isEmpty());
    QCOMPARE(s->cancels > 0 || !s->view.isVisible(), closes);
  }

  // A step that takes another's place on the account form from its link
  // ("Use a different email", by Space or Return): its heading is said, then
  // the field that took the keys, which a screen reader still busy with the
  // key let pass unsaid.
  void aNewStepOnTheSamePageSaysItsField_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
  }
  void aNewStepOnTheSamePageSaysItsField() {
    QFETCH(int, key);
    auto s = accountStep(false, QStringLiteral("loginPassword"));
    QVERIFY(WindowWait::active(&s->view));
    QTRY_VERIFY(s->item("differentEmailLink") && s->must("differentEmailLink")->isVisible());
    s->settleFocus();
    QVERIFY(s->tabTo(QStringLiteral("differentEmailLink")));
    QStringList told;  // "show <name>" for a notification shown, "focus <name>" for a focus
    AccessibilityAnnouncement::setSink([&told](QAccessibleEvent& event) {
      QAccessibleInterface* element = event.accessibleInterface();
      const QString name = element ? element->text(QAccessible::Name) : QString();
      if (event.type() == QAccessible::Focus) told << QStringLiteral("focus ") + name;
      if (event.type() == QAccessible::ObjectShow) told << QStringLiteral("show ") + name;
    });
    const auto stopListening = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    QTest::keyClick(&s->view, Qt::Key(key));
    QCOMPARE(s->flow->step(), S::email);
    QTRY_VERIFY((s->settleFocus(), s->item("emailField", "input")->hasActiveFocus()));
    const auto saidInOrder = [&] {
      const qsizetype heading = told.indexOf(QRegularExpression(QStringLiteral("^show .+")));
      return heading >= 0 && told.indexOf(QStringLiteral("focus Email"), heading) > heading;
    };
    QTRY_VERIFY2(saidInOrder(), qPrintable(told.join(QStringLiteral(" | "))));
  }

  // Tab goes through a step's controls in the order they stand on screen
  // (the close button last, as the step's own), and round again.
  void accountTabOrder_data() {
    QTest::addColumn<bool>("card");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("order");  // from the focused field on
    QTest::newRow("card, e-mail") << true << "email"
                                  << QStringList{"input", "usePasswordLink", "signInCardAction", "termsLink", "privacyLink", "signInCardClose", "input"};
    QTest::newRow("card, password") << true << "loginPassword"
                                    << QStringList{"input", "eyeButton", "differentEmailButton", "forgotPasswordButton", "signInCardClose", "input"};
    QTest::newRow("card, code") << true << "signInCode"
                                << QStringList{"codeCapture", "resendButton", "differentEmailButton", "signInCardClose", "codeCapture"};
    QTest::newRow("code") << false << "signInCode"
                          << QStringList{"codeCapture", "usePasswordLink", "differentEmailLink", "resendLink", "onboardingCloseButton", "codeCapture"};
  }
  void accountTabOrder() {
    QFETCH(bool, card);
    QFETCH(QString, state);
    QFETCH(QStringList, order);
    auto s = accountStep(card, state);
    QVERIFY(WindowWait::active(&s->view));
    s->settleFocus();
    QTRY_VERIFY(s->view.activeFocusItem() && s->view.activeFocusItem()->objectName() == order.first());
    QStringList walked{order.first()};
    while (walked.size() < order.size()) {
      QTest::keyClick(&s->view, Qt::Key_Tab);
      QQuickItem* focused = s->view.activeFocusItem();
      walked << (focused ? focused->objectName() : QString());
    }
    QCOMPARE(walked, order);
  }

  // The permission card's button (pending: neither granted nor disabled) is
  // pressed by Space and the accessibility press action, as by a click;
  // Return with the keys on it is the screen's default button's.
  void thePermissionCardButtonPressesLikeAClick_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("Space") << "Space";
    QTest::newRow("Return") << "Return";
    QTest::newRow("press") << QAccessibleActionInterface::pressAction();
  }
  void thePermissionCardButtonPressesLikeAClick() {
    QFETCH(QString, how);
    QQmlEngine engine;
    KelvoQml::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      import Kelvo.Onboarding
      Window {
        id: win
        width: 700; height: 200; visible: true; color: "black"
        property int actions: 0
        KelvoOnboardingPermissionCard {
          objectName: "card"; x: 20; y: 40; width: 640
          systemImage: "figure.stand"; title: "Accessibility"; subtitle: "Needed to block apps."
          statusTitle: "Open Settings"
          onAction: win.actions++
        }
        property int continues: 0
        KelvoOnboardingPrimaryButton {
          x: 20; y: 150; title: "Continue"; isDefaultAction: true
          onClicked: win.continues++
        }
      })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    window->requestActivate();
    QVERIFY(WindowWait::active(window));
    QQuickItem* button = visualChild(window->contentItem(), QLatin1String("permissionActionButton"));
    QVERIFY(button && button->isVisible());
    if (how == QLatin1String("click")) {
      QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    } else if (how == QLatin1String("Space") || how == QLatin1String("Return")) {
      QTest::keyClick(window, Qt::Key_Tab);
      QCOMPARE(window->activeFocusItem(), button);
      QVERIFY(visualChild(button, QLatin1String("keyboardFocusRing"))->isVisible());
      QTest::keyClick(window, how == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    } else {
      QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
      QVERIFY(a11y);
      QCOMPARE(a11y->role(), QAccessible::Button);
      QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("Open Settings"));
      a11y->actionInterface()->doAction(how);
    }
    const bool byReturn = how == QLatin1String("Return");
    QCOMPARE(root->property("actions").toInt(), byReturn ? 0 : 1);
    QCOMPARE(root->property("continues").toInt(), byReturn ? 1 : 0);
  }

  // The preferences step after a refused login item: with the keys on either
  // of the error box's buttons, Return, Enter and Space press the focused
  // button (not "Get started" behind it).
  void errorBoxButtonsFromTheKeys_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("loginItem");  // what the press asked of the login item
    QTest::newRow("Try Again: Return") << "tryAgainButton" << "Return" << "openAtLogin 1";
    QTest::newRow("Try Again: Space") << "tryAgainButton" << "Space" << "openAtLogin 1";
    QTest::newRow("Continue without: Return continues without") << "continueWithoutOpenAtLoginButton" << "Return" << "openAtLogin 0";
    QTest::newRow("Continue without: Enter continues without") << "continueWithoutOpenAtLoginButton" << "Enter" << "openAtLogin 0";
    QTest::newRow("Continue without: Space continues without") << "continueWithoutOpenAtLoginButton" << "Space" << "openAtLogin 0";
  }
  void errorBoxButtonsFromTheKeys() {
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(QString, loginItem);
    bool trusted = true;
    QString loginItemError = QStringLiteral("The login item was refused.");
    QStringList calls;
    KelvoOnboardingSystem system = playedSystem(trusted, loginItemError, calls);
    system.setOpenAtLogin = [&](bool on) {
      calls << QStringLiteral("openAtLogin %1").arg(on);
      return on ? loginItemError : QString();
    };
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744), std::move(system));
    QVERIFY(WindowWait::active(&s.view));
    s.flow->letsGo();
    s.flow->completePermissions();
    s.flow->completePreferences();
    QCOMPARE(s.flow->step(), S::preferences);
    QTRY_VERIFY(s.item("loginItemErrorBox") && s.must("loginItemErrorBox")->isVisible());
    s.settleFocus();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The next change of the login item goes through: the press shows which it asked for.
    loginItemError.clear();
    calls.clear();
    QVERIFY(s.tabTo(control));
    QTest::keyClick(&s.view, key == QLatin1String("Space") ? Qt::Key_Space
                             : key == QLatin1String("Enter") ? Qt::Key_Enter
                                                             : Qt::Key_Return);
    QCOMPARE(calls.filter(QStringLiteral("openAtLogin")), QStringList{loginItem});
    QCOMPARE(s.flow->openAtLogin(), loginItem == QLatin1String("openAtLogin 1"));
    QCOMPARE(s.flow->step(), S::intro);
    QVERIFY(!s.flow->launchAtLoginErrorMessage());
  }

  // Why "Get started" did not go on reaches a screen reader wherever the
  // keys are: the line under the step is a notification with its words.
  void openAtLoginFailureIsANotification() {
    bool trusted = true;
    QString loginItemError = QStringLiteral("The login item was refused.");
    QStringList calls;
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744),
             playedSystem(trusted, loginItemError, calls));
    QVERIFY(WindowWait::active(&s.view));
    s.flow->letsGo();
    s.flow->completePermissions();
    QTRY_VERIFY(s.item("preferencesStep"));
    s.settleFocus();
    QVERIFY(s.tabTo(QStringLiteral("getStartedButton")));
    QTest::keyClick(&s.view, Qt::Key_Space);
    QTRY_VERIFY(s.item("loginItemErrorBox") && s.must("loginItemErrorBox")->isVisible());
    const QString why = s.flow->launchAtLoginErrorMessage().value_or(QString());
    QVERIFY(why.startsWith(QStringLiteral("Could not enable Open at Login.")));
    QAccessibleInterface* line =
        QAccessible::queryAccessibleInterface(TextSizes::textItem(s.must("loginItemErrorBox"), why));
    QVERIFY(line);
    QCOMPARE(line->role(), QAccessible::Notification);
    QCOMPARE(line->text(QAccessible::Name), why);
  }

  // The welcome pitch and the preferences line keep 4 pt between their lines,
  // over the font's own line height.
  void subtitlesKeepTheirLineSpacing_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::newRow("welcome, wide") << int(S::welcome)
                                   << "Kelvo is a focus app allowing you to stay focused on what matters:"
                                   << QSize(1176, 744);
    QTest::newRow("welcome, narrow") << int(S::welcome)
                                     << "Kelvo is a focus app allowing you to stay focused on what matters:"
                                     << QSize(900, 560);
    QTest::newRow("preferences, regular") << int(S::preferences) << "Choose how Kelvo starts and improves over time."
                                          << QSize(1176, 744);
    QTest::newRow("preferences, short") << int(S::preferences) << "Choose how Kelvo starts and improves over time."
                                        << QSize(900, 560);
  }
  void subtitlesKeepTheirLineSpacing() {
    QFETCH(int, step);
    QFETCH(QString, text);
    QFETCH(QSize, size);
    bool trusted = true;
    QString loginItemError;
    QStringList calls;
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, size,
             playedSystem(trusted, loginItemError, calls));
    QVERIFY(WindowWait::exposed(&s.view));
    if (step == int(S::preferences)) {
      s.flow->letsGo();
      s.flow->completePermissions();
      QTRY_VERIFY(s.item("preferencesStep"));
    }
    QQuickItem* line = nullptr;
    QTRY_VERIFY((line = TextSizes::textItem(s.view.rootObject(), text)));
    const int lines = line->property("lineCount").toInt();
    QVERIFY(lines >= 1);
    const double pitch = QFontMetricsF(line->property("font").value<QFont>()).lineSpacing() + 4;
    QVERIFY2(qAbs(line->implicitHeight() - lines * pitch) < 0.01,
             qPrintable(QStringLiteral("%1 lines in %2, not %3 each").arg(lines).arg(line->implicitHeight()).arg(pitch)));
  }

  // The error box's two ways on are plain text buttons, 14 pt semibold, not
  // links: "Try Again" in the primary text colour, the other in the secondary.
  void errorBoxButtonsArePlainText_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("Try Again") << "tryAgainButton" << KelvoOnboardingPalette::primaryText();
    QTest::newRow("Continue without Open at Login") << "continueWithoutOpenAtLoginButton"
                                                    << KelvoOnboardingPalette::secondaryText();
  }
  void errorBoxButtonsArePlainText() {
    QFETCH(QString, control);
    QFETCH(QColor, colour);
    bool trusted = true;
    QString loginItemError = QStringLiteral("The login item was refused.");
    QStringList calls;
    Screen s(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744),
             playedSystem(trusted, loginItemError, calls));
    QVERIFY(WindowWait::exposed(&s.view));
    s.flow->letsGo();
    s.flow->completePermissions();
    s.flow->completePreferences();
    QTRY_VERIFY(s.item("loginItemErrorBox") && s.must("loginItemErrorBox")->isVisible());
    QQuickItem* label = TextSizes::textItem(s.must(control.toLatin1().constData()));
    QVERIFY(label);
    const QFont font = label->property("font").value<QFont>();
    QCOMPARE(TextSizes::pixels(label), 14.0);
    QCOMPARE(font.weight(), QFont::DemiBold);
    QVERIFY2(!font.underline(), "drawn as a link");
    QCOMPARE(label->property("color").value<QColor>().rgba(), colour.rgba());
  }

  // The preference boxes and the permission card read as one element each:
  // their texts are in its name, not offered again as texts of their own.
  void combinedControlsOfferNoTextsOfTheirOwn_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("Open at login") << "openAtLoginCheckbox"
                                   << "Open Kelvo at Login. Start Kelvo automatically when you sign in.";
    QTest::newRow("Share analytics") << "shareAnalyticsCheckbox" << "";
    QTest::newRow("card, pending") << "pendingCard" << "Accessibility. Needed to block apps. Open Settings";
    QTest::newRow("card, granted") << "grantedCard" << "Accessibility. Needed to block apps. Allowed";
    QTest::newRow("card in the permissions step") << "accessibilityCard" << "";
  }
  void combinedControlsOfferNoTextsOfTheirOwn() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QQmlEngine engine;
    std::unique_ptr<QObject> cards;
    std::unique_ptr<Screen> s;
    QQuickItem* item = nullptr;
    if (control.endsWith(QLatin1String("Card")) && control != QLatin1String("accessibilityCard")) {
      KelvoQml::prepareEngine(engine);
      QQmlComponent component(&engine);
      component.setData(R"(
        import QtQuick
        import Kelvo.Onboarding
        Window {
          width: 700; height: 300; visible: true; color: "black"
          Column {
            x: 20; y: 20; width: 640; spacing: 12
            KelvoOnboardingPermissionCard {
              objectName: "pendingCard"; width: parent.width
              systemImage: "figure.stand"; title: "Accessibility"; subtitle: "Needed to block apps"
              statusTitle: "Open Settings"
            }
            KelvoOnboardingPermissionCard {
              objectName: "grantedCard"; width: parent.width
              systemImage: "figure.stand"; title: "Accessibility"; subtitle: "Needed to block apps"
              statusTitle: "Allowed"; isGranted: true
            }
          }
        })",
                        QUrl());
      cards.reset(component.create());
      QVERIFY2(cards, qPrintable(component.errorString()));
      auto* window = qobject_cast<QQuickWindow*>(cards.get());
      QVERIFY(WindowWait::exposed(window));
      item = visualChild(window->contentItem(), QLatin1String(qPrintable(control)));
    } else {
      bool trusted = true;
      QString loginItemError;
      QStringList calls;
      s = std::make_unique<Screen>(Mode::fullOnboarding, KelvoOnboardingAccountSetup::accountless, QSize(1176, 744),
                                   playedSystem(trusted, loginItemError, calls));
      QVERIFY(WindowWait::exposed(&s->view));
      s->flow->letsGo();
      if (control != QLatin1String("accessibilityCard")) s->flow->completePermissions();
      QTRY_VERIFY(s->item(qPrintable(control)) && s->must(qPrintable(control))->isVisible());
      item = s->item(qPrintable(control));
    }
    QVERIFY(item);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item);
    QVERIFY(element);
    if (!name.isEmpty()) QCOMPARE(element->text(QAccessible::Name), name);
    QVERIFY(!element->text(QAccessible::Name).isEmpty());
    QStringList texts;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
      if (!node || !node->isValid() || depth > 20) return;
      if (node->role() == QAccessible::StaticText) texts << node->text(QAccessible::Name);
      for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
    };
    walk(element, 0);
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join(u'|')));
    // The pending card's button stays a control of its own.
    if (control == QLatin1String("pendingCard")) {
      bool hasButton = false;
      for (int i = 0; i < element->childCount(); ++i)
        hasButton |= element->child(i)->role() == QAccessible::Button &&
                     element->child(i)->text(QAccessible::Name) == QLatin1String("Open Settings");
      QVERIFY(hasButton);
    }
  }

 private:
  QList<QUrl> opened;

};

QTEST_MAIN(TestOnboardingScreens)
#include "tst_onboardingscreens.moc"
