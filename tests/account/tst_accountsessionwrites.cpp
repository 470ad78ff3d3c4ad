// The account service's keyring writes with a keyring that takes its time:
// the live service, its session store and the keychain seam over a slow
// keychain and a loopback backend. A save leaves the main thread free, saves
// land in the order asked, and quitting waits for a save still on its way.
#include <QTest>
#include <QTimer>

#include "LoopbackBackend.h"
#include "account/KelvoSupabaseService.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "support/SlowKeychain.h"

namespace {
const QString passwordRoute = QStringLiteral("POST /auth/v1/token?grant_type=password");
const QString refreshRoute = QStringLiteral("POST /auth/v1/token?grant_type=refresh_token");

QByteArray tokens(const char* access, const char* refresh, qint64 expiresIn, const char* email) {
  return QJsonDocument(QJsonObject{{"access_token", access},
                                   {"refresh_token", refresh},
                                   {"expires_in", expiresIn},
                                   {"user", QJsonObject{{"id", "user-1"}, {"email", email}}}})
      .toJson(QJsonDocument::Compact);
}

// The account service as the program builds it, over the given keychain.
struct Account {
  LoopbackBackend backend;
  InMemoryUserDefaults defaults;
  ManualClock clock;
  Keychain& live;
  KelvoSystemSessionKeychain keychain{live};
  std::shared_ptr<KelvoSupabaseSessionStore> store = std::make_shared<KelvoSupabaseSessionStore>(keychain, defaults);
  std::unique_ptr<KelvoSupabaseService> service;

  explicit Account(Keychain& keychain) : live(keychain) {
    service = std::make_unique<KelvoSupabaseService>(KelvoSupabaseService::Dependencies{
        store,
        std::make_shared<KelvoAccountFactsKeychainStore>(QStringLiteral("production.test"), this->keychain),
        [this] { return std::optional(KelvoSupabaseConfig{backend.url(), QStringLiteral("pk-test")}); }, defaults,
        clock, [] { return false; }, [](const KelvoSignInPrompt&) {}});
    service->requester().setAllowsPlainHttpToLoopbackForTesting(true);
  }

  AccountFuture<Done> signIn(const char* access, const char* refresh, qint64 expiresIn = 3600) {
    backend.answerFromNow(passwordRoute, 200, tokens(access, refresh, expiresIn, "ann@example.com"));
    return service->signIn(QStringLiteral("ann@example.com"), QStringLiteral("password"));
  }
  std::optional<QString> storedAccessToken() {
    const auto read = live.copyMatching(QStringLiteral("com.kelvo.app.account"), QStringLiteral("session.v3"));
    if (read.status != KeychainStatus::success) return std::nullopt;
    const auto session = KelvoSupabaseSession::decode(read.data);
    return session ? std::optional(session->accessToken) : std::nullopt;
  }
};
}  // namespace

class AccountSessionWritesTest : public QObject {
  Q_OBJECT

 private slots:
  // Each keyring call takes two seconds; the event loop turns all the while.
  void aSaveLeavesTheMainThreadFree() {
    BlockingWorkerKeychain slow(2000);
    Account account(slow);
    const auto signIn = account.signIn("a1", "r1");
    QVERIFY(spinUntil([&] { return slow.callsStarted > 0; }));

    // A call queued behind the save runs before the keyring has answered.
    bool queuedRan = false;
    bool saveDoneWhenQueuedRan = true;
    QTimer::singleShot(0, this, [&] {
      queuedRan = true;
      saveDoneWhenQueuedRan = signIn.isFinished() || slow.callsAnswered > 0;
    });
    QVERIFY(spinUntil([&] { return queuedRan; }, 1000));
    QVERIFY(!saveDoneWhenQueuedRan);
    QVERIFY(!account.service->isAuthenticated());  // published once stored

    QVERIFY(spinUntil([&] { return signIn.isFinished(); }, 15000));
    QVERIFY(signIn.result().ok());
    QVERIFY(account.service->isAuthenticated());
    QCOMPARE(account.storedAccessToken(), QStringLiteral("a1"));
    QVERIFY(spinUntil([&] { return slow.callsAnswered == slow.callsStarted; }, 15000));
  }

  // A second save asked while the first is on its way starts only after it:
  // the keyring ends with the later session, published and stored alike.
  void theLaterOfTwoSavesStays_data() {
    QTest::addColumn<bool>("itemExists");
    QTest::newRow("first save on this computer") << false;
    QTest::newRow("over a stored session") << true;
  }
  void theLaterOfTwoSavesStays() {
    QFETCH(bool, itemExists);
    SlowKeychain slow;
    Account account(slow);
    if (itemExists) {
      const auto first = account.signIn("a0", "r0");
      while (!first.isFinished()) {
        slow.release();
        QCoreApplication::processEvents();
      }
      slow.releaseAll();
    }
    const auto earlier = account.signIn("a1", "r1");
    QVERIFY(spinUntil([&] { return !slow.pending.empty(); }));
    const auto later = account.signIn("a2", "r2");
    // The later reply is in and its save waits: one keyring call at a time.
    QVERIFY(spinUntil([&] { return account.store->writesWaiting() == 1; }));
    QCOMPARE(int(slow.pending.size()), 1);

    while (!(earlier.isFinished() && later.isFinished())) {
      QVERIFY(!slow.pending.empty());
      slow.release();
      QCoreApplication::processEvents();
    }
    slow.releaseAll();
    QVERIFY(earlier.result().ok());
    QVERIFY(later.result().ok());
    QCOMPARE(account.storedAccessToken(), QStringLiteral("a2"));
    QCOMPARE(account.service->session()->accessToken, QStringLiteral("a2"));
  }

  // A refresh of the old session that answers while a sign-in is being saved
  // is dropped: it would otherwise be saved after, and win.
  void aRefreshAnsweredDuringASaveDoesNotOvertakeIt() {
    SlowKeychain slow;
    Account account(slow);
    const auto first = account.signIn("a1", "r1", 10);
    while (!first.isFinished()) {
      slow.release();
      QCoreApplication::processEvents();
    }
    slow.releaseAll();
    account.backend.answer(refreshRoute, 200, tokens("a-refreshed", "r-refreshed", 3600, "ann@example.com"), true);
    const auto refresh = account.service->validSession();
    QVERIFY(spinUntil([&] { return account.backend.heldCount() == 1; }));
    const auto signIn = account.signIn("a2", "r2");
    QVERIFY(spinUntil([&] { return !slow.pending.empty(); }));
    account.backend.releaseHeld();
    QVERIFY(spinUntil([&] { return refresh.isFinished(); }));
    QVERIFY(refresh.result().error().isCancellation());
    while (!signIn.isFinished()) {
      slow.release();
      QCoreApplication::processEvents();
    }
    slow.releaseAll();
    QCOMPARE(account.storedAccessToken(), QStringLiteral("a2"));
    QCOMPARE(account.service->session()->accessToken, QStringLiteral("a2"));
  }

  // A refreshed session the keyring refused is saved again later, but never
  // over a newer session still on its way.
  void anUnsavedSessionDoesNotOvertakeANewerSave() {
    SlowKeychain slow;
    Account account(slow);
    const auto releaseUntil = [&](const auto& future) {
      while (!future.isFinished()) {
        slow.release();
        QCoreApplication::processEvents();
      }
      slow.releaseAll();
    };
    releaseUntil(account.signIn("a1", "r1", 10));
    slow.failAdd = KeychainStatus::interactionNotAllowed;
    account.backend.answer(refreshRoute, 200, tokens("a-refreshed", "r-refreshed", 3600, "ann@example.com"));
    const auto refresh = account.service->validSession();
    QVERIFY(spinUntil([&] { return !slow.pending.empty(); }));
    releaseUntil(refresh);
    QVERIFY(!refresh.result().ok());
    QVERIFY(account.service->hasUnsavedSession());
    slow.failAdd.reset();

    const auto signIn = account.signIn("a2", "r2");
    QVERIFY(spinUntil([&] { return !slow.pending.empty(); }));
    QVERIFY(account.service->validSession().isFinished());  // the unsaved session would be retried here
    releaseUntil(signIn);
    QCOMPARE(account.storedAccessToken(), QStringLiteral("a2"));
    QCOMPARE(account.service->session()->accessToken, QStringLiteral("a2"));
    QVERIFY(!account.service->hasUnsavedSession());
  }

  // The launch restore asks the keyring and returns: the session is published when it answers.
  void theLaunchReadHoldsNothingUp() {
    SlowKeychain slow;
    Account account(slow);
    const KelvoSupabaseUser user{QStringLiteral("user-1"), std::nullopt, std::nullopt};
    QVERIFY(!account.store->save({QStringLiteral("a1"), QStringLiteral("r1"), account.clock.now().addSecs(3600), user}));
    std::optional<bool> restored;
    account.service->restoreSession([&](bool r) { restored = r; });
    QVERIFY(!restored);
    QVERIFY(!account.service->isAuthenticated());
    QCOMPARE(int(slow.pending.size()), 1);
    slow.releaseAll();
    QCOMPARE(restored, std::optional<bool>(true));
    QCOMPARE(account.service->session()->accessToken, QStringLiteral("a1"));
  }

  // Quitting while a refreshed session is on its way to the keyring waits for
  // it (bounded), so the next launch finds it. The application quits for real.
  void quitWaitsForThePendingSave() {
    BlockingWorkerKeychain slow(300);
    Account account(slow);
    const QString firstRunMarker = QStringLiteral("kelvo.accountless.first-run-pending.v1");
    account.defaults.set(firstRunMarker, true);
    const auto signIn = account.signIn("a1", "r1");
    QVERIFY(spinUntil([&] { return slow.callsStarted > 0; }));
    QVERIFY(!signIn.isFinished());

    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // Nothing ran since the quit's own wait.
    QVERIFY(signIn.isFinished());
    QVERIFY(signIn.result().ok());
    QCOMPARE(account.storedAccessToken(), QStringLiteral("a1"));
    QVERIFY(!account.defaults.contains(firstRunMarker));  // the save's own changes are made
    QVERIFY(account.service->waitForPendingSaves(0));
  }
};

QTEST_MAIN(AccountSessionWritesTest)
#include "tst_accountsessionwrites.moc"
