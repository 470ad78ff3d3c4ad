#include "suggestions/WebsiteIconDecoderProcess.h"

#include "suggestions/WebsiteIconDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace WebsiteIconDecoderProcess;

constexpr qsizetype kHeaderBytes = 2 * sizeof(quint32);
// Qt converts and scales large pictures on pool threads: each has this stack.
constexpr size_t kThreadStackBytes = 256 * 1024;
constexpr qsizetype kMaxAnswerBytes =
    kHeaderBytes + qsizetype(WebsiteIconDecoder::kKeptSide) * WebsiteIconDecoder::kKeptSide * 4;

// Runs in the child between fork and exec: only async-signal-safe calls.
void limitChild() {
  const rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  // A helper that dies leaves nothing behind.
  const rlimit core{0, 0};
  ::setrlimit(RLIMIT_CORE, &core);
  if (!kSanitized) {
    const rlimit space{rlim_t(kAddressSpaceBytes), rlim_t(kAddressSpaceBytes)};
    ::setrlimit(RLIMIT_AS, &space);
  }
}

void stop(QProcess& helper) {
  helper.kill();
  helper.waitForFinished(1000);
}

std::optional<qint64> addressSpaceInUse() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
  return std::nullopt;
}

bool writeAll(int fd, const QByteArray& bytes) {
  for (qsizetype at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

}  // namespace

namespace WebsiteIconDecoderProcess {

QString programBesideExecutable() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvo-icon-decoder"));
}

QByteArray answer(const QImage& icon) {
  const QImage pixels = icon.convertToFormat(QImage::Format_ARGB32);
  const quint32 size[2] = {quint32(pixels.width()), quint32(pixels.height())};
  QByteArray out(reinterpret_cast<const char*>(size), kHeaderBytes);
  for (int y = 0; y < pixels.height(); ++y)
    out.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), qsizetype(pixels.width()) * 4);
  return out;
}

std::optional<QImage> icon(const QByteArray& answer) {
  if (answer.size() < kHeaderBytes) return std::nullopt;
  quint32 size[2];
  std::memcpy(size, answer.constData(), kHeaderBytes);
  const quint32 side = WebsiteIconDecoder::kKeptSide;
  if (size[0] == 0 || size[1] == 0 || size[0] > side || size[1] > side) return std::nullopt;
  const int width = int(size[0]), height = int(size[1]);
  if (answer.size() != kHeaderBytes + qsizetype(width) * height * 4) return std::nullopt;
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) return std::nullopt;
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), answer.constData() + kHeaderBytes + qsizetype(y) * width * 4, size_t(width) * 4);
  return image;
}

std::optional<QImage> decode(const QString& program, const QByteArray& body) {
  if (body.size() > kMaxBodyBytes || !WebsiteIconDecoder::checkedBody(body)) return std::nullopt;
  const QDeadlineTimer deadline(kDeadlineMs);
  QProcess helper;
  helper.setProgram(program);
  helper.setStandardErrorFile(QProcess::nullDevice());
  helper.setChildProcessModifier(limitChild);
  helper.start(QIODevice::ReadWrite);
  if (!helper.waitForStarted(int(deadline.remainingTime()))) {
    stop(helper);
    return std::nullopt;
  }
  helper.write(body);
  helper.closeWriteChannel();
  // Read as the answer comes, so a helper that writes on and on is stopped at the bound.
  QByteArray out;
  while (helper.state() != QProcess::NotRunning) {
    if (deadline.hasExpired()) {
      stop(helper);
      return std::nullopt;
    }
    if (!helper.waitForReadyRead(int(deadline.remainingTime()))) helper.waitForFinished(0);
    out += helper.readAllStandardOutput();
    if (out.size() > kMaxAnswerBytes) {
      stop(helper);
      return std::nullopt;
    }
  }
  out += helper.readAllStandardOutput();
  if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) return std::nullopt;
  return icon(out);
}

int runHelper(int in, int out) {
  // Threads reserve their stacks and (by default) a malloc arena of 64 MB
  // each from the bounded address space: small stacks, one arena.
  ::mallopt(M_ARENA_MAX, 1);
  pthread_attr_t threads;
  if (::pthread_attr_init(&threads) != 0 || ::pthread_attr_setstacksize(&threads, kThreadStackBytes) != 0 ||
      ::pthread_setattr_default_np(&threads) != 0)
    return 2;
  ::pthread_attr_destroy(&threads);
  QByteArray body;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 2;
    if (n == 0) break;
    body.append(buffer, n);
    if (body.size() > kMaxBodyBytes) return 2;
  }
  const QByteArray kind = WebsiteIconDecoder::format(body);
  if (kind.isEmpty()) return 1;
  // The codec's plugin is loaded first; then the address space is bounded to
  // what the decode itself can need.
  QBuffer empty;
  empty.open(QIODevice::ReadOnly);
  QImageReader(&empty, kind).canRead();
  if (!kSanitized) {
    const std::optional<qint64> inUse = addressSpaceInUse();
    if (!inUse) return 2;
    rlimit space{};
    ::getrlimit(RLIMIT_AS, &space);
    const qint64 stacks = qint64(QThread::idealThreadCount()) * 2 * kThreadStackBytes;
    const rlim_t bound = rlim_t(*inUse + kDecodeAddressSpaceBytes + stacks);
    if (space.rlim_max == RLIM_INFINITY || bound < space.rlim_max) space.rlim_max = bound;
    space.rlim_cur = space.rlim_max;
    if (::setrlimit(RLIMIT_AS, &space) != 0) return 2;
  }
  const std::optional<QImage> decoded = WebsiteIconDecoder::decode(body);
  if (!decoded) return 1;
  return writeAll(out, answer(*decoded)) ? 0 : 2;
}

}  // namespace WebsiteIconDecoderProcess
