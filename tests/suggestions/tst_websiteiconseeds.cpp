// Replays the website icon fuzz target's seed corpus through the same
// property check, within the fuzz target's time limit per input, so every seed
// (and every input added after a finding) is a regression test.
#include "../../fuzz/WebsiteIconProperty.h"
#include "support/FuzzSeeds.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <ctime>

namespace {

// The fuzz target's per-input limit (fuzz/website_icon.options).
constexpr double kSecondsPerInput = 2;

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Set in the child that measures one decode: the seed to warm up on, a tab, the seed measured.
constexpr char kPeakChild[] = "KELVO_ICON_PEAK_CHILD";

std::optional<qint64> peakResidentKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return std::nullopt;
}

// In a fresh process: one decode of the warm-up seed loads the decoder and its
// plugin, the peak is reset to what is resident now, and the peak after one
// decode of the measured seed says what that decode added. Prints the kB, or
// "unsupported" where the kernel cannot reset the peak.
int peakChild() {
  const QList<QByteArray> paths = qgetenv(kPeakChild).split('\t');
  if (paths.size() != 2) return 2;
  const QByteArray warmUp = FuzzSeeds::read(QString::fromLocal8Bit(paths[0]));
  const QByteArray measured = FuzzSeeds::read(QString::fromLocal8Bit(paths[1]));
  if (!WebsiteIconDecoder::decode(warmUp)) return 3;
  QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
  const auto before = peakResidentKb();
  if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1 || !clearRefs.flush() || !before) {
    std::printf("unsupported\n");
    return 0;
  }
  clearRefs.close();
  const auto reset = peakResidentKb();
  const bool decoded = WebsiteIconDecoder::decode(measured).has_value();
  const auto after = peakResidentKb();
  if (!reset || !after) return 4;
  std::printf("%lld %s\n", static_cast<long long>(*after - *reset), decoded ? "icon" : "none");
  return 0;
}

QString seedPath(const QString& name) { return QFINDTESTDATA("../../fuzz/corpus/website_icon/" + name); }

}  // namespace

class TestWebsiteIconSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() { FuzzSeeds::addRows(QFINDTESTDATA("../../fuzz/corpus/website_icon")); }
  void seed() {
    QFETCH(QString, path);
    const QByteArray body = FuzzSeeds::read(path);
    const double start = threadCpuSeconds();
    const QString violation = websiteIconViolation(body);
    const double spent = threadCpuSeconds() - start;
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
    QVERIFY2(spent < kSecondsPerInput, qPrintable(QStringLiteral("%1 s of CPU").arg(spent)));
  }

  // The icons among the seeds decode, so the hostile ones are refused for what they are.
  void iconSeedsDecode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("icon");
    for (const char* name : {"png-16", "png-wide", "gif-1x1", "gif-screen-larger-than-frame", "jpeg-8",
                             "jpeg-progressive-1024",
                             "ico-bitmap-16", "ico-png-32", "ico-two-entries", "png-16-ancillary",
                             // Image data stored uncompressed, the most any encoder writes.
                             "png-33x17-rgba16-interlaced-stored", "png-13x7-grey1-stored",
                             "png-9x9-palette4-trns-interlaced-stored"})
      QTest::newRow(name) << QString::fromLatin1(name) << true;
    // Their text is dropped unread; the picture stays.
    for (const char* name : {"png-1-30-ztxt", "png-1-30-itxt", "ico-png-1-30-ztxt"})
      QTest::newRow(name) << QString::fromLatin1(name) << true;
    QTest::newRow("gif-screen-3000-frame-1") << "gif-screen-3000-frame-1" << false;
    QTest::newRow("ico-says-16-holds-png-1100") << "ico-says-16-holds-png-1100" << false;
    QTest::newRow("png-1-idat-200k") << "png-1-idat-200k" << false;
    QTest::newRow("png-16-damaged-crc") << "png-16-damaged-crc" << false;
    // Far more scans than an encoder writes, each another pass over the picture.
    QTest::newRow("jpeg-progressive-1024-last-scan-21000") << "jpeg-progressive-1024-last-scan-21000" << false;
    // Codes that expand to 700 million pixels, past the frame's end: three seconds to decode.
    QTest::newRow("gif-16-longest-lzw-codes") << "gif-16-longest-lzw-codes" << false;
  }
  void iconSeedsDecode() {
    QFETCH(QString, name);
    QFETCH(bool, icon);
    const QByteArray body = FuzzSeeds::read(seedPath(name));
    QCOMPARE(WebsiteIconDecoder::decode(body).has_value(), icon);
  }

  // A favicon of a few hundred kB costs the decode a few MB at most, whatever
  // its chunks would inflate to. Measured in a child of its own, whose peak
  // no earlier test has raised.
  void decodeAddsLittleMemory_data() {
    QTest::addColumn<QString>("warmUp");
    QTest::addColumn<QString>("measured");
    QTest::newRow("plain PNG") << "png-wide" << "png-16";
    QTest::newRow("PNG with ancillary chunks") << "png-wide" << "png-16-ancillary";
    QTest::newRow("PNG with 30 zTXt") << "png-16" << "png-1-30-ztxt";
    QTest::newRow("PNG with 30 iTXt") << "png-16" << "png-1-30-itxt";
    QTest::newRow("ICO of a PNG with 30 zTXt") << "ico-png-32" << "ico-png-1-30-ztxt";
  }
  void decodeAddsLittleMemory() {
    QFETCH(QString, warmUp);
    QFETCH(QString, measured);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPeakChild), seedPath(warmUp) + '\t' + seedPath(measured));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(120'000));
    QCOMPARE(child.exitCode(), 0);
    const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
    if (answer.value(0) == "unsupported") QSKIP("the kernel cannot reset a process's peak memory");
    QCOMPARE(answer.value(1), QByteArray("icon"));
    const qint64 addedKb = answer.value(0).toLongLong();
    qInfo("%s: the decode added %lld kB at its peak", qPrintable(measured), static_cast<long long>(addedKb));
    QVERIFY2(addedKb < 4 * 1024, qPrintable(QStringLiteral("%1 kB").arg(addedKb)));
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kPeakChild)) return peakChild();
  TestWebsiteIconSeeds test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "tst_websiteiconseeds.moc"
