// The interface cue sounds made at build time: each is a short, audible,
// click-free 16-bit PCM WAV file among the program's resources.
#include <QFile>
#include <QTest>
#include <QtEndian>
#include <cmath>

class CueSoundsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyCueIsAShortCleanWav_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("shortest");
    QTest::addColumn<double>("longest");
    for (const char* name : {"session_sparkle", "session_arrival", "session_whisper", "session_droplet"})
      QTest::newRow(name) << QString::fromLatin1(name) << 0.15 << 2.0;
    // The intro's chime lasts the whole moment; its click is one short tick.
    QTest::newRow("onboarding_startup_chime") << "onboarding_startup_chime" << 9.0 << 10.0;
    QTest::newRow("onboarding_intro_click") << "onboarding_intro_click" << 0.05 << 0.5;
  }
  void everyCueIsAShortCleanWav() {
    QFETCH(QString, name);
    QFETCH(double, shortest);
    QFETCH(double, longest);
    QFile f(QStringLiteral(":/kelvo/sounds/") + name + QStringLiteral(".wav"));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QByteArray wav = f.readAll();
    QVERIFY(wav.size() > 44);
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(u32(4), quint32(wav.size() - 8));
    QCOMPARE(u16(20), quint16(1));   // PCM
    QCOMPARE(u16(34), quint16(16));  // bits
    const int channels = u16(22);
    const quint32 rate = u32(24);
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(u32(40), quint32(wav.size() - 44));
    const qsizetype samples = (wav.size() - 44) / 2;
    const double seconds = double(samples) / channels / rate;
    QVERIFY2(seconds > shortest && seconds < longest, qPrintable(QString::number(seconds)));
    const auto* s = reinterpret_cast<const qint16*>(wav.constData() + 44);
    int peak = 0;
    for (qsizetype i = 0; i < samples; ++i) peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(s + i))));
    QVERIFY2(peak > 32767 / 10, "audible");
    QVERIFY2(peak < 32767 * 0.9, "not clipped");
    // Ends in silence, so stopping at the end never clicks.
    QVERIFY(std::abs(int(qFromLittleEndian<qint16>(s + samples - 1))) < 100);
  }
};

QTEST_MAIN(CueSoundsTest)
#include "tst_cuesounds.moc"
