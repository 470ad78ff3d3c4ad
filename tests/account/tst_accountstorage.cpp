// The account's Keychain items over the in-memory keychain: saving, loading,
// clearing, the legacy defaults session, and the account facts.
#include <QTest>

#include "account/KelvoAccountStorage.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/InMemoryUserDefaults.h"

using namespace KeychainStatus;
using Case = KelvoSupabaseError::Case;

namespace {
const QString service = QStringLiteral("com.kelvo.app.account");
const QString account = QStringLiteral("session.v3");
const QString legacyKey = QStringLiteral("kelvo.supabase.session.v2");
const QString signedOutKey = QStringLiteral("kelvo.supabase.signed-out.v1");

// The fixed UTC time, the mixed-case e-mail and the nested identity are there to be compared after
// a round trip, so a field that is lost or altered on the way shows up as an inequality.
KelvoSupabaseSession sampleSession() {
  return {QStringLiteral("access-1"), QStringLiteral("refresh-1"), QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC),
          KelvoSupabaseUser{QStringLiteral("user-1"), QStringLiteral("Me@Example.com"),
                            QList<KelvoSupabaseIdentity>{{QStringLiteral("i1")}}}};
}
}  // namespace

// A keychain whose update answers a chosen status, to reach each branch of a save.
class ScriptedKeychain : public KelvoSessionKeychainOperating {
 public:
  // Gives the same answer for whichever item is asked, so a test sets read once and need not know
  // the item's name.
  KeychainReadResult copyData(const KelvoKeychainItem&) override { return read; }
  OSStatus update(const KelvoKeychainItem&, const QByteArray&) override { return updateStatus; }
  OSStatus add(const KelvoKeychainItem&, const QByteArray& data) override {
    added = data;
    return addStatus;
  }
  // Counts the calls because the tests' main interest is that saving and loading never get here.
  OSStatus remove(const KelvoKeychainItem&) override {
    ++removes;
    return removeStatus;
  }
  KeychainReadResult read;
  // Everything succeeds by default, so a test sets only the status whose branch it wants to reach.
  OSStatus updateStatus = success, addStatus = success, removeStatus = success;
  QByteArray added;
  int removes = 0;
};

// The store works over the keychain adapter, which works over memory. Members are destroyed in
// reverse order of declaration, so the store goes first and the objects it was built on outlive
// it.
class AccountStorageTest : public QObject {
  Q_OBJECT

  InMemoryKeychain memory;
  std::unique_ptr<KelvoSystemSessionKeychain> keychain;
  InMemoryUserDefaults defaults;
  std::unique_ptr<KelvoSupabaseSessionStore> store;

 private slots:
  void init() {
    // Assigned in place before the adapter and store are rebuilt, so stored items, forced failures
    // and call counts do not carry over from the previous test.
    memory = InMemoryKeychain();
    defaults = InMemoryUserDefaults();
    keychain = std::make_unique<KelvoSystemSessionKeychain>(memory);
    store = std::make_unique<KelvoSupabaseSessionStore>(*keychain, defaults);
  }

  // save() returns an optional error, so a negated call means success. Both old defaults keys must
  // go with the first successful save, the signed-out marker included.
  void firstSaveAddsTheItemAndDropsTheLegacyKeys() {
    defaults.set(legacyKey, QByteArray("{}"));
    defaults.set(signedOutKey, true);
    QVERIFY(!store->save(sampleSession()));
    QVERIFY(memory.contains(service, account));
    QVERIFY(!defaults.contains(legacyKey));
    QVERIFY(!defaults.contains(signedOutKey));
    QCOMPARE(store->load(), KelvoStoredSessionLoadResult::of(sampleSession()));
  }

  void savingAgainReplacesTheData() {
    QVERIFY(!store->save(sampleSession()));
    auto next = sampleSession();
    next.refreshToken = QStringLiteral("refresh-2");
    // Clearing optional fields checks that an absent value is read back as absent and does not
    // keep what the first save wrote.
    next.expiresAt.reset();
    next.user->email.reset();
    QVERIFY(!store->save(next));
    QCOMPARE(store->load(), KelvoStoredSessionLoadResult::of(next));
  }

  // A save tries update first and falls back to add only on itemNotFound. In the last two rows add
  // would succeed, so an error there shows that a failed update is not covered up by adding.
  void saveFailures_data() {
    QTest::addColumn<int>("updateStatus");
    QTest::addColumn<int>("addStatus");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("keychainMissing");
    // The add's own status is not reported here: interactionNotAllowed gives plain sessionStorage
    // with status 0, whereas the unrecoverable kind in the other rows carries the status along.
    QTest::newRow("no item, add fails") << itemNotFound << interactionNotAllowed << int(Case::sessionStorage) << 0
                                        << false;
    QTest::newRow("no item, no keyring") << itemNotFound << notAvailable << int(Case::sessionStorageUnrecoverable)
                                         << notAvailable << true;
    QTest::newRow("replacing fails") << authFailed << success << int(Case::sessionStorageUnrecoverable) << authFailed
                                     << false;
    QTest::newRow("no keyring") << notAvailable << success << int(Case::sessionStorageUnrecoverable) << notAvailable
                                << true;
  }
  void saveFailures() {
    QFETCH(int, updateStatus);
    QFETCH(int, addStatus);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(bool, keychainMissing);
    ScriptedKeychain scripted;
    scripted.updateStatus = updateStatus;
    scripted.addStatus = addStatus;
    KelvoSupabaseSessionStore s(scripted, defaults);
    defaults.set(legacyKey, QByteArray("x"));
    const auto error = s.save(sampleSession());
    QVERIFY(error);
    QCOMPARE(int(error->service()->kind), kind);
    QCOMPARE(error->service()->status, status);
    QCOMPARE(KelvoSupabaseSessionStore::isKeychainMissing(*error), keychainMissing);
    QCOMPARE(scripted.removes, 0);          // a save never removes the stored item
    QVERIFY(defaults.contains(legacyKey));  // only a successful save removes it
  }

  // The stored session is written over, never removed first: a write the
  // keyring refuses leaves the previous session readable.
  void aRefusedWriteKeepsThePreviousSession() {
    // An item must exist before the write is refused, or there would be no previous session to
    // keep. The removeCalls check rules out a remove followed by putting the old data back.
    QVERIFY(!store->save(sampleSession()));
    auto next = sampleSession();
    next.refreshToken = QStringLiteral("refresh-2");
    memory.failAdd = interactionNotAllowed;
    QVERIFY(store->save(next));
    memory.failAdd.reset();
    QCOMPARE(memory.removeCalls, 0);
    QCOMPARE(store->load(), KelvoStoredSessionLoadResult::of(sampleSession()));
  }

  // When the read succeeds but the data is no session, the result is decode; when the read itself
  // fails, its status is passed on. A bad date makes the whole session unreadable and is not
  // treated as a missing expiry.
  void loadReportsUnreadableItems_data() {
    QTest::addColumn<int>("copyStatus");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");
    QTest::newRow("not a session") << success << QByteArray("{\"refreshToken\":\"r\"}") << decode;
    QTest::newRow("no data") << success << QByteArray() << decode;
    QTest::newRow("bad date") << success << QByteArray(R"({"accessToken":"a","expiresAt":"yesterday"})") << decode;
    QTest::newRow("locked, no prompt") << interactionNotAllowed << QByteArray() << interactionNotAllowed;
  }
  void loadReportsUnreadableItems() {
    QFETCH(int, copyStatus);
    QFETCH(QByteArray, data);
    QFETCH(int, expected);
    ScriptedKeychain scripted;
    scripted.read = {copyStatus, data};
    KelvoSupabaseSessionStore s(scripted, defaults);
    QCOMPARE(s.load(), KelvoStoredSessionLoadResult::unreadable(expected));
    QCOMPARE(scripted.removes, 0);  // the item stays in place
  }

  // Loading has side effects here: it writes the legacy session to the keychain and then drops
  // both defaults keys. The signed-out key goes even though its value is false, so its presence
  // counts, not its value.
  void legacySessionMovesToTheKeychain() {
    defaults.set(legacyKey, sampleSession().encoded());
    defaults.set(signedOutKey, false);
    QCOMPARE(store->load(), KelvoStoredSessionLoadResult::of(sampleSession()));
    QVERIFY(memory.contains(service, account));
    QVERIFY(!defaults.contains(legacyKey));
    QVERIFY(!defaults.contains(signedOutKey));
  }

  // A legacy session holds tokens in the clear: one that cannot be moved does not stay.
  void unusableLegacySessionIsRemoved_data() {
    // A QVariant because the "not data" row stores text where the store expects bytes.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("keychainRefuses");
    QTest::newRow("undecodable") << QVariant(QByteArray("{\"accessToken\":1}")) << false;
    QTest::newRow("not data") << QVariant(QStringLiteral("access-token-text")) << false;
    QTest::newRow("keychain refuses the save") << QVariant(sampleSession().encoded()) << true;
  }
  // The result is missing, not unreadable, although a value was there. In the refusing row even a
  // valid session is given up, so the user has to sign in again.
  void unusableLegacySessionIsRemoved() {
    QFETCH(QVariant, value);
    QFETCH(bool, keychainRefuses);
    defaults.set(legacyKey, value);
    if (keychainRefuses) memory.failAdd = notAvailable;
    QCOMPARE(store->load(), KelvoStoredSessionLoadResult::missing());
    QVERIFY(!defaults.contains(legacyKey));
    QVERIFY(!memory.contains(service, account));
  }

  // Clearing leaves the signed-out marker alone, and only the later save removes it. Clearing with
  // no item stored counts as success, but a refused removal is reported.
  void clearRemovesItemAndLegacyKeyButNotTheMarker() {
    defaults.set(legacyKey, QByteArray("x"));
    defaults.set(signedOutKey, true);
    QVERIFY(!store->clear());  // no item: still fine
    QVERIFY(!defaults.contains(legacyKey));
    QVERIFY(store->hasSignedOutMarker());
    QVERIFY(!store->save(sampleSession()));
    QVERIFY(!store->clear());
    QCOMPARE(store->load(), KelvoStoredSessionLoadResult::missing());
    memory.failRemove = interactionNotAllowed;
    QVERIFY(store->clear()->is(Case::sessionStorage));
  }

  // load() returns either an optional or an error, and std::get throws if the other one is held,
  // so each call also checks which it is. Nothing stored is an empty optional, not an error.
  void factsRoundTripAndFailures() {
    KelvoAccountFactsKeychainStore facts(QStringLiteral("production.abc-supabase-co"), *keychain);
    QVERIFY(std::get<std::optional<KelvoAccountFacts>>(facts.load()) == std::nullopt);
    const KelvoAccountFacts f{QStringLiteral("u1"), true, QStringLiteral("me@example.com"),
                              QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC)};
    QVERIFY(!facts.save(f));
    // The item's account name is "facts.v1." followed by the constructor's argument, so stores
    // made with different arguments keep separate facts.
    QVERIFY(memory.contains(QStringLiteral("com.kelvo.app.account-facts"),
                            QStringLiteral("facts.v1.production.abc-supabase-co")));
    QCOMPARE(std::get<std::optional<KelvoAccountFacts>>(facts.load()), f);
    auto g = f;
    g.lastKnownEmail.reset();
    g.hasEmail = false;
    QVERIFY(!facts.save(g));
    QCOMPARE(std::get<std::optional<KelvoAccountFacts>>(facts.load()), g);

    // A refused read must come back as an error; taken for an empty optional, it would look as if
    // no facts had ever been saved.
    memory.failCopy = interactionNotAllowed;
    QVERIFY(std::get<AccountError>(facts.load()).is(Case::sessionStorage));
    memory.failCopy.reset();
    memory.failAdd = notAvailable;
    // Unlike the session store, which calls notAvailable unrecoverable, the facts store reports it
    // as plain sessionStorage.
    QVERIFY(facts.save(f)->is(Case::sessionStorage));
  }
};

QTEST_GUILESS_MAIN(AccountStorageTest)
#include "tst_accountstorage.moc"
