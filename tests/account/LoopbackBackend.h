#pragma once
// A plain-HTTP account backend on the loopback interface, for tests. Replies
// are scripted per route ("POST /auth/v1/token?grant_type=password"); the last
// scripted reply of a route repeats. A reply can be held until the test
// releases it, or be raw bytes that are not HTTP at all.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <deque>

#include "account/AccountFuture.h"

class LoopbackBackend : public QObject {
 public:
  struct Request {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString route() const {
      QString r = QString::fromLatin1(method) + u' ' + path;
      if (query.hasQueryItem(QStringLiteral("grant_type")))
        r += QStringLiteral("?grant_type=") + query.queryItemValue(QStringLiteral("grant_type"));
      return r;
    }
  };
  struct Reply {
    int status = 200;
    QByteArray body;
    bool hold = false;
    bool raw = false;
    QByteArray contentType = "application/json";
    QByteArray location;  // sent as a Location header when set
  };

  LoopbackBackend() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

  void script(const QString& route, Reply reply) { replies_[route].push_back(std::move(reply)); }
  void answer(const QString& route, int status, const QByteArray& body, bool hold = false) {
    script(route, Reply{status, body, hold});
  }
  // From now on the route answers only this.
  void answerFromNow(const QString& route, int status, const QByteArray& body) {
    replies_[route].clear();
    answer(route, status, body);
  }

  QList<Request> requests;
  int count(const QString& route) const {
    int n = 0;
    for (const auto& r : requests) n += r.route() == route;
    return n;
  }
  int heldCount() const { return int(held_.size()); }

  // Sends every held reply, in the order they were held.
  void releaseHeld() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& [socket, reply] : held)
      if (socket) write(socket, reply);
  }

 private:
  void readFrom(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QUrl target(QString::fromLatin1(first.value(1)));
    request.path = target.path();
    request.query = QUrlQuery(target.query());
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0)
        request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length", "0").toInt();
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffers_.remove(socket);
    requests.append(request);

    Reply reply{404, R"({"msg":"no route"})"};
    auto it = replies_.find(request.route());
    if (it != replies_.end() && !it->second.empty()) {
      reply = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
    }
    if (reply.hold) {
      held_.push_back({QPointer<QTcpSocket>(socket), reply});
      return;
    }
    write(socket, reply);
  }

  static void write(QTcpSocket* socket, const Reply& reply) {
    if (reply.raw) {
      socket->write(reply.body);
    } else {
      QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
      head += "Content-Type: " + reply.contentType + "\r\n";
      head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
      if (!reply.location.isEmpty()) head += "Location: " + reply.location + "\r\n";
      head += "Connection: close\r\n\r\n";
      socket->write(head + reply.body);
    }
    socket->flush();
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QString, std::deque<Reply>> replies_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  std::vector<std::pair<QPointer<QTcpSocket>, Reply>> held_;
};

// Runs the event loop until the condition holds (loopback I/O only; bounded).
template <typename Condition>
bool spinUntil(Condition condition, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  return condition();
}

template <typename T>
AccountResult<T> await(const AccountFuture<T>& future) {
  if (!spinUntil([&] { return future.isFinished(); }))
    return AccountError::transport(-1, QStringLiteral("test timed out"));
  return future.result();
}
