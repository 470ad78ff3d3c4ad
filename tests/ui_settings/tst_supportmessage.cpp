// Support messages: the checks of a message and its reply address, the
// failure sentences, the mail fallback, the sending model (over a scripted
// service and over the account service talking to a loopback backend), and
// the Support page's form, which starts again for every account.
#include "ScriptedSupport.h"
#include "account/AccountFixture.h"
#include "platform/fake/FakeBundleInfo.h"
#include "ui/settings/SettingsSupportModel.h"
#include "ui/settings/SupportMessage.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using Phase = KelvoSupportSubmissionModel::Phase;
using Topic = KelvoSupportTopic::Kind;

namespace {

// The fixed sentences a failed send can show. A server's own wording replaces them only under the
// conditions tested in failureSentences().
const QString kGeneric = QStringLiteral("Kelvo could not send your message. Try again.");
const QString kOffline = QStringLiteral("Kelvo is offline. Reconnect and try again.");
const QString kSignIn = QStringLiteral("Sign in to Kelvo to send a message from here.");

QString repeated(const QString& piece, int times) {
  QString text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A fixed system in place of the real one, so the diagnostics line is the same on every machine.
// The page takes the function itself, the other tests call it.
KelvoSupport::OperatingSystemVersion testSystem() { return {QStringLiteral("Linux"), 6, 1, 0}; }

// The Support page over scripted services. The model is given pointers to the members and
// callbacks that capture this, so a Page must stay where it was built, and the model comes last in
// order to be destroyed first. Opened links and sign-in requests are recorded, not carried out.
struct Page {
  ScriptedSupport service;
  FakeBundleInfo bundle;
  QList<QUrl> opened;
  int signIns = 0;
  std::unique_ptr<SettingsSupportModel> model;
  Page() {
    // The name is in place before the model is created, so the model finds it from the start.
    bundle.values.insert(BundleInfo::displayNameKey, QStringLiteral("Kelvo"));
    model = std::make_unique<SettingsSupportModel>(SettingsSupportServices{
        &service, &bundle, testSystem, [this](const QUrl& url) { opened << url; }, [this] { ++signIns; }});
  }
};

// A reply or an error, as a table cell.
struct Reply {
  // When a value is present it wins and the error is ignored. A default Reply, which the meta type
  // needs, therefore counts as an error.
  std::optional<SupportMessageWireResponse> value;
  AccountError error;
  Reply() = default;
  Reply(SupportMessageWireResponse v) : value(v) {}  // NOLINT
  Reply(AccountError e) : error(std::move(e)) {}      // NOLINT
  Reply(KelvoSupabaseError e) : error(std::move(e)) {}  // NOLINT
  Reply(KelvoSupabaseError::Case e) : error(e) {}  // NOLINT
  // Turns the cell into the result type that the service callbacks take, so a single column can
  // script both successes and failures.
  AccountResult<SupportMessageWireResponse> result() const {
    if (value) return *value;
    return error;
  }
};

}  // namespace

// Reply lives in the unnamed namespace, but its declaration has to stand here, since the macro
// specializes a global template.
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(std::optional<QString>)

class SupportMessageTest : public QObject {
  Q_OBJECT

 private slots:
  void replyAddresses_data() {
    QTest::addColumn<QString>("text");
    // An empty cell also covers a blank field, which has no address but no error either. The error
    // column tells the two apart: a form that was not filled in is not scolded, yet it cannot
    // send.
    QTest::addColumn<QString>("normalized");  // empty: refused
    QTest::addColumn<QString>("error");
    const QString bad = QStringLiteral("Enter a valid email address.");
    const QString domain = QStringLiteral("@example.com");
    // Surrounding white space is cut and both halves are put in lower case, the part before the at
    // sign included.
    QTest::newRow("upper case and spaces") << "  Ada.Lovelace@Example.COM \n" << "ada.lovelace@example.com" << "";
    QTest::newRow("plus and backtick") << "a+b`c@mail.example.org" << "a+b`c@mail.example.org" << "";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("blank") << "  \n\t" << "" << "";
    QTest::newRow("no at") << "ada.example.com" << "" << bad;
    QTest::newRow("two at") << "ada@home@example.com" << "" << bad;
    QTest::newRow("one-letter top label") << "ada@example.c" << "" << bad;
    QTest::newRow("label starts with a dash") << "ada@-example.com" << "" << bad;
    QTest::newRow("label ends with a dash") << "ada@example-.com" << "" << bad;
    QTest::newRow("consecutive dots") << "ada..l@example.com" << "" << bad;
    QTest::newRow("no dot in the domain") << "ada@localhost" << "" << bad;
    QTest::newRow("space inside") << "ada lovelace@example.com" << "" << bad;
    QTest::newRow("non-ASCII") << "adä@example.com" << "" << bad;
    // The part before the at sign may have up to 64 characters. The pair 64 and 65 marks the edge
    // while the whole address stays far below its own limit.
    QTest::newRow("local part of 64") << repeated("a", 64) + domain << repeated("a", 64) + domain << "";
    QTest::newRow("local part of 65") << repeated("a", 65) + domain << "" << bad;
    // 254 and 255 characters, every label within 63.
    const QString host = repeated(repeated("b", 60) + ".", 3);  // 183
    // 64 + 1 + 183 + 6 = 254. The local part is at its limit but within it, so adding one more "c"
    // breaks nothing but the total length.
    const QString at254 = repeated("a", 64) + "@" + host + repeated("c", 6);
    QTest::newRow("254 characters") << at254 << at254 << "";
    QTest::newRow("255 characters") << at254 + "c" << "" << bad;
  }
  void replyAddresses() {
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QFETCH(QString, error);
    QCOMPARE(KelvoSupport::normalizedReplyEmail(text).value_or(QString()), normalized);
    QCOMPARE(KelvoSupport::replyEmailError(text).value_or(QString()), error);
  }

  void messagesCountScalars_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sendable");
    // A thumb and a skin tone, each outside the 16-bit range and so a surrogate pair. A reader
    // sees one character, QString::size() says 4, and the limit counts 2.
    const QString thumb = QString::fromUtf8("👍🏽");  // two scalars, four UTF-16 units
    QTest::newRow("blank") << " \n\t \n" << false;
    QTest::newRow("one letter") << "a" << true;
    QTest::newRow("4000 letters") << repeated("a", 4000) << true;
    QTest::newRow("4001 letters") << repeated("a", 4001) << false;
    // Trimming comes before counting; the white space around the text would otherwise push it over
    // 4000.
    QTest::newRow("4000 after trimming") << "  \n" + repeated("a", 4000) + "\n " << true;
    // 2000 x 2 = 4000 scalars, exactly the limit, although the string holds 8000 UTF-16 units. A
    // check based on size() would refuse it.
    QTest::newRow("4000 scalars of emoji") << repeated(thumb, 2000) << true;
    QTest::newRow("4001 scalars of emoji") << repeated(thumb, 2000) + "a" << false;
    // Counted by scalars, not by what the reader sees: 1000 thumbs are 2000.
    QTest::newRow("2001 emoji") << repeated(thumb, 2001) << false;
  }
  void messagesCountScalars() {
    QFETCH(QString, message);
    QFETCH(bool, sendable);
    QCOMPARE(KelvoSupport::isSendable(message), sendable);
  }

  void failureSentences_data() {
    QTest::addColumn<Reply>("error");
    QTest::addColumn<QString>("sentence");
    using E = KelvoSupabaseError;
    using R = Reply;
    QTest::newRow("no network") << R(AccountError::transport(QNetworkReply::HostNotFoundError, "x")) << kOffline;
    QTest::newRow("refused") << R(AccountError::transport(QNetworkReply::ConnectionRefusedError, "x")) << kOffline;
    // Qt reports an aborted request with this code, and a request that ran out of time ends the
    // same way, so it belongs with the offline cases.
    QTest::newRow("time-out") << R(AccountError::transport(QNetworkReply::OperationCanceledError, "x")) << kOffline;
    QTest::newRow("tls") << R(AccountError::transport(QNetworkReply::SslHandshakeFailedError, "x")) << kOffline;
    // Here a server did answer, so telling the user to reconnect would be misleading.
    QTest::newRow("other transport") << R(AccountError::transport(QNetworkReply::ContentNotFoundError, "x"))
                                     << kGeneric;
    QTest::newRow("auth") << R(E::auth("Sign in before continuing.")) << kSignIn;
    QTest::newRow("session lost") << R(E::Case::sessionLost) << kSignIn;
    // Text from the server is shown, trimmed, when it comes without a code.
    QTest::newRow("remote prose") << R(E::remote(std::nullopt, "  Message too short.\n")) << "Message too short.";
    QTest::newRow("remote blank") << R(E::remote(std::nullopt, "  ")) << kGeneric;
    // A code marks the answer as meant for programs, so even a readable message beside it gives
    // way to the generic sentence.
    QTest::newRow("remote with a code") << R(E::remote("rate_limited", "Slow down.")) << kGeneric;
    QTest::newRow("invalid response") << R(E::Case::invalidResponse) << kGeneric;
    QTest::newRow("missing configuration") << R(E::Case::missingConfiguration) << kGeneric;
    QTest::newRow("undecodable") << R(AccountError::decoding("bad")) << kGeneric;
  }
  void failureSentences() {
    QFETCH(Reply, error);
    QFETCH(QString, sentence);
    QCOMPARE(KelvoSupport::failureMessage(error.result().error()), sentence);
  }

  // There are three outcomes. A usable address serves both the link and the text. A value that is
  // missing, blank or not text falls back to the built-in address for both. Text that is no
  // address gives no link at all, while the displayed address is still the built-in one.
  void supportAddress_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("mail");  // empty: no link
    QTest::addColumn<QString>("address");
    const QString builtIn = KelvoSupportConfiguration::kBuiltInAddress;
    QTest::newRow("configured") << QVariant(" help@example.org ") << "mailto:help@example.org" << "help@example.org";
    QTest::newRow("missing") << QVariant() << "mailto:" + builtIn << builtIn;
    QTest::newRow("blank") << QVariant("   ") << "mailto:" + builtIn << builtIn;
    QTest::newRow("not text") << QVariant(42) << "mailto:" + builtIn << builtIn;
    QTest::newRow("a space") << QVariant("help me@example.org") << "" << builtIn;
    // In a mailto link a question mark starts the header fields, so this value would add a copy
    // recipient. A hash would likewise cut the address off as a fragment.
    QTest::newRow("a question mark") << QVariant("help@example.org?cc=x@y.z") << "" << builtIn;
    QTest::newRow("a hash") << QVariant("help@example.org#x") << "" << builtIn;
    QTest::newRow("two at") << QVariant("help@desk@example.org") << "" << builtIn;
    QTest::newRow("no at") << QVariant("help") << "" << builtIn;
  }
  void supportAddress() {
    QFETCH(QVariant, value);
    QFETCH(QString, mail);
    QFETCH(QString, address);
    QVariantMap info;
    // An invalid QVariant stands for a missing key, so it is left out of the map and not inserted
    // as an empty value.
    if (value.isValid()) info.insert(BundleInfo::supportEmailKey, value);
    const auto url = KelvoSupportConfiguration::mailURL(info);
    QCOMPARE(url ? url->toString() : QString(), mail);
    QCOMPARE(KelvoSupportConfiguration::address(info), address);
  }

  void diagnosticsLine() {
    FakeBundleInfo bundle;
    QCOMPARE(KelvoSupport::diagnostics(bundle, testSystem()), QStringLiteral("Kelvo 1.4.2 (87) · Linux 6.1.0"));
    // With the display name gone the plain name is used, and a missing version and build each show
    // as a question mark, so the line keeps its shape.
    bundle.values.clear();
    bundle.values.insert(BundleInfo::nameKey, QStringLiteral("Kelvo Beta"));
    QCOMPARE(KelvoSupport::diagnostics(bundle, {QStringLiteral("Linux"), 5, 10, 2}),
             QStringLiteral("Kelvo Beta ? (?) · Linux 5.10.2"));
  }

  void fallbackMail_data() {
    // The topic travels as an int because its enum is not declared as a meta type here; the test
    // casts it back.
    QTest::addColumn<int>("topic");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("diagnostics");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    const QString line = QStringLiteral("Kelvo 1.4.2 (87) · Linux 6.1.0");
    QTest::newRow("two letters and diagnostics") << int(Topic::bug) << " hi \n" << true << "[Kelvo Bug]"
                                                 << "hi\n\n" + line;
    // With a blank message the body is the diagnostics line alone, without the empty line that
    // otherwise separates the two.
    QTest::newRow("only diagnostics") << int(Topic::question) << "  " << true << "[Kelvo Question]" << line;
    // These characters have a meaning of their own in a query. Left unescaped, the ampersand would
    // end the body after "a ".
    QTest::newRow("without diagnostics") << int(Topic::idea) << " a & b = c?\n" << false << "[Kelvo Idea]"
                                         << "a & b = c?";
  }
  void fallbackMail() {
    QFETCH(int, topic);
    QFETCH(QString, message);
    QFETCH(bool, diagnostics);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    FakeBundleInfo bundle;
    const auto url = KelvoSupport::fallbackMailURL(
        QUrl(QStringLiteral("mailto:help@example.org")), Topic(topic), message,
        diagnostics ? std::optional(KelvoSupport::diagnostics(bundle, testSystem())) : std::nullopt);
    QVERIFY(url);
    QCOMPARE(url->scheme(), QStringLiteral("mailto"));
    QCOMPARE(url->path(), QStringLiteral("help@example.org"));
    // The encoded form is checked because decoding would hide the difference. Mail links have no
    // form encoding, so a plus sign meant as a space would reach the mail program as a plus.
    const QByteArray encoded = url->toEncoded();
    // Spaces and newlines travel as %20 and %0A, never as "+".
    QVERIFY(!encoded.contains('+') && !encoded.contains(' '));
    const QUrlQuery query(*url);
    QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), subject);
    QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded), body);
    // Without an address there is no link, whatever the message is.
    QCOMPARE(KelvoSupport::fallbackMailURL(std::nullopt, Topic::bug, message, std::nullopt), std::nullopt);
  }

  // ---- the sending model over a scripted service

  void sendOutcomes_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Phase>("phase");
    using R = Reply;
    QTest::newRow("ok") << R(SupportMessageWireResponse{true}) << true << Phase::sent("ada@example.com");
    QTest::newRow("not ok") << R(SupportMessageWireResponse{false}) << false << Phase::failure(kGeneric);
    // A reply that lacks the flag is treated like a refusal: success needs an explicit true.
    QTest::newRow("ok missing") << R(SupportMessageWireResponse{}) << false << Phase::failure(kGeneric);
    QTest::newRow("offline") << R(AccountError::transport(QNetworkReply::RemoteHostClosedError, "x")) << false
                             << Phase::failure(kOffline);
  }
  void sendOutcomes() {
    QFETCH(Reply, reply);
    QFETCH(bool, accepted);
    QFETCH(Phase, phase);
    ScriptedSupport service;
    KelvoSupportSubmissionModel model(service);
    std::optional<bool> result;
    // Message and address are passed as typed, with spaces and capitals. The request checked below
    // must carry the cleaned forms, and the same cleaned address appears in the sent phase.
    model.send(Topic::idea, "  Dark mode please \n", std::nullopt, " ADA@example.com ", [&](bool ok) { result = ok; });
    // The phase changes before send() returns, so the button can be blocked without waiting for
    // the event loop.
    QCOMPARE(model.phase(), Phase::sending());
    QVERIFY(model.isBusy());
    QCOMPARE(service.requests.size(), 1);
    QCOMPARE(service.requests[0].topic, QStringLiteral("idea"));
    QCOMPARE(service.requests[0].message, QStringLiteral("Dark mode please"));
    QCOMPARE(service.requests[0].replyTo, QStringLiteral("ada@example.com"));
    QCOMPARE(service.requests[0].diagnostics, std::nullopt);
    // A second send meanwhile is refused at once.
    std::optional<bool> second;
    // The refusal arrives through the callback during the call itself, and the first send stays
    // untouched: there is still one request, and its own callback has not run.
    model.send(Topic::idea, "again", std::nullopt, "ada@example.com", [&](bool ok) { second = ok; });
    QCOMPARE(second, std::optional(false));
    QCOMPARE(service.requests.size(), 1);
    service.answer(reply.result());
    QCOMPARE(result, std::optional(accepted));
    QCOMPARE(model.phase(), phase);
    QVERIFY(!model.isBusy());
  }

  void refusedSendsChangeNothing_data() {
    QTest::addColumn<std::optional<QString>>("userAtCreation");
    QTest::addColumn<std::optional<QString>>("userAtSend");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reply");
    const std::optional<QString> one = QStringLiteral("user-1"), two = QStringLiteral("user-2"), none;
    QTest::newRow("nobody signed in") << none << none << "Hello" << "ada@example.com";
    // A model belongs to the account it was created under. One created with nobody signed in stays
    // unusable after a sign-in, and a new one has to be made.
    QTest::newRow("signed in later") << none << one << "Hello" << "ada@example.com";
    QTest::newRow("another account") << one << two << "Hello" << "ada@example.com";
    QTest::newRow("signed out") << one << none << "Hello" << "ada@example.com";
    QTest::newRow("blank message") << one << one << "  \n" << "ada@example.com";
    QTest::newRow("bad reply") << one << one << "Hello" << "ada@";
  }
  void refusedSendsChangeNothing() {
    QFETCH(std::optional<QString>, userAtCreation);
    QFETCH(std::optional<QString>, userAtSend);
    QFETCH(QString, message);
    QFETCH(QString, reply);
    ScriptedSupport service;
    // The order matters: the model takes note of the user while it is constructed, and the change
    // afterwards sets up the mismatch.
    service.user = userAtCreation;
    KelvoSupportSubmissionModel model(service);
    service.user = userAtSend;
    QSignalSpy phases(&model, &KelvoSupportSubmissionModel::phaseChanged);
    std::optional<bool> result;
    model.send(Topic::bug, message, std::nullopt, reply, [&](bool ok) { result = ok; });
    QCOMPARE(result, std::optional(false));
    QCOMPARE(service.requests.size(), 0);
    // A refused send must not even pass through the sending phase, or the page would flicker and
    // lose an earlier outcome.
    QCOMPARE(phases.count(), 0);
    QVERIFY(!model.isBusy());
  }

  // An answer that arrives after the account changed leaves no outcome.
  void anAnswerForAnotherAccountIsDropped_data() {
    QTest::addColumn<Reply>("reply");
    using R = Reply;
    QTest::newRow("ok") << R(SupportMessageWireResponse{true});
    QTest::newRow("failure") << R(KelvoSupabaseError::remote(std::nullopt, "Too long."));
  }
  void anAnswerForAnotherAccountIsDropped() {
    QFETCH(Reply, reply);
    ScriptedSupport service;
    KelvoSupportSubmissionModel model(service);
    std::optional<bool> result;
    model.send(Topic::bug, "Crash", std::nullopt, "ada@example.com", [&](bool ok) { result = ok; });
    // The account changes while the request is open, so the model has to compare accounts again
    // when the answer comes and not just when it sends.
    service.user = QStringLiteral("user-2");
    service.answer(reply.result());
    QCOMPARE(result, std::optional(false));
    // The phase stays where it was while the busy state ends. The two are kept apart: no outcome
    // may be shown for the new account, but the model must not look occupied for good. The
    // callback reports false even when the server accepted the message.
    QCOMPARE(model.phase(), Phase::sending());
    QVERIFY(!model.isBusy());
  }

  // ---- the account service over a loopback backend

  void throughTheAccountService_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<Phase>("phase");
    QTest::newRow("ok") << 200 << QByteArray(R"({"ok":true})") << false << Phase::sent("ada@example.com");
    QTest::newRow("not ok") << 200 << QByteArray(R"({"ok":false})") << false << Phase::failure(kGeneric);
    QTest::newRow("ok missing") << 200 << QByteArray(R"({})") << false << Phase::failure(kGeneric);
    QTest::newRow("empty body") << 200 << QByteArray() << false << Phase::failure(kGeneric);
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << Phase::failure(kGeneric);
    // Without a code the server's sentence is passed on to the user word for word.
    QTest::newRow("4xx message") << 400 << QByteArray(R"({"message":"Messages need at least ten characters."})")
                                 << false << Phase::failure("Messages need at least ten characters.");
    QTest::newRow("4xx code") << 429 << QByteArray(R"({"code":"rate_limited","message":"Too many messages."})")
                              << false << Phase::failure(kGeneric);
    // The message is a bare identifier and not a sentence, so it is handled like a code.
    QTest::newRow("4xx message that is a code") << 400 << QByteArray(R"({"message":"message_too_long"})") << false
                                                << Phase::failure(kGeneric);
    // A 401 from this route ends in the generic sentence and not in the request to sign in.
    QTest::newRow("401") << 401 << QByteArray(R"({"msg":"JWT expired","code":401})") << false
                         << Phase::failure(kGeneric);
    QTest::newRow("500 without a body") << 500 << QByteArray() << false << Phase::failure(kGeneric);
    // The prepared answer is a success, but it is held back, so the request timeout decides the
    // outcome.
    QTest::newRow("time-out") << 200 << QByteArray(R"({"ok":true})") << true << Phase::failure(kOffline);
  }
  void throughTheAccountService() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, hold);
    QFETCH(Phase, phase);
    AccountFixture f;
    f.signedIn(f.session("access-1", "refresh-1", 3600, "ada@example.com"));
    // Held answers get a short timeout to keep the test quick. The others get ten seconds, so that
    // a slow machine does not turn them into offline failures.
    f.service->requester().setTimeoutMs(hold ? 150 : 10000);
    const QString route = QStringLiteral("POST /functions/v1/send-support-message");
    f.backend.answer(route, status, body, hold);
    KelvoSupabaseSupportService support(*f.service);
    KelvoSupportSubmissionModel model(support);
    std::optional<bool> result;
    model.send(Topic::question, "How do presets work?", QStringLiteral("Kelvo 1.4.2 (87) · Linux 6.1.0"),
               "Ada@Example.com", [&](bool ok) { result = ok; });
    QVERIFY(spinUntil([&] { return result.has_value(); }));
    QCOMPARE(model.phase(), phase);
    QCOMPARE(*result, phase.kind == Phase::Kind::sent);
    // One request per send, failures and time-outs included: a repeat could deliver the same
    // message twice.
    QCOMPARE(f.backend.count(route), 1);
    const auto& request = f.backend.requests.last();
    // The token goes only with the request to the configured backend.
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer access-1"));
    // The whole object is compared, so an extra field would fail as well. The address goes out in
    // lower case under reply_to.
    QCOMPARE(request.json(), (QJsonObject{{"topic", "question"},
                                          {"message", "How do presets work?"},
                                          {"diagnostics", "Kelvo 1.4.2 (87) · Linux 6.1.0"},
                                          {"reply_to", "ada@example.com"}}));
  }

  // Another account signs in while the backend holds its answer: the page's
  // form starts again and the late answer shows nowhere.
  void noStaleOutcomeAfterAnAccountSwitch() {
    AccountFixture f;
    f.signedIn(f.session("access-1", "refresh-1", 3600, "ada@example.com"));
    const QString route = QStringLiteral("POST /functions/v1/send-support-message");
    f.backend.answer(route, 200, R"({"ok":true})", true);
    KelvoSupabaseSupportService support(*f.service);
    FakeBundleInfo bundle;
    SettingsSupportModel page(SettingsSupportServices{&support, &bundle, testSystem, {}, {}});
    // The page does not watch the service by itself in this test; this connection tells it of the
    // switch. The page is the context object, so the connection ends with it.
    QObject::connect(f.service.get(), &KelvoSupabaseService::sessionChanged, &page,
                     [&page] { page.accountDidChange(); });
    page.setMessage("Crash on start");
    page.send();
    // Waits until the backend has the request. Switching earlier could catch the send before it
    // left, and there would be no late answer to test.
    QVERIFY(spinUntil([&] { return f.backend.heldCount() == 1; }));
    QVERIFY(page.isBusy());
    // The sending model of the first account, which will hear the late answer.
    bool oldModelAnswered = false;
    QObject listener;
    // Connected before the switch, because submission() returns another model afterwards. The cast
    // is needed since the accessor gives a const reference and connect() wants a plain pointer;
    // the model is not altered through it.
    QObject::connect(const_cast<KelvoSupportSubmissionModel*>(&page.submission()),
                     &KelvoSupportSubmissionModel::isBusyChanged, &listener, [&] { oldModelAnswered = true; });

    KelvoSupabaseSession other = f.session("access-2", "refresh-2", 3600, "grace@example.com");
    // The switch is recognized by the user's id, so a new token and address alone would not be
    // enough.
    other.user->id = QStringLiteral("user-2");
    f.signedIn(other);
    QCOMPARE(support.currentUserID(), std::optional<QString>("user-2"));
    QVERIFY(!page.isBusy());
    QCOMPARE(page.replyEmail(), QStringLiteral("grace@example.com"));
    QCOMPARE(page.message(), QString());
    page.setMessage("Hello from Grace");
    QVERIFY(page.canSend());

    f.backend.releaseHeld();
    // Without this wait the checks below could pass simply because the late answer had not been
    // handled yet.
    QVERIFY(spinUntil([&] { return oldModelAnswered; }));
    QVERIFY(!page.isSending() && !page.isSent() && !page.isFailure());
    QCOMPARE(page.message(), QStringLiteral("Hello from Grace"));
    QVERIFY(page.canSend());
  }

  void withoutDiagnosticsTheKeyIsLeftOut() {
    AccountFixture f;
    f.signedIn(f.session("access-1", "refresh-1", 3600));
    f.backend.answer(QStringLiteral("POST /functions/v1/send-support-message"), 200, R"({"ok":true})");
    KelvoSupabaseSupportService support(*f.service);
    KelvoSupportSubmissionModel model(support);
    bool done = false;
    model.send(Topic::bug, "Crash", std::nullopt, "ada@example.com", [&](bool) { done = true; });
    QVERIFY(spinUntil([&] { return done; }));
    QVERIFY(!f.backend.requests.last().json().contains("diagnostics"));
    // Looks at the raw body as well, so that the field is not sent as a JSON null under any key.
    QVERIFY(!f.backend.requests.last().body.contains("null"));
  }

  void aClosedBackendIsOffline() {
    AccountFixture f;
    f.signedIn(f.session("access-1", "refresh-1", 3600));
    // A port nothing listens on.
    QTcpServer closed;
    // Listening on no particular port lets the system choose a free one. Once the server is closed
    // again, connections to that port are refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // The old service is destroyed before its successor is built. A direct assignment would
    // construct the new one first, with both alive for a moment on the same store.
    f.service = nullptr;
    f.service = std::make_unique<KelvoSupabaseService>(KelvoSupabaseService::Dependencies{
        f.store, f.facts,
        [port] { return std::optional(KelvoSupabaseConfig{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), "pk"}); },
        f.defaults, f.clock, [] { return false; }, [](const KelvoSignInPrompt&) {}});
    // The address is plain http on the loopback interface, which the requester has to be told to
    // accept.
    f.service->requester().setAllowsPlainHttpToLoopbackForTesting(true);
    // The new service starts without a session. The one saved by the first service is brought back
    // here, since a model created without an account would refuse to send and never reach the
    // network.
    f.restore();
    KelvoSupabaseSupportService support(*f.service);
    KelvoSupportSubmissionModel model(support);
    bool done = false;
    model.send(Topic::bug, "Crash", std::nullopt, "ada@example.com", [&](bool) { done = true; });
    QVERIFY(spinUntil([&] { return done; }));
    QCOMPARE(model.phase(), Phase::failure(kOffline));
  }

  void signedOutServiceAsksToSignIn() {
    AccountFixture f;
    KelvoSupabaseSupportService support(*f.service);
    QVERIFY(!support.isAuthenticated());
    // The model is refused before it reaches the service without an account.
    KelvoSupportSubmissionModel model(support);
    // The callback has run by the time send() returns, so no event loop is needed before the
    // result is compared.
    std::optional<bool> result;
    model.send(Topic::bug, "Crash", std::nullopt, "ada@example.com", [&](bool ok) { result = ok; });
    QCOMPARE(result, std::optional(false));
    QCOMPARE(f.backend.requests.size(), 0);
  }

  // ---- the page's form

  void theFormIsPrefilledAndChecked() {
    Page p;
    auto& m = *p.model;
    QCOMPARE(m.replyEmail(), QStringLiteral("ada@example.com"));
    QCOMPARE(m.topicIndex(), 0);
    QVERIFY(m.includesDiagnostics());
    QCOMPARE(m.diagnosticsLine(), QStringLiteral("Kelvo 1.4.2 (87) · Linux 6.1.0"));
    QCOMPARE(m.messagePlaceholder(), QStringLiteral("What would you like to know?"));
    QVERIFY(!m.canSend());
    m.setMessage("   ");
    QVERIFY(!m.canSend());
    m.setMessage("Hi there");
    QVERIFY(m.canSend());
    // Index 0 is the question topic, 1 the idea and 2 the bug; the placeholder follows the choice.
    m.setTopicIndex(2);
    QCOMPARE(m.messagePlaceholder(), QStringLiteral("What happened, and what did you expect?"));
    // The error line waits until the field loses the focus.
    m.setReplyEmailFocused(true);
    m.editReplyEmail("ada@");
    QCOMPARE(m.replyEmailError(), QString());
    // Hiding the error line does not relax the check: the form is blocked from the first bad
    // character.
    QVERIFY(!m.canSend());
    m.setReplyEmailFocused(false);
    QCOMPARE(m.replyEmailError(), QStringLiteral("Enter a valid email address."));
    // Typed once, the field keeps what the user wrote.
    p.service.email = QStringLiteral("other@example.com");
    // The user is the same here and only the address differs, so the typed text is kept. A change
    // of user would replace the field, as anAccountSwitchStartsAFreshForm() shows.
    m.accountDidChange();
    QCOMPARE(m.replyEmail(), QStringLiteral("ada@"));
  }

  void anAccountWithoutEmailLeavesTheFieldEmpty() {
    Page p;
    p.service.email.reset();
    p.service.user = QStringLiteral("anon-1");
    p.model->accountDidChange();
    QCOMPARE(p.model->replyEmail(), QString());
    p.model->setMessage("Hello");
    // A message alone is not enough, because an answer needs somewhere to go.
    QVERIFY(!p.model->canSend());
    p.model->editReplyEmail("me@example.net");
    QVERIFY(p.model->canSend());
    // An address that arrives later, before the user typed, fills the field.
    Page q;
    q.service.email.reset();
    q.model->accountDidChange();
    QCOMPARE(q.model->replyEmail(), QString());
    // The user stays the same. The field is still untouched, so it may follow the account; one
    // edit by the user would end that.
    q.service.email = QStringLiteral("late@example.com");
    q.model->accountDidChange();
    QCOMPARE(q.model->replyEmail(), QStringLiteral("late@example.com"));
  }

  void aSuccessfulSendClearsTheMessageOnly() {
    Page p;
    auto& m = *p.model;
    m.setTopicIndex(1);
    m.setIncludesDiagnostics(false);
    m.setMessage("  Dark mode\n");
    m.send();
    QVERIFY(m.isBusy());
    QCOMPARE(m.sendButtonTitle(), QStringLiteral("Sending…"));
    QCOMPARE(m.statusText(), QStringLiteral("Sending…"));
    QVERIFY(!m.canSend());
    // With the box cleared the request has no diagnostics at all, not an empty text.
    QCOMPARE(p.service.requests.last().diagnostics, std::nullopt);
    QCOMPARE(p.service.requests.last().message, QStringLiteral("Dark mode"));
    p.service.answer(SupportMessageWireResponse{true});
    QCOMPARE(m.message(), QString());
    QCOMPARE(m.topicIndex(), 1);
    QCOMPARE(m.replyEmail(), QStringLiteral("ada@example.com"));
    QVERIFY(!m.includesDiagnostics());
    QCOMPARE(m.statusText(), QStringLiteral("Sent. We'll reply to ada@example.com."));
    // The first letter of the next message ends the sent phase, so the confirmation does not stand
    // beside unsent text.
    m.setMessage("N");
    QCOMPARE(m.phaseValue(), int(SettingsSupportModel::PhaseKind::composing));
  }

  void aFailedSendKeepsTheMessageAndOffersMail() {
    Page p;
    auto& m = *p.model;
    m.setTopicIndex(2);
    m.setMessage("hi");
    m.send();
    QCOMPARE(p.service.requests.last().diagnostics, std::optional<QString>("Kelvo 1.4.2 (87) · Linux 6.1.0"));
    // The message survives the failure, so the user can try again or hand the same text to the
    // mail program.
    p.service.answer(KelvoSupabaseError::Case::invalidResponse);
    QCOMPARE(m.message(), QStringLiteral("hi"));
    QCOMPARE(m.statusText(), kGeneric);
    QVERIFY(m.hasFallbackMail());
    QCOMPARE(m.supportAddress(), KelvoSupportConfiguration::kBuiltInAddress);
    m.openFallbackMail();
    QCOMPARE(p.opened.size(), 1);
    const QUrlQuery query(p.opened[0]);
    QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), QStringLiteral("[Kelvo Bug]"));
    QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded), QStringLiteral("hi\n\nKelvo 1.4.2 (87) · Linux 6.1.0"));
    // Typing after a failure keeps the sentence.
    m.setMessage("hi again");
    QCOMPARE(m.statusText(), kGeneric);
    // Without a usable address there is no link.
    p.bundle.values.insert(BundleInfo::supportEmailKey, QStringLiteral("help desk@example.org"));
    QVERIFY(!m.hasFallbackMail());
  }

  // Another account signs in while a send is in flight: the form starts
  // again, can send at once, and the late answer shows nowhere.
  void anAccountSwitchStartsAFreshForm() {
    Page p;
    auto& m = *p.model;
    QSignalSpy account(&m, &SettingsSupportModel::accountChanged);
    // Topic, diagnostics and message are all moved off their starting values, so that a reset can
    // be seen in each of them.
    m.setTopicIndex(2);
    m.setIncludesDiagnostics(false);
    m.setMessage("Crash on start");
    m.send();
    QVERIFY(m.isBusy());
    // Both are changed before the page is told, because accountDidChange() reads the service as it
    // stands.
    p.service.user = QStringLiteral("user-2");
    p.service.email = QStringLiteral("grace@example.com");
    m.accountDidChange();
    QCOMPARE(account.count(), 1);
    QVERIFY(!m.isBusy());
    QCOMPARE(m.phaseValue(), int(SettingsSupportModel::PhaseKind::composing));
    QCOMPARE(m.topicIndex(), 0);
    QCOMPARE(m.message(), QString());
    QVERIFY(m.includesDiagnostics());
    QCOMPARE(m.replyEmail(), QStringLiteral("grace@example.com"));
    m.setMessage("Hello from Grace");
    QVERIFY(m.canSend());
    // This answers the first account's request. It must not mark the new form as sent, and it must
    // not clear the new message, as a success normally would.
    p.service.answer(SupportMessageWireResponse{true});
    QCOMPARE(m.phaseValue(), int(SettingsSupportModel::PhaseKind::composing));
    QCOMPARE(m.message(), QStringLiteral("Hello from Grace"));
    QCOMPARE(m.statusText(), QString());
  }

  // The account changes under a form that has not caught up yet: it cannot send.
  void aFormOfAnotherAccountCannotSend() {
    Page p;
    p.model->setMessage("Hello");
    QVERIFY(p.model->canSend());
    p.service.user = QStringLiteral("user-2");
    // Nobody has called accountDidChange(), so canSend() has to compare the form's account with
    // the service's current one each time it is asked.
    QVERIFY(!p.model->canSend());
    // send() makes the check itself and does not rely on the button being disabled.
    p.model->send();
    QCOMPARE(p.service.requests.size(), 0);
  }

  void signedOutAsksToSignIn() {
    Page p;
    p.service.user.reset();
    p.service.email.reset();
    p.model->accountDidChange();
    QVERIFY(!p.model->isAuthenticated());
    QVERIFY(!p.model->canSend());
    // Signing in is left to the callback given at construction; the page just asks for it, once
    // per call.
    p.model->signIn();
    QCOMPARE(p.signIns, 1);
  }
};

QTEST_MAIN(SupportMessageTest)
#include "tst_supportmessage.moc"
