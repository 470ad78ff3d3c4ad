// The icon decoder as shipped, a worker per body, but each worker answers a
// one-pixel icon without decoding its body: what bench_favicons measures as
// the least a worker per body costs (its fork, set-up, answer and end). Not
// installed.
#include "suggestions/WebsiteIconDecoderProcess.h"

#include <QImage>
#include <unistd.h>

namespace {

std::optional<QImage> pixel(const QByteArray&) {
  QImage icon(1, 1, QImage::Format_ARGB32);
  icon.fill(Qt::white);
  return icon;
}

}  // namespace

int main() { return WebsiteIconDecoderProcess::runHelper(STDIN_FILENO, STDOUT_FILENO, &pixel); }
