#pragma once
// A plain HTTP server on a loopback port that records every request and
// answers from a script: a status and a body, a dropped connection, or no
// answer at all.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>

class LoopbackHttpServer {
 public:
  struct Reply {
    enum class Kind { respond, drop, hold };
    Kind kind = Kind::respond;
    int status = 200;
    QByteArray body = "1";
    QByteArray location;  // sent as a Location header when set

    static Reply with(int status, QByteArray body) { return {Kind::respond, status, std::move(body)}; }
    static Reply dropped() { return {Kind::drop, 0, {}}; }
    static Reply held() { return {Kind::hold, 0, {}}; }
    static Reply redirect(int status, QByteArray location) { return {Kind::respond, status, {}, std::move(location)}; }
  };

  struct Received {
    QByteArray method;
    QByteArray target;  // path and query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };

  LoopbackHttpServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          readRequest(socket, *buffer);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }

  quint16 port() const { return server_.serverPort(); }

  // Answers a request when it gives a reply; else the script decides.
  std::function<std::optional<Reply>(const Received&)> route;
  // Answers the next requests in order; then the default.
  QList<Reply> script;
  Reply fallback = Reply::with(200, "1");
  QList<Received> received;

  // Closes the connections that were held open.
  void releaseHeld() {
    for (const auto& socket : held_)
      if (socket) socket->abort();
    held_.clear();
  }

 private:
  void readRequest(QTcpSocket* socket, QByteArray& buffer) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    Received request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    received << request;

    std::optional<Reply> routed = route ? route(request) : std::nullopt;
    const Reply reply = routed ? *routed : script.isEmpty() ? fallback : script.takeFirst();
    switch (reply.kind) {
      case Reply::Kind::drop:
        socket->abort();
        return;
      case Reply::Kind::hold:
        held_ << socket;
        return;
      case Reply::Kind::respond:
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\nContent-Type: text/plain\r\n" +
                      "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n" +
                      (reply.location.isEmpty() ? QByteArray() : "Location: " + reply.location + "\r\n") +
                      "Connection: close\r\n\r\n" +
                      reply.body);
        socket->disconnectFromHost();
        return;
    }
  }

  QTcpServer server_;
  QList<QPointer<QTcpSocket>> held_;
};
