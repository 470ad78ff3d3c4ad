/*
 * Lets a short-lived process ask the running one to come forward over a local socket. The client
 * side connects, writes one fixed request and blocks until the fixed answer arrives or a wait
 * fails. The server side works from the event loop: it drops peers of another user, then gathers a
 * connection's bytes until they equal the request or can no longer become it. Only a match is
 * answered and reaches the callback.
 */
#include "platform/linux/ForegroundRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kBufferProperty[] = "kelvoForegroundBuffer";

// Whether the process at the other end of the socket runs as this user.
bool peerIsSameUser(QLocalSocket* socket) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  // The kernel fills in these credentials, so the peer cannot choose them; a failed lookup counts
  // as another user.
  if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return length == sizeof(credentials) && credentials.uid == ::getuid();
}

}  // namespace

QByteArray ForegroundRequest::request() { return QByteArrayLiteral("kelvo.bring-forward.v1\n"); }
QByteArray ForegroundRequest::acknowledgement() { return QByteArrayLiteral("ok\n"); }

QString ForegroundRequest::defaultSocketPath() {
  // Qt makes sure this folder belongs to the user and is private to them.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(QStringLiteral("kelvo-foreground"));
}

bool ForegroundRequest::send(const QString& socketPath, int timeoutMs) {
  if (socketPath.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(request());
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray answer;
  // The answer may come in pieces, and each wait gets the full timeoutMs again; a timeout or a
  // closed connection ends the loop with an answer that does not match.
  while (answer.size() < acknowledgement().size()) {
    if (!socket.waitForReadyRead(timeoutMs)) break;
    answer += socket.readAll();
  }
  return answer == acknowledgement();
}

int ForegroundRequest::runHelper(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return send(defaultSocketPath(), 2000) ? 0 : 1;
}

// ---- server

ForegroundRequestServer::ForegroundRequestServer(QString socketPath, std::function<void()> onRequest, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), onRequest_(std::move(onRequest)) {}

ForegroundRequestServer::~ForegroundRequestServer() {
  if (server_) server_->close();
}

bool ForegroundRequestServer::isListening() const { return server_ && server_->isListening(); }

bool ForegroundRequestServer::listen() {
  // Must come before the probe below, which would otherwise connect to this object's own socket.
  if (isListening()) return true;
  if (socketPath_.isEmpty()) return false;
  if (!server_) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &ForegroundRequestServer::acceptPending);
  }
  if (QFile::exists(socketPath_)) {
    // Someone still answers there: not ours to take over. (A listen would
    // silently replace the file.)
    QLocalSocket probe;
    probe.connectToServer(socketPath_);
    if (probe.waitForConnected(200)) return false;
    QLocalServer::removeServer(socketPath_);
  }
  return server_->listen(socketPath_);
}

void ForegroundRequestServer::acceptPending() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsSameUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Runs from acceptance and is not extended by partial data; with the socket as context, it
    // goes away when the socket is deleted.
    QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // Bytes that came before readyRead was connected may raise no further signal.
    if (socket->bytesAvailable() > 0) readFrom(socket);
  }
}

void ForegroundRequestServer::readFrom(QLocalSocket* socket) {
  const QByteArray expected = ForegroundRequest::request();
  QByteArray buffer = socket->property(kBufferProperty).toByteArray();
  // Never read more than the one request can be.
  buffer += socket->read(expected.size() + 1 - buffer.size());
  socket->setProperty(kBufferProperty, buffer);
  if (buffer == expected && socket->bytesAvailable() == 0) {
    socket->setProperty(kBufferProperty, QByteArray());
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(ForegroundRequest::acknowledgement());
    // Pushed out before the callback runs, so a slow callback does not use up the helper's wait.
    socket->flush();
    socket->disconnectFromServer();
    if (onRequest_) onRequest_();
    return;
  }
  // With the 23-byte request, a correct first 10 bytes stay buffered for the next readyRead; one
  // wrong byte, or a 24th, ends the connection.
  if (!expected.startsWith(buffer) || buffer.size() >= expected.size()) {
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->abort();
  }
}
