/*
 * Relays framed messages both ways between a browser, reached through two descriptors, and the
 * program, reached through a local socket, all driven by the Qt event loop. Browser frames are
 * parsed, encoded anew and written to the socket; the program's requests take the same steps the
 * other way. The last hello and window list are kept here, so that each accepted connection can be
 * told them again. A lost or failed connection arms a single-shot timer for the next try, and
 * finish() ends everything once.
 */
#include "platform/linux/NativeMessagingHost.h"

#include "platform/SystemLog.h"
#include "platform/linux/BrowserExtensionBridge.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace BrowserExtensionProtocol;

namespace {

// Asks the kernel, not the peer, which user is at the other end. A failed call or a different uid
// both count as another user.
bool serverIsSameUser(QLocalSocket* socket) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return length == sizeof(credentials) && credentials.uid == ::getuid();
}

// write() may take only part of the bytes: if 60 of 100 go out, done becomes 60 and the next call
// offers the remaining 40. An interrupted call is repeated; another error, or a write of nothing,
// gives false.
bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

NativeMessagingHost::NativeMessagingHost(int input, int output, QString socketPath, Log log, QObject* parent)
    : QObject(parent), input_(input), output_(output), socketPath_(std::move(socketPath)), log_(std::move(log)) {
  // One shot for each failure: the socket's handlers in connectToProgram() arm it again when the
  // next try fails too.
  reconnect_.setSingleShot(true);
  reconnect_.setInterval(kReconnectIntervalMs);
  connect(&reconnect_, &QTimer::timeout, this, &NativeMessagingHost::connectToProgram);
}

NativeMessagingHost::~NativeMessagingHost() = default;

bool NativeMessagingHost::isAllowedCaller(const QString& origin) { return origin == extensionOrigin(); }

bool NativeMessagingHost::isRelaying() const { return program_ && program_->state() == QLocalSocket::ConnectedState; }

// A given log function gets the line alone; without one it goes to both standard error and the
// system log. Standard output is left out because run() uses it for frames, and a stray line would
// break the browser's framing.
void NativeMessagingHost::log(const QString& line) const {
  const QString text = QStringLiteral("Browser host: ") + line;
  if (log_) return log_(text);
  // The browser keeps a host's standard error in its own log.
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  SystemLog::write(text);
}

void NativeMessagingHost::start() {
  // The notifier fires again while unread bytes remain, so readInput() can do with one read for
  // each activation.
  inputNotifier_ = new QSocketNotifier(qintptr(input_), QSocketNotifier::Read, this);
  connect(inputNotifier_, &QSocketNotifier::activated, this, &NativeMessagingHost::readInput);
  connectToProgram();
}

void NativeMessagingHost::finish(int exitCode, const QString& reason) {
  if (finished_) return;
  // Set before the abort below: that can emit disconnected, whose handler would otherwise arm the
  // reconnect timer again.
  finished_ = true;
  if (!reason.isEmpty()) log(reason);
  if (inputNotifier_) inputNotifier_->setEnabled(false);
  reconnect_.stop();
  if (program_) program_->abort();
  emit finished(exitCode);
}

void NativeMessagingHost::readInput() {
  char buffer[65536];
  const ssize_t n = ::read(input_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) return finish(0, {});  // the browser closed the port
  fromBrowser_.append(QByteArray(buffer, n));
  QByteArray payload;
  // One read may hold several frames or part of one. If it ends inside the third frame, two are
  // handled here and the rest stays in the reader until more input comes.
  for (;;) {
    const FrameReader::Status status = fromBrowser_.next(&payload);
    if (status == FrameReader::Status::needMore) return;
    if (status == FrameReader::Status::tooLarge) {
      // Skipped by its announced length; the messages after it still arrive.
      log(QStringLiteral("refused a message over 1 MiB"));
      refuseToProgram(payload, QStringLiteral("The extension's answer was over 1 MiB"));
      continue;
    }
    QString error;
    const auto message = parseExtensionMessage(payload, &error);
    if (!message) {
      log(QStringLiteral("refused a message from the browser: ") + error);
      refuseToProgram(payload, QStringLiteral("The extension's answer was refused: ") + error);
      continue;
    }
    // The program gets the parsed message encoded anew, not the browser's own bytes. The copies
    // below are taken before the relay, so they are kept even when no program is connected.
    const QByteArray canonical = encode(*message);
    if (message->kind == ExtensionMessage::Kind::hello) hello_ = canonical;
    if (message->kind == ExtensionMessage::Kind::windows) windows_ = canonical;
    // A program that connects later hears where the focus is now, not at the hello.
    if (message->kind == ExtensionMessage::Kind::focus && hello_) {
      if (auto hello = parseExtensionMessage(*hello_)) {
        hello->focused = message->focused;
        // A focus message without this field keeps the earlier answer: after a hello with true,
        // leaving it out keeps true, while an explicit false replaces it.
        hello->incognitoAllowed = message->incognitoAllowed.has_value() ? message->incognitoAllowed : hello->incognitoAllowed;
        hello_ = encode(*hello);
      }
    }
    relayToProgram(canonical);
  }
}

void NativeMessagingHost::relayToProgram(const QByteArray& canonical) {
  // Nothing is queued here. The message is dropped, and only the stored hello and window list
  // reach a later connection. The flag keeps the log to one line until a connection is accepted.
  if (!isRelaying()) {
    if (!loggedDrop_) log(QStringLiteral("Kelvo is not running; messages wait for it"));
    loggedDrop_ = true;
    return;
  }
  program_->write(frame(canonical));
}

// A refused reply still answers its request, as a failure: the program hears
// at once instead of waiting out its time.
void NativeMessagingHost::refuseToProgram(const QByteArray& payloadOrHead, const QString& reason) {
  const auto id = replyIDOf(payloadOrHead);
  // Without a request id there is nothing to answer, so only the caller's log line remains.
  if (!id) return;
  ExtensionMessage failure;
  failure.id = *id;
  failure.ok = false;
  failure.error = reason.left(kMaxErrorLength);
  relayToProgram(encode(failure));
}

void NativeMessagingHost::connectToProgram() {
  if (finished_) return;
  if (program_) program_->deleteLater();
  program_ = new QLocalSocket(this);
  // The handlers hold their own socket, since program_ points to a newer one after the next try.
  QLocalSocket* socket = program_;
  connect(socket, &QLocalSocket::connected, this, [this, socket] {
    // Checked before anything is written, so another user's socket never gets the hello.
    if (!serverIsSameUser(socket)) {
      log(QStringLiteral("refused a program socket of another user"));
      socket->abort();
      return;
    }
    loggedDrop_ = false;
    // Half a frame left from the last connection would otherwise be read as the start of this one.
    fromProgram_ = FrameReader();
    if (hello_) socket->write(frame(*hello_));
    // The window list goes only after a hello, in the order the extension's own messages are
    // replayed.
    if (hello_ && windows_) socket->write(frame(*windows_));
  });
  connect(socket, &QLocalSocket::readyRead, this, &NativeMessagingHost::readProgram);
  connect(socket, &QLocalSocket::disconnected, this, [this] {
    if (!finished_) reconnect_.start();
  });
  // A failed connection reports its error while still connecting: try again later.
  connect(socket, &QLocalSocket::errorOccurred, this, [this, socket](QLocalSocket::LocalSocketError) {
    // Errors on a live connection are left to the disconnected handler. The isActive() check keeps
    // a second error from starting a running wait over.
    if (!finished_ && socket->state() != QLocalSocket::ConnectedState && !reconnect_.isActive()) reconnect_.start();
  });
  // With no path there is no attempt and no timer, so no later try either.
  if (socketPath_.isEmpty()) return;
  socket->connectToServer(socketPath_);
}

void NativeMessagingHost::readProgram() {
  if (!program_) return;
  fromProgram_.append(program_->readAll());
  QByteArray payload;
  for (;;) {
    const FrameReader::Status status = fromProgram_.next(&payload);
    if (status == FrameReader::Status::needMore) return;
    if (status == FrameReader::Status::tooLarge) {
      log(QStringLiteral("refused a request over 1 MiB"));
      // Unlike an oversized browser frame, this one ends the connection; the next connection
      // starts with a new reader. A request that merely fails to parse is skipped below.
      program_->abort();
      return;
    }
    QString error;
    const auto request = parseRequest(payload, &error);
    if (!request) {
      log(QStringLiteral("refused a request: ") + error);
      continue;
    }
    writeToBrowser(encode(*request));
  }
}

void NativeMessagingHost::writeToBrowser(const QByteArray& payload) {
  // After a partly written frame the browser could no longer tell where the next begins, so the
  // host ends instead of going on.
  if (!writeAll(output_, frame(payload))) finish(0, QStringLiteral("the browser stopped reading"));
}

int NativeMessagingHost::run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The browser passes the calling extension's origin first.
  const QString origin = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (!isAllowedCaller(origin)) {
    std::fprintf(stderr, "Browser host: refused a caller that is not Kelvo's extension\n");
    SystemLog::write(QStringLiteral("Browser host: refused a caller that is not Kelvo's extension"));
    return 1;
  }
  NativeMessagingHost host(STDIN_FILENO, STDOUT_FILENO, BrowserExtensionBridge::defaultSocketPath());
  // finish() is reached only from the read handlers, which run inside exec(), so exit() meets a
  // running loop.
  QObject::connect(&host, &NativeMessagingHost::finished, &app, [](int code) { QCoreApplication::exit(code); });
  host.start();
  return app.exec();
}
