#pragma once
// Website icons decoded in a helper process (kelvo-icon-decoder, installed
// beside the program) whose work the program can cap, whatever the image
// codecs do with the bytes a site served. The helper is started once and kept
// while icons come (Decoder): it loads Qt's image plugins, then hands each
// body to a worker of its own that it forks, which decodes it within an
// address space it cannot widen and on its one thread (it can make no other);
// the helper kills it once the body has cost it
// kCpuSeconds (by its CPU clock) or it has not answered by the body's
// deadline, and once it has answered. So nothing a site's body does to its
// worker reaches another site's icon. The next body's worker is forked while
// the helper waits for that body, so no icon waits for a fork; one that says
// anything (or ends) meanwhile is replaced.
//
// The program sends each body as its length (32-bit, host byte order) and its
// bytes (at most kMaxBodyBytes). The helper answers each in turn with "NONE",
// or "ICON" and the icon WebsiteIconDecoder::decode makes of it: its width and
// height (32-bit, host byte order), then its pixels as ARGB32 rows. It ends
// when the program closes its end, or after kHelperIdleMs without a body.
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace WebsiteIconDecoderProcess {

// Whether this build runs under AddressSanitizer, which reserves terabytes of
// address space (no bound on it can hold) and runs several times slower: there
// the helper's time bounds are stretched by kSlowdown, so that they stop the
// same work that they stop in the program as shipped.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
constexpr int kSlowdown = kSanitized ? 4 : 1;

constexpr qint64 kMaxBodyBytes = 256 * 1024;
// CPU seconds one body's decode may use (the helper then kills its worker).
constexpr int kCpuSeconds = 1 * kSlowdown;
// The helper's whole address space: the libraries it loads take about 70 MB of it.
constexpr qint64 kAddressSpaceBytes = 256 * 1024 * 1024;
// What a worker lets itself map for a body beyond what it has before it: a
// picture at the side limit and the codec's own buffers.
constexpr qint64 kDecodeAddressSpaceBytes = 64 * 1024 * 1024;
// Wall time from a body's handing to the worker to its answer.
constexpr int kDeadlineMs = 2000 * kSlowdown;
// What the program waits for an answer: the body's deadline, and the helper's
// own start and work around it. A helper that has not answered by then is killed.
constexpr int kAnswerDeadlineMs = kDeadlineMs + 500 * kSlowdown;
// The CPU time of the helper, and of each worker, over its life: a worker's
// body is bounded by kCpuSeconds.
constexpr int kHelperCpuSeconds = 10 * kSlowdown;
// A helper idle this long is stopped by the program (on its clock); one that
// the program leaves running ends by itself later, by the wall clock.
constexpr int kKeepIdleMs = 2000;
constexpr int kHelperIdleMs = 5000 * kSlowdown;
// A helper is replaced after this many bodies: ordinary icons cost a few
// milliseconds each, far within kHelperCpuSeconds.
constexpr int kBodiesPerHelper = 1000;

// The helper beside the running program.
QString programBesideExecutable();

// The environment the helper starts with: only what Qt needs to find its
// image plugins and libraries where the program's own start set them (and,
// in sanitizer builds, the sanitizers' options), and its symbols bound at its
// start rather than by each worker.
QList<QByteArray> helperEnvironment();

// A kept helper. Not for use on two threads at once.
class Decoder {
 public:
  explicit Decoder(QString program);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The icon of `body`; none when the body is refused before any decoder sees
  // it (WebsiteIconDecoder's structure checks, run here first so refused
  // bodies cost no helper), or when the helper cannot start, fails, dies, is
  // killed or answers anything but an icon within the kept side. The helper is
  // started when none runs (or after kKeepIdleMs idle, or once it has ended
  // or said anything while no body was out), and stopped when it misbehaves.
  // Blocks the calling thread for at most about kAnswerDeadlineMs.
  std::optional<QImage> decode(const QByteArray& body);
  // Ends the helper, if one runs, and waits for it.
  void stop();
  // The running helper's process id; 0 when none runs. Any thread.
  pid_t processId() const { return pid_.load(); }

 private:
  bool start();
  void stopLocked();
  std::optional<QImage> exchange(const QByteArray& body);

  const QString program_;
  std::mutex mutex_;
  std::atomic<pid_t> pid_{0};
  int socket_ = -1;
  int served_ = 0;
  QElapsedTimer idle_;
};

// A request for `body`, the helper's answer for an icon or for none, and the
// icon read back from an answer (none for anything else).
QByteArray request(const QByteArray& body);
QByteArray answer(const QImage& icon);
QByteArray noIcon();
std::optional<QImage> icon(const QByteArray& answer);

// What a worker makes of a body.
using Decode = std::optional<QImage> (*)(const QByteArray& body);

// The helper's own run: reads bodies from `in`, writes answers to `out`; its
// exit code. Its workers run `decode` on each body (WebsiteIconDecoder's). A
// worker serves one body; `bodiesPerWorker` keeps one for more (only the
// benchmark does, to measure what a worker per body costs), each then
// checked to be idle between its bodies.
int runHelper(int in, int out, Decode decode, int bodiesPerWorker = 1);

}  // namespace WebsiteIconDecoderProcess
