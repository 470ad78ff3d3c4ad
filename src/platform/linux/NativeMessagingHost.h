#pragma once
// The native-messaging host: started by a Chromium-family browser for the
// program's extension, it reads the browser's frames on one descriptor (its
// standard input), writes frames on another (its standard output), and relays
// them to and from the running program's browser bridge over the per-user
// socket. What arrives from the browser is checked before it is relayed: the
// size, the JSON, the operation. A message refused is logged with its reason
// and, when it names a request, answered to the program as a failure; a frame
// over the limit is skipped by its announced length. While the program is not running, the host waits and
// tries again; it ends when the browser closes its input.
#include "platform/BrowserExtensionProtocol.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QLocalSocket;
class QSocketNotifier;

class NativeMessagingHost : public QObject {
  Q_OBJECT
 public:
  using Log = std::function<void(const QString& line)>;
  static constexpr int kReconnectIntervalMs = 1000;

  NativeMessagingHost(int input, int output, QString socketPath, Log log = {}, QObject* parent = nullptr);
  ~NativeMessagingHost() override;

  // Whether the browser started the host for our extension: its first argument is the caller's origin.
  static bool isAllowedCaller(const QString& origin);

  void start();
  bool isRelaying() const;

  // The host process: exit code 0 when the browser closed its input, 1 when refused.
  static int run(int argc, char** argv);

 signals:
  void finished(int exitCode);

 private:
  void readInput();
  void connectToProgram();
  void readProgram();
  void writeToBrowser(const QByteArray& payload);
  void relayToProgram(const QByteArray& canonical);
  void refuseToProgram(const QByteArray& payloadOrHead, const QString& reason);
  void finish(int exitCode, const QString& reason);
  void log(const QString& line) const;

  int input_;
  int output_;
  QString socketPath_;
  Log log_;
  QSocketNotifier* inputNotifier_ = nullptr;
  QPointer<QLocalSocket> program_;
  QTimer reconnect_;
  BrowserExtensionProtocol::FrameReader fromBrowser_;
  BrowserExtensionProtocol::FrameReader fromProgram_;
  std::optional<QByteArray> hello_;  // sent again on every connection to the program
  std::optional<QByteArray> windows_;  // the last window list, sent again after the hello
  bool loggedDrop_ = false;
  bool finished_ = false;
};
