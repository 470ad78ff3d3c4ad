/*
 * Checks how a session snapshot is sealed for storage and opened again, where its key comes from
 * and how the file holding it behaves. A sample snapshot is sealed with a fixed key at a fixed
 * moment, then opened as it stands, at another time, or after a change to its bytes. Other
 * envelopes are built by hand but carry a matching code, so that the checks behind authentication
 * can be reached one by one. The key store runs on an in-memory keychain and a hand-driven clock,
 * which makes call counts and waiting times exact. Functions ending in _data supply the rows for
 * the test of the same name.
 */
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "session/FocusSessionRecovery.h"
#include "session/RecoverySnapshotStore.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <QTest>

namespace Codec = FocusSessionRecoveryEnvelopeCodec;
using E = FocusSessionRecoveryEnvelopeError;
// Lets the error enum be a column in a data table. The macro has to stand at global scope, outside
// the namespace below.
Q_DECLARE_METATYPE(FocusSessionRecoveryEnvelopeError)

namespace {
// 32 bytes, a length the codec accepts; the rows with 31 bytes show a key that is one byte too
// short.
const QByteArray kKey(32, '\x5a');
// A whole number of milliseconds far below 2^53, so sums such as T + 86400001 stay exact in a
// double and the one-millisecond edges below are real.
const double T = 1765540000123.0;  // a sealing moment, ms since 1970

// Elapsed 600 s and remaining 1200 s add up to the total of 1800 s, and the start lies 600 s
// before T. The domains are out of order on purpose of the sorting checks: sealing has to put
// example.com first.
FocusSessionRecoverySnapshot sample() {
  FocusSessionRecoverySnapshot s;
  s.state = "active";
  // Present but empty, which is not the same as absent: the stored form must show this list as [].
  s.excludedSystemAppBundleIDs = QStringList{};
  s.activeSessionPresetID = QUuid("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}");
  s.totalDurationSeconds = 1800;
  s.remainingTimeSeconds = 1200;
  s.elapsedTimeSeconds = 600;
  s.sessionStartTime = QDateTime::fromMSecsSinceEpoch(qint64(T) - 600000, Qt::UTC);
  s.blockedDomains = {"youtube.com", "example.com"};
  s.blockedAppBundleIDs = QStringList{"org.gnome.Weather.desktop"};
  s.lastUpdatedAt = QDateTime::fromMSecsSinceEpoch(qint64(T), Qt::UTC);
  s.origin = FocusSessionRecoveryOrigin::manual();
  return s;
}

// Gives the 32 raw bytes of HMAC-SHA256 over the payload text, computed independently of the
// codec's own sealing.
QByteArray hmac(const QByteArray& payload, const QByteArray& key = kKey) {
  return QMessageAuthenticationCode::hash(payload, key, QCryptographicHash::Sha256);
}

// An envelope around arbitrary payload text, correctly authenticated.
QByteArray signedEnvelope(const QByteArray& payloadText) { return Codec::encodeEnvelope(payloadText, hmac(payloadText)); }

// Fixed notation with three decimals matters here: QByteArray::number on its own keeps six
// significant digits and would turn T into 1.76554e+12, losing 123 ms. The snapshot text goes in
// unchecked, so a row can pass in a malformed one.
QByteArray payloadText(qint64 version, double issued, double expires, const QByteArray& snapshotJson) {
  return "{\"expiresAt\":" + QByteArray::number(expires, 'f', 3) + ",\"issuedAt\":" + QByteArray::number(issued, 'f', 3) +
         ",\"snapshot\":" + snapshotJson + ",\"version\":" + QByteArray::number(version) + "}";
}

// Holds just the members that a snapshot can't do without. The extra text lands behind the last
// member, so it has to begin with its own comma.
QByteArray minimalSnapshotJson(const QByteArray& extra = {}) {
  return "{\"blockedDomains\":[],\"elapsedTimeSeconds\":1,\"lastUpdatedAt\":1000,\"pauseCountThisSession\":0,"
         "\"remainingTimeSeconds\":2,\"state\":\"paused\",\"totalDurationSeconds\":3" + extra + "}";
}
}  // namespace

class TestRecoveryEnvelope : public QObject {
  Q_OBJECT
 private slots:
  // A full round trip at the sealing moment, compared as a whole snapshot rather than member by
  // member.
  void sealedSnapshotOpensWithEveryField() {
    const auto sealed = Codec::seal(sample(), T, kKey);
    QVERIFY(sealed);
    const auto opened = Codec::open(*sealed, T, kKey);
    QVERIFY(opened);
    // The domains come back sorted, so the expected copy is sorted too; the plain sample would not
    // compare equal.
    auto expected = sample();
    expected.blockedDomains.sort();
    QCOMPARE(*opened.value, expected);
  }

  void storedFormIsCompactAndKeySorted() {
    const QByteArray sealed = *Codec::seal(sample(), T, kKey);
    QVERIFY(sealed.startsWith("{\"authenticationCode\":\""));
    // Base64 can contain '/', which JSON may also write as '\/'. The replacement works on a copy
    // and leaves the sealed bytes alone.
    const auto envelope = QJsonDocument::fromJson(QByteArray(sealed).replace("\\/", "/")).object();
    const QByteArray payload = QByteArray::fromBase64(envelope.value("payload").toString().toLatin1());
    QVERIFY(payload.startsWith("{\"expiresAt\":"));
    // The preset's UUID is written in upper case without braces, although the sample gives it in
    // lower case with them.
    QVERIFY(payload.contains(",\"snapshot\":{\"activeSessionPresetID\":\"6F9619FF-8B86-D011-B42D-00CF4FC964FF\","
                             "\"blockedAppBundleIDs\":[\"org.gnome.Weather.desktop\"],"
                             "\"blockedDomains\":[\"example.com\",\"youtube.com\"],\"elapsedTimeSeconds\":600,"
                             "\"excludedSystemAppBundleIDs\":[],\"lastUpdatedAt\":"));
    // The pause count appears as 0 although the sample never sets it, so a default is written out
    // rather than skipped.
    QVERIFY(payload.contains("\"origin\":{\"manual\":{}},\"pauseCountThisSession\":0,\"remainingTimeSeconds\":1200,"));
    QVERIFY(payload.endsWith("\"state\":\"active\",\"totalDurationSeconds\":1800},\"version\":1}"));
    QVERIFY(!payload.contains(' '));
    // 32 bytes make eleven base64 groups, the last one padded: 11 * 4 = 44 characters.
    QCOMPARE(envelope.value("authenticationCode").toString().size(), 44);
  }

  // Both ends of the window are inclusive, and one millisecond further is expired. Opening up to
  // 900 s before the sealing moment is allowed, which covers a clock that was set back a little.
  void expiryWindowEdges_data() {
    QTest::addColumn<double>("openAt");
    QTest::addColumn<bool>("opens");
    QTest::newRow("at sealing") << T << true;
    QTest::newRow("900 s before") << T - 900000.0 << true;
    QTest::newRow("900.001 s before") << T - 900001.0 << false;
    QTest::newRow("86400 s after") << T + 86400000.0 << true;
    QTest::newRow("86400.001 s after") << T + 86400001.0 << false;
  }
  void expiryWindowEdges() {
    QFETCH(double, openAt);
    QFETCH(bool, opens);
    const auto result = Codec::open(*Codec::seal(sample(), T, kKey), openAt, kKey);
    QCOMPARE(bool(result), opens);
    if (!opens) QCOMPARE(*result.error, E::expired);
  }

  void rejections_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<FocusSessionRecoveryEnvelopeError>("error");
    const QByteArray good = *Codec::seal(sample(), T, kKey);
    const auto envelope = QJsonDocument::fromJson(good).object();
    const QByteArray payload = QByteArray::fromBase64(envelope.value("payload").toString().toLatin1());
    const QByteArray code = QByteArray::fromBase64(envelope.value("authenticationCode").toString().toLatin1());

    QByteArray changedPayload = payload;
    // Turns the remaining time from 1200 into 2200. The payload stays valid JSON of the same
    // length, so nothing but the code can give the change away.
    changedPayload[changedPayload.indexOf("1200")] = '2';
    QByteArray changedCode = code;
    // Flips a single bit and keeps the length at 32, so the comparison itself has to notice it.
    changedCode[5] = char(changedCode[5] ^ 1);

    QTest::newRow("31-byte key") << good << QByteArray(31, 'k') << E::invalidKey;
    // The key is judged before the data: junk with a short key reports the key, not the junk.
    QTest::newRow("31-byte key, junk data") << QByteArray("junk") << QByteArray(31, 'k') << E::invalidKey;
    QTest::newRow("other key") << good << QByteArray(32, 'x') << E::authenticationFailed;
    QTest::newRow("changed payload byte") << Codec::encodeEnvelope(changedPayload, code) << kKey << E::authenticationFailed;
    QTest::newRow("changed code byte") << Codec::encodeEnvelope(payload, changedCode) << kKey << E::authenticationFailed;
    QTest::newRow("short code") << Codec::encodeEnvelope(payload, code.left(31)) << kKey << E::authenticationFailed;
    QTest::newRow("not json") << QByteArray("\x01\x02") << kKey << E::authenticationFailed;
    QTest::newRow("no code") << QByteArray("{\"payload\":\"" + payload.toBase64() + "\"}") << kKey << E::authenticationFailed;
    QTest::newRow("payload not base64") << QByteArray("{\"authenticationCode\":\"" + code.toBase64() + "\",\"payload\":\"@@@@\"}")
                                        << kKey << E::authenticationFailed;
    // Qt's default base64 decoding skips characters outside the alphabet. A lenient reader would
    // therefore get the original payload back and find the code correct; this row demands strict
    // decoding.
    QByteArray spaced = payload.toBase64();
    spaced.insert(8, ' ');
    QTest::newRow("base64 with a stray character") << QByteArray("{\"authenticationCode\":\"" + code.toBase64() + "\",\"payload\":\"" + spaced + "\"}")
                                                   << kKey << E::authenticationFailed;
    // From here on the codes match, so the contents decide. A wrong version or time window is
    // unauthorized, while a payload that can't be read as a snapshot counts as
    // authenticationFailed.
    QTest::newRow("version 2") << signedEnvelope(payloadText(2, T, T + 1000, minimalSnapshotJson())) << kKey << E::unauthorized;
    QTest::newRow("expires equals issued") << signedEnvelope(payloadText(1, T, T, minimalSnapshotJson())) << kKey << E::unauthorized;
    // One second over the longest window; exactly 86400 s is among the accepted variants.
    QTest::newRow("window 86401 s") << signedEnvelope(payloadText(1, T, T + 86401000.0, minimalSnapshotJson())) << kKey << E::unauthorized;
    QTest::newRow("origin empty") << signedEnvelope(payloadText(1, T, T + 1000, minimalSnapshotJson(",\"origin\":{}"))) << kKey
                                  << E::authenticationFailed;
    // An origin must name one case: none, as in the row above, and two at once are both refused.
    QTest::newRow("origin both cases")
        << signedEnvelope(payloadText(1, T, T + 1000, minimalSnapshotJson(",\"origin\":{\"manual\":{},\"schedule\":{\"ruleID\":\"6F9619FF-8B86-D011-B42D-00CF4FC964FF\"}}")))
        << kKey << E::authenticationFailed;
    QTest::newRow("missing lastUpdatedAt")
        << signedEnvelope(payloadText(1, T, T + 1000, QByteArray("{\"blockedDomains\":[],\"elapsedTimeSeconds\":1,\"pauseCountThisSession\":0,"
                                                                  "\"remainingTimeSeconds\":2,\"state\":\"paused\",\"totalDurationSeconds\":3}")))
        << kKey << E::authenticationFailed;
    // The number 1 becomes the string "1", which must not be converted silently.
    QTest::newRow("wrong member type")
        << signedEnvelope(payloadText(1, T, T + 1000, QByteArray(minimalSnapshotJson()).replace("\"elapsedTimeSeconds\":1", "\"elapsedTimeSeconds\":\"1\"")))
        << kKey << E::authenticationFailed;
  }
  void rejections() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, key);
    QFETCH(FocusSessionRecoveryEnvelopeError, error);
    // Opened at T, the issuing moment of the envelopes above, so expiry can't hide the error a row
    // is about.
    const auto result = Codec::open(data, T, key);
    QVERIFY(!result);
    QCOMPARE(*result.error, error);
  }

  void acceptedVariants_data() {
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = *Codec::seal(sample(), T, kKey);
    const auto envelope = QJsonDocument::fromJson(good).object();
    const QByteArray p64 = envelope.value("payload").toString().toLatin1();
    const QByteArray c64 = envelope.value("authenticationCode").toString().toLatin1();
    // The code covers the decoded payload bytes, not the envelope around them, so the envelope's
    // member order and spacing are free.
    QTest::newRow("re-serialised, other order and spacing, unescaped slashes")
        << QByteArray("{ \"payload\" : \"" + p64 + "\",\n  \"authenticationCode\": \"" + c64 + "\" }");
    QTest::newRow("exactly 86400 s window") << signedEnvelope(payloadText(1, T, T + 86400000.0, minimalSnapshotJson()));
    QTest::newRow("optional members absent") << signedEnvelope(payloadText(1, T, T + 1000, minimalSnapshotJson()));
    // An unknown key beside a valid case is ignored, unlike a second known case.
    QTest::newRow("manual with an extra key") << signedEnvelope(payloadText(1, T, T + 1000, minimalSnapshotJson(",\"origin\":{\"manual\":{},\"note\":1}")));
  }
  void acceptedVariants() {
    QFETCH(QByteArray, data);
    const auto result = Codec::open(data, T, kKey);
    // The message may be built even when the check passes, so it must not read an error that isn't
    // there.
    QVERIFY2(result, result.error ? qPrintable(QString::number(int(*result.error))) : "");
  }

  void sealingWithShortKeyProducesNothing() { QVERIFY(!Codec::seal(sample(), T, QByteArray(31, 'k'))); }

  void scheduleOriginRoundTrips() {
    auto s = sample();
    const QUuid rule = QUuid::createUuid();
    s.origin = FocusSessionRecoveryOrigin::schedule(rule);
    const auto opened = Codec::open(*Codec::seal(s, T, kKey), T, kKey);
    QVERIFY(opened);
    QCOMPARE(opened.value->origin->ruleID, rule);
  }

  // ---------------------------------------------------------------- key store

  void keyIsCreatedOnceAndCached() {
    InMemoryKeychain keychain;
    ManualClock clock;
    FocusSessionRecoveryMACKeyStore store(keychain, clock);
    const auto first = store.loadOrCreate();
    QVERIFY(first);
    QCOMPARE(first.value->size(), 32);
    QCOMPARE(keychain.lastAddedText.label, QStringLiteral("Kelvo session recovery key"));
    QCOMPARE(keychain.lastAddedText.description, QStringLiteral("Authenticates crash recovery state for this computer"));
    // Counts lookups and adds together: the second load must leave the sum unchanged, which shows
    // that it was answered from memory.
    const int calls = keychain.copyCalls + keychain.addCalls;
    QCOMPARE(*store.loadOrCreate().value, *first.value);
    QCOMPARE(keychain.copyCalls + keychain.addCalls, calls);
    // A new store has an empty cache but shares the keychain, so an equal key here must have been
    // read from there.
    FocusSessionRecoveryMACKeyStore nextLaunch(keychain, clock);
    QCOMPARE(*nextLaunch.loadOrCreate().value, *first.value);
  }

  void storedKeyRules_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("usable");
    // A stored key that is too short is reported, not replaced; a longer one is used at its full
    // length.
    QTest::newRow("16 bytes") << QByteArray(16, 'a') << false;
    QTest::newRow("64 bytes") << QByteArray(64, 'b') << true;
  }
  void storedKeyRules() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, usable);
    InMemoryKeychain keychain;
    keychain.add(FocusSessionRecoveryKeychainPolicy::kService, FocusSessionRecoveryKeychainPolicy::kAccount, stored);
    ManualClock clock;
    FocusSessionRecoveryMACKeyStore store(keychain, clock);
    const auto result = store.loadOrCreate();
    QCOMPARE(bool(result), usable);
    if (usable) QCOMPARE(*result.value, stored);
    else QCOMPARE(*result.error, E::invalidKey);
    // The item must still hold its old bytes, also when they were unusable.
    QCOMPARE(keychain.copyMatching(FocusSessionRecoveryKeychainPolicy::kService, FocusSessionRecoveryKeychainPolicy::kAccount).data, stored);
  }

  void duplicateOnAddReadsTheWinnersKey() {
    // Another process adds its key between our lookup and our add.
    class RacingKeychain : public InMemoryKeychain {
     public:
      // On the first call the other process's key goes in under the same names, so the store's own
      // add meets an item that is already there.
      OSStatus add(const QString& s, const QString& a, const QByteArray& secret, const KeychainItemText& text) override {
        if (!raced) {
          raced = true;
          InMemoryKeychain::add(s, a, QByteArray(32, 'w'));
        }
        return InMemoryKeychain::add(s, a, secret, text);
      }
      bool raced = false;
    } keychain;
    ManualClock clock;
    FocusSessionRecoveryMACKeyStore store(keychain, clock);
    // The store must give up the key it just made. Otherwise two processes would seal with
    // different keys and could not open each other's snapshots.
    QCOMPARE(*store.loadOrCreate().value, QByteArray(32, 'w'));
  }

  // Locked, no keyring, or one that fails or answers late: unavailable for now.
  void unavailableKeychainIsRetriedAtMostOncePerMinute_data() {
    QTest::addColumn<OSStatus>("status");
    QTest::newRow("locked") << KeychainStatus::interactionNotAllowed;
    QTest::newRow("failing or late") << KeychainStatus::ioError;
  }
  void unavailableKeychainIsRetriedAtMostOncePerMinute() {
    QFETCH(OSStatus, status);
    InMemoryKeychain keychain;
    keychain.failCopy = status;
    ManualClock clock;
    FocusSessionRecoveryMACKeyStore store(keychain, clock);
    QCOMPARE(*store.loadOrCreate().error, E::keyUnavailable);
    QCOMPARE(keychain.copyCalls, 1);
    // 59 steps of one second stay inside the minute, so the single lookup from the start has to
    // serve them all.
    for (int i = 0; i < 59; ++i) {
      clock.advance(1);
      QCOMPARE(*store.loadOrCreate().error, E::keyUnavailable);
    }
    QCOMPARE(keychain.copyCalls, 1);
    QVERIFY(!store.hasCachedKey());
    // The keychain recovers at second 59, but the store can't notice before second 60, when it
    // looks again.
    keychain.failCopy.reset();
    clock.advance(1);
    QVERIFY(store.loadOrCreate());
    QCOMPARE(keychain.copyCalls, 2);
  }

  void otherKeychainErrorsAreInvalidKeyAndNotCached() {
    InMemoryKeychain keychain;
    // The lookup works and finds nothing; it is the add of the new key that fails.
    keychain.failAdd = KeychainStatus::param;
    ManualClock clock;
    FocusSessionRecoveryMACKeyStore store(keychain, clock);
    QCOMPARE(*store.loadOrCreate().error, E::invalidKey);
    keychain.failAdd.reset();
    // The clock has not moved, so this kind of error brings no one-minute wait.
    QVERIFY(store.loadOrCreate());  // not cached: the next call tries again
  }

  // ---------------------------------------------------------------- file store

  void fileStoreIsPrivateAndAdoptsTheLegacyValue() {
    QTemporaryDir dir;
    // The subfolder doesn't exist yet in the fresh directory, so storing a value also has to
    // create it.
    FileRecoverySnapshotStore store(dir.filePath("kelvo/activeSessionSnapshot"));
    QVERIFY(!store.read());
    InMemoryUserDefaults defaults;
    defaults.set(FileRecoverySnapshotStore::kLegacyDefaultsKey, QByteArray("sealed"));
    // Adoption is a move: the value ends up in the file and its old entry disappears from the
    // defaults.
    store.adoptLegacySnapshot(defaults);
    QCOMPARE(store.read().value(), QByteArray("sealed"));
    QVERIFY(!defaults.contains(FileRecoverySnapshotStore::kLegacyDefaultsKey));
    QCOMPARE(QFileInfo(store.path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    store.remove();
    QVERIFY(!store.read());
  }
};

QTEST_GUILESS_MAIN(TestRecoveryEnvelope)
#include "tst_recoveryenvelope.moc"
