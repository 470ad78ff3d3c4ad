#pragma once
// Website icons decoded in a short-lived helper process (kelvo-icon-decoder,
// installed beside the program) whose work the program can cap, whatever the
// image codecs do with the bytes a site served: it runs with limits on its CPU
// time and address space, and is killed when it has not answered by a
// deadline. A helper that fails, dies or is killed gives no icon.
//
// The helper reads the body on its standard input (at most kMaxBodyBytes) and
// answers on its standard output with the icon WebsiteIconDecoder::decode
// makes of it: its width and height (32-bit, host byte order), then its pixels
// as ARGB32 rows; nothing, and a non-zero exit, when there is none.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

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
// CPU seconds the helper may use (it is sent SIGXCPU at the first, SIGKILL at the second).
constexpr int kCpuSeconds = 1 * kSlowdown;
// Its whole address space: the libraries it loads take about 70 MB of it.
constexpr qint64 kAddressSpaceBytes = 256 * 1024 * 1024;
// What the helper lets itself map beyond what it has once its decoder is
// loaded: a picture at the side limit and the codec's own buffers.
constexpr qint64 kDecodeAddressSpaceBytes = 64 * 1024 * 1024;
// Wall time from the start to its answer.
constexpr int kDeadlineMs = 2000 * kSlowdown;

// The helper beside the running program.
QString programBesideExecutable();

// The icon of `body`, decoded by `program`; none when the body is refused
// before any decoder sees it (WebsiteIconDecoder's structure checks, run
// here first so refused bodies cost no process), or when the helper cannot
// start, fails, dies, is killed or answers anything but an icon within the
// kept side. Blocks the calling thread for at most about kDeadlineMs.
std::optional<QImage> decode(const QString& program, const QByteArray& body);

// The helper's answer for an icon, and the icon read back from one.
QByteArray answer(const QImage& icon);
std::optional<QImage> icon(const QByteArray& answer);

// The helper's own run: reads a body from `in`, writes the answer to `out`;
// its exit code.
int runHelper(int in, int out);

}  // namespace WebsiteIconDecoderProcess
