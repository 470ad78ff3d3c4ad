#pragma once
// The one JSON request of the account service: address, headers, body,
// time-out, and the mapping of replies and error bodies. It neither retries nor
// logs; it runs on the main thread.
#include <QList>
#include <QMap>
#include <QPair>
#include <functional>

#include "account/AccountFuture.h"
#include "account/AccountRecords.h"
#include "account/KelvoSupabaseConfiguration.h"

class QNetworkAccessManager;

struct KelvoBackendCall {
  QString path;
  QList<QPair<QString, QString>> queryItems;
  QByteArray method = "POST";
  std::optional<QMap<QString, QString>> body;  // sent as a JSON object of strings
  std::optional<QByteArray> bodyData;          // sent as it is; wins over body
  std::optional<QString> bearerToken;
  QList<QPair<QByteArray, QByteArray>> extraHeaders;
  bool isTokenRefresh = false;
};

class KelvoBackendRequester {
 public:
  using ConfigProvider = std::function<std::optional<KelvoSupabaseConfig>()>;

  KelvoBackendRequester(ConfigProvider configProvider, QNetworkAccessManager& network);

  template <typename T>
  AccountFuture<T> send(const KelvoBackendCall& call) {
    AccountFuture<T> out;
    sendRaw(call, std::is_same_v<T, EmptyResponse>).then([out](const AccountResult<RawReply>& raw) {
      if (!raw.ok()) return out.finish(raw.error());
      QByteArray body = raw.value().body;
      if (body.isEmpty()) {
        if constexpr (std::is_same_v<T, EmptyResponse>) return out.finish(EmptyResponse{});
        return out.finish(KelvoSupabaseError::Case::invalidResponse);
      }
      auto decoded = KelvoReplyDecoder<T>::decode(body);
      if (!decoded) return out.finish(AccountError::decoding(QStringLiteral("The reply could not be read.")));
      out.finish(std::move(*decoded));
    });
    return out;
  }

  // The backend sessions come from now: the configured base address; none without a configuration.
  std::optional<QString> issuer() const;
  static QString issuerOf(const QUrl& baseURL);

  // The address a call goes to under a configuration; none when it cannot be built.
  std::optional<QUrl> address(const KelvoBackendCall& call, const KelvoSupabaseConfig& config) const;

  // Inactivity time-out of one request, 60 seconds unless a test shortens it.
  void setTimeoutMs(int ms) { timeoutMs_ = ms; }
  // Tests talk to a plain-HTTP server on the loopback interface; the program
  // never does (the switch is honoured only under unit tests).
  void setAllowsPlainHttpToLoopbackForTesting(bool allow) { allowLoopbackHttp_ = allow; }

  // Maps a non-success status and its body to the error the caller sees.
  static AccountError errorFor(int status, const QByteArray& body, bool isTokenRefresh);
  static bool isInvalidCredentialsError(const KelvoAuthErrorResponse& error);
  static bool isAlreadyRegisteredMessage(const QString& message);
  static std::optional<QString> machineReadableCode(const QString& message);

 private:
  struct RawReply {
    int status = 0;
    QByteArray body;
  };
  AccountFuture<RawReply> sendRaw(const KelvoBackendCall& call, bool emptyReply);
  bool acceptsScheme(const QUrl& url) const;

  ConfigProvider configProvider_;
  QNetworkAccessManager& network_;
  int timeoutMs_ = 60000;
  bool allowLoopbackHttp_ = false;
};
