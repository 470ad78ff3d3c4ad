#pragma once
// The properties of the native-messaging host's reader that the fuzz target
// checks and the seed-corpus test replays: any byte stream is cut into frames
// no larger than the limit (a larger one is refused with at most its start
// kept, and the stream read on after it), and every frame is either refused with a reason or
// read as a message (of the extension, or a request of the program) whose
// canonical form reads back to the same value.
#include "platform/BrowserExtensionProtocol.h"

#include <QByteArray>
#include <QString>

inline QString extensionMessageViolation(const QByteArray& bytes) {
  using namespace BrowserExtensionProtocol;
  // A small limit too, so the fuzzer reaches the refusal without megabytes of input.
  for (const qsizetype limit : {kMaxMessageBytes, qsizetype(64)}) {
    FrameReader reader(limit);
    // Fed in two pieces: where the stream is cut must not matter.
    reader.append(bytes.left(bytes.size() / 2));
    reader.append(bytes.mid(bytes.size() / 2));
    QByteArray payload;
    FrameReader::Status status;
    int frames = 0;
    while ((status = reader.next(&payload)) != FrameReader::Status::needMore) {
      if (++frames > bytes.size() / 4 + 1) return QStringLiteral("more frames than the bytes can hold");
      if (status == FrameReader::Status::tooLarge) {
        // Only the start of a refused frame is kept; the reader reads on after it.
        if (payload.size() > FrameReader::kOversizeHeadBytes) return QStringLiteral("a refused frame was kept whole");
        const auto id = replyIDOf(payload);
        if (id && *id < 1) return QStringLiteral("a refused frame named an impossible id");
        continue;
      }
      if (payload.size() > limit) return QStringLiteral("a frame over the limit was returned");
      QString error;
      const auto message = parseExtensionMessage(payload, &error);
      if (!message) {
        if (error.isEmpty()) return QStringLiteral("a refusal without a reason");
      } else {
        const auto again = parseExtensionMessage(encode(*message));
        if (!again || !(*again == *message)) return QStringLiteral("a message does not survive its canonical form");
      }
      error.clear();
      const auto request = parseRequest(payload, &error);
      if (!request) {
        if (error.isEmpty()) return QStringLiteral("a refused request without a reason");
      } else {
        const auto again = parseRequest(encode(*request));
        if (!again || !(*again == *request)) return QStringLiteral("a request does not survive its canonical form");
      }
    }
  }
  return {};
}
