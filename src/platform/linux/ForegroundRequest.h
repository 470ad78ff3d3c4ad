#pragma once
// The channel through which a short-lived helper asks the running program to
// come to the front. The helper is the program's own executable started with
// exactly one argument (kHelperArgument); it connects to the running
// instance's per-user local socket, sends the one request it knows and exits.
//
// The server is a QLocalServer whose socket file only the user can open, in
// the user's runtime folder; it also checks that the peer runs as the same
// user. It understands exactly one request: any other bytes, or more bytes,
// close the connection without acting.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace ForegroundRequest {

inline constexpr const char* kHelperArgument = "--kelvo-foreground-request";

// What the helper sends, and what the server answers when it acted.
QByteArray request();
QByteArray acknowledgement();

// <runtime folder>/kelvo-foreground; empty when the runtime folder is unknown.
QString defaultSocketPath();

// Connects, sends the request and waits for the acknowledgement, each step
// bounded by timeoutMs. Blocking: for the helper process (or a worker thread).
bool send(const QString& socketPath, int timeoutMs);

// The helper process: asks the running instance to come forward. Exit code 0
// when it acknowledged, 1 otherwise.
int runHelper(int argc, char** argv);

}  // namespace ForegroundRequest

class ForegroundRequestServer : public QObject {
  Q_OBJECT
 public:
  // onRequest runs on the thread of this object, once per accepted request.
  ForegroundRequestServer(QString socketPath, std::function<void()> onRequest, QObject* parent = nullptr);
  ~ForegroundRequestServer() override;

  // Starts listening. A socket file left by an instance that is gone is
  // replaced; one that still answers is left alone (false).
  bool listen();
  bool isListening() const;
  const QString& socketPath() const { return socketPath_; }

  // A connection that has not sent its request by then is closed.
  static constexpr int kConnectionTimeoutMs = 2000;

 private:
  void acceptPending();
  void readFrom(QLocalSocket* socket);

  QString socketPath_;
  std::function<void()> onRequest_;
  QPointer<QLocalServer> server_;
};
