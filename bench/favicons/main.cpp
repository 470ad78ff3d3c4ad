// Website icons through the kept decoder helper, against decoding the same
// bodies in this process: 30 ordinary favicons (PNG and ICO, 16 to 64 px,
// made here) and the crafted bodies of the seed corpus. CPU time is the
// program's and its helpers' together: this process's, and that of the
// children it has waited for, read once the helper is stopped (a helper waits
// for its workers, so theirs is in its own). Prints the CPU per icon (target
// for ordinary icons: at most 10 ms each), and what a worker per body (as
// shipped) costs against a worker kept for 200 bodies (as before): icons per
// second back to back, and each icon's wait when icons come 50 ms apart, as
// fetches bring them (the next worker is then ready when its body comes);
// and what a worker per body costs that answers without decoding at all.
#include "suggestions/WebsiteIconDecoder.h"
#include "suggestions/WebsiteIconDecoderProcess.h"
#include "support/BuiltPaths.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>

namespace {

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double programCpu() { return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN); }

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// A favicon as sites serve them: a coloured square with a letter-like shape, antialiased.
QImage favicon(int side, QRandomGenerator& random) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000u));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.2, side * 0.2);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(side * 0.25, side * 0.25, side * 0.5, side * 0.5));
  painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000u));
  painter.drawRect(QRectF(side * 0.45, side * 0.15, side * 0.1, side * 0.7));
  return image;
}

struct Body {
  QString name;
  QByteArray bytes;
};

struct Result {
  double cpu = 0;   // seconds, all of it
  double wall = 0;  // seconds
  int icons = 0;
};

Result inProcess(const QList<Body>& bodies) {
  Result result;
  QElapsedTimer wall;
  wall.start();
  const double before = programCpu();
  for (const Body& body : bodies) result.icons += WebsiteIconDecoder::decode(body.bytes).has_value();
  result.cpu = programCpu() - before;
  result.wall = double(wall.nsecsElapsed()) / 1e9;
  return result;
}

// Through one kept helper, started by the first body and stopped (and waited
// for) after the last.
Result keptHelper(const QString& program, const QList<Body>& bodies, double* helperShare = nullptr) {
  Result result;
  WebsiteIconDecoderProcess::Decoder decoder(program);
  QElapsedTimer wall;
  wall.start();
  const double before = programCpu(), childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
  for (const Body& body : bodies) result.icons += decoder.decode(body.bytes).has_value();
  result.wall = double(wall.nsecsElapsed()) / 1e9;
  decoder.stop();
  result.cpu = programCpu() - before;
  if (helperShare) *helperShare = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
  return result;
}

// A kept helper started by an ordinary icon, given `body` `times` times, and stopped: its CPU and the program's.
double helperRun(const QString& program, const Body& warmUp, const Body& body, int times, int* icons = nullptr) {
  const double before = programCpu();
  WebsiteIconDecoderProcess::Decoder decoder(program);
  decoder.decode(warmUp.bytes);
  for (int i = 0; i < times; ++i) {
    const bool icon = decoder.decode(body.bytes).has_value();
    if (icons) *icons += icon;
  }
  decoder.stop();
  return programCpu() - before;
}

constexpr int kRepeats = 10;

// Each body alone through a kept helper already running: what a helper
// started by an ordinary icon and given the body kRepeats times costs beyond
// one given nothing more, per body (a body that gives no icon has its worker
// replaced, so each time costs a fork as well); `start` gets the latter
// (of a few runs, sorted).
QList<Result> eachThroughKeptHelper(const QString& program, const Body& warmUp, const QList<Body>& bodies,
                                    QList<double>* starts) {
  QList<double>& alone = *starts;
  for (int run = 0; run < 7; ++run) alone << helperRun(program, warmUp, warmUp, 0);
  std::sort(alone.begin(), alone.end());
  const double start = alone.at(alone.size() / 2);
  QList<Result> results;
  for (const Body& body : bodies) {
    Result result;
    result.cpu = (helperRun(program, warmUp, body, kRepeats, &result.icons) - start) / kRepeats;
    result.icons = result.icons == kRepeats;
    results.append(result);
  }
  return results;
}

// A helper started and stopped for each body, as before it was kept.
Result helperPerBody(const QString& program, const QList<Body>& bodies) {
  Result result;
  QElapsedTimer wall;
  wall.start();
  const double before = programCpu();
  for (const Body& body : bodies) {
    WebsiteIconDecoderProcess::Decoder decoder(program);
    result.icons += decoder.decode(body.bytes).has_value();
  }
  result.cpu = programCpu() - before;
  result.wall = double(wall.nsecsElapsed()) / 1e9;
  return result;
}

double ms(double s) { return s * 1000; }

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.at(values.size() / 2);
}

struct Pace {
  double iconsPerSecond = 0;  // back to back
  double cpuPerIcon = 0;      // seconds, program and helper with its workers
  double waitPerIcon = 0;     // seconds of wall time in decode(), icons a few ms apart
  int icons = 0;
};

// `passes` times the bodies through one helper, back to back, then once more
// with `gapMs` between bodies: the helper started (by the first body) before
// either is timed. CPU beyond `start`, what a helper given the first body alone costs.
Pace pace(const QString& program, const QList<Body>& bodies, int passes, int gapMs, double start) {
  Pace result;
  const double before = programCpu();
  WebsiteIconDecoderProcess::Decoder decoder(program);
  decoder.decode(bodies.first().bytes);
  QElapsedTimer wall;
  wall.start();
  int n = 0;
  for (int pass = 0; pass < passes; ++pass)
    for (const Body& body : bodies) {
      result.icons += decoder.decode(body.bytes).has_value();
      ++n;
    }
  result.iconsPerSecond = n / (double(wall.nsecsElapsed()) / 1e9);
  double waited = 0;
  for (const Body& body : bodies) {
    const timespec gap{0, long(gapMs) * 1'000'000};
    ::nanosleep(&gap, nullptr);
    QElapsedTimer one;
    one.start();
    decoder.decode(body.bytes);
    waited += double(one.nsecsElapsed()) / 1e9;
  }
  result.waitPerIcon = waited / double(bodies.size());
  decoder.stop();
  result.cpuPerIcon = (programCpu() - before - start) / double(n + bodies.size());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString program = BuiltPaths::resolve(KELVO_ICON_DECODER_PATH);
  const QDir seeds(BuiltPaths::resolve(KELVO_ICON_SEEDS));

  QRandomGenerator random(83);
  QList<Body> ordinary;
  for (int i = 0; i < 30; ++i) {
    const int side = 16 + int(random.bounded(49));  // 16 to 64
    const char* format = i % 2 ? "ICO" : "PNG";
    ordinary.append({QStringLiteral("%1 %2").arg(QLatin1String(format)).arg(side),
                     encoded(favicon(side, random), format)});
  }
  QList<Body> bombs;
  for (const char* name : {"jpeg-progressive-1024-last-scan-21000", "png-1-30-ztxt", "png-1-30-itxt",
                           "ico-png-1-30-ztxt", "png-1-idat-200k", "ico-says-16-holds-png-1100",
                           "gif-screen-3000-frame-1", "gif-16-longest-lzw-codes"}) {
    QFile file(seeds.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "missing seed %s in %s\n", name, qPrintable(seeds.path()));
      return 1;
    }
    bombs.append({QString::fromLatin1(name), file.readAll()});
  }

  // Warm both paths (plugins loaded in this process, the helper read from disk).
  inProcess(ordinary);
  keptHelper(program, ordinary.mid(0, 2));

  const int n = int(ordinary.size());
  const Result local = inProcess(ordinary);
  double helperShare = 0;
  const Result kept = keptHelper(program, ordinary, &helperShare);
  const Result each = helperPerBody(program, ordinary);
  std::printf("website icons: %d ordinary favicons (PNG and ICO, 16-64 px), CPU per icon, program and helpers\n", n);
  std::printf("  in process:        %6.2f ms CPU, %6.2f ms wall per icon (%d icons)\n", ms(local.cpu / n),
              ms(local.wall / n), local.icons);
  std::printf("  kept helper:       %6.2f ms CPU, %6.2f ms wall per icon (%d icons; kept helper's own with its "
              "children: %.2f ms per icon, its start included)\n",
              ms(kept.cpu / n), ms(kept.wall / n), kept.icons, ms(helperShare / n));
  std::printf("  helper per icon:   %6.2f ms CPU, %6.2f ms wall per icon (%d icons)\n", ms(each.cpu / n),
              ms(each.wall / n), each.icons);
  std::printf("  kept helper against in process: %.1fx CPU; against a helper per icon: %.3fx (target: at most 10 "
              "ms CPU per icon: %s)\n",
              kept.cpu / local.cpu, kept.cpu / each.cpu, kept.cpu / n <= 0.010 ? "met" : "NOT met");

  // A worker per body against a worker kept for 200 bodies, alternated run by run.
  {
    const QString kept = BuiltPaths::resolve(KELVO_ICON_DECODER_KEPT_WORKER_PATH);
    const QString noDecode = BuiltPaths::resolve(KELVO_ICON_DECODER_NO_DECODE_PATH);
    constexpr int kRuns = 3, kPasses = 4, kGapMs = 50;
    QList<double> startsBefore, startsAfter, startsBare;
    for (int run = 0; run < 5; ++run) {
      startsBefore << helperRun(kept, ordinary[0], ordinary[0], 0);
      startsAfter << helperRun(program, ordinary[0], ordinary[0], 0);
      startsBare << helperRun(noDecode, ordinary[0], ordinary[0], 0);
    }
    const double startBefore = median(startsBefore), startAfter = median(startsAfter), startBare = median(startsBare);
    QList<double> rateBefore, rateAfter, cpuBefore, cpuAfter, waitBefore, waitAfter, cpuBare;
    int iconsBefore = 0, iconsAfter = 0;
    for (int run = 0; run < kRuns; ++run) {
      const Pace b = pace(kept, ordinary, kPasses, kGapMs, startBefore);
      const Pace a = pace(program, ordinary, kPasses, kGapMs, startAfter);
      rateBefore << b.iconsPerSecond;
      rateAfter << a.iconsPerSecond;
      cpuBefore << b.cpuPerIcon;
      cpuAfter << a.cpuPerIcon;
      waitBefore << b.waitPerIcon;
      waitAfter << a.waitPerIcon;
      iconsBefore += b.icons;
      iconsAfter += a.icons;
      cpuBare << pace(noDecode, ordinary, kPasses, kGapMs, startBare).cpuPerIcon;
    }
    std::printf("a worker per body (shipped) against one kept for 200 bodies (before), %d ordinary favicons x %d, "
                "median of %d runs:\n",
                n, kPasses, kRuns);
    std::printf("  back to back: %7.0f icons/s after, %7.0f before: %.2fx (icons: %d, %d)\n", median(rateAfter),
                median(rateBefore), median(rateAfter) / median(rateBefore), iconsAfter, iconsBefore);
    std::printf("  CPU per icon, program and helpers: %.2f ms after, %.2f ms before: %.2fx\n", ms(median(cpuAfter)),
                ms(median(cpuBefore)), median(cpuAfter) / median(cpuBefore));
    std::printf("  wait per icon, icons %d ms apart: %.2f ms after, %.2f ms before: %.2fx\n", kGapMs,
                ms(median(waitAfter)), ms(median(waitBefore)), median(waitAfter) / median(waitBefore));
    std::printf("  the least a worker per body costs (each answers without decoding): %.2f ms CPU per icon, "
                "%.2fx before's; after's is %.2fx that\n",
                ms(median(cpuBare)), median(cpuBare) / median(cpuBefore), median(cpuAfter) / median(cpuBare));
  }

  QList<double> starts;
  const QList<Result> through = eachThroughKeptHelper(program, ordinary[0], bombs, &starts);
  std::printf("a kept helper started by one ordinary icon and stopped: %.2f ms CPU, program and helper (median of %d "
              "runs, %.2f to %.2f: a body's figure below within a tenth of that spread of 0 is nothing)\n",
              ms(starts.at(starts.size() / 2)), int(starts.size()), ms(starts.first()), ms(starts.last()));
  std::printf("crafted bodies, each alone (CPU, program and helpers; through a kept helper: beyond its start, the "
              "mean of %d):\n",
              kRepeats);
  for (qsizetype i = 0; i < bombs.size(); ++i) {
    const Body& bomb = bombs[i];
    const Result here = inProcess({bomb});
    const Result& there = through[i];
    std::printf("  %-40s %6zu bytes: in process %8.2f ms (%s), kept helper %8.2f ms (%s)\n", qPrintable(bomb.name),
                size_t(bomb.bytes.size()), ms(here.cpu), here.icons ? "icon" : "none", ms(there.cpu),
                there.icons ? "icon" : "none");
  }
  // The same bodies between ordinary ones, through one helper: what they cost the icons after them.
  QList<Body> mixed;
  for (int i = 0; i < n; ++i) {
    mixed.append(ordinary[i]);
    if (i < bombs.size()) mixed.append(bombs[i]);
  }
  const Result both = keptHelper(program, mixed);
  std::printf("  all %d crafted among the %d ordinary, one kept helper: %.2f ms CPU per body, %d icons\n",
              int(bombs.size()), n, ms(both.cpu / mixed.size()), both.icons);
  return 0;
}
