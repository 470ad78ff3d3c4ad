#pragma once
// Carries product analytics to the analytics service: builds the "track"
// request of one event and the two "engage" requests of the profile update,
// tries the service's two hosts in order of preference, reads the reply and
// remembers the host that last accepted a request (mixpanelPreferredHost).
// Requests go over HTTPS only. Nothing of a request, its body or its headers
// is ever printed: the debug lines name the host, the status and the reply.
#include "stats/AnalyticsSender.h"

#include <QJsonArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <set>

class Clock;
class QNetworkAccessManager;
class UserDefaults;

class MixpanelHTTPClient : public AnalyticsSender {
 public:
  // Where requests go: a scheme and the primary and EU hosts ("host" or "host:port").
  struct Service {
    QString scheme;
    QString primaryHost;
    QString euHost;
    bool plainLoopback = false;

    // The service itself, over HTTPS.
    static Service live();
    // For tests only: plain HTTP to 127.0.0.1 on two ports. Requests to it are
    // built only under the unit-test run mode and only to a loopback address.
    static Service plainLoopbackForTests(quint16 primaryPort, quint16 euPort);
  };

  struct Request {
    QNetworkRequest request;
    QByteArray body;
  };

  // The service's JSON reply in verbose mode.
  struct VerboseResponse {
    std::optional<qint64> status;
    std::optional<QString> error;
  };

  struct ParsedResponse {
    enum class Verdict { accepted, refused, unknown };
    Verdict verdict = Verdict::unknown;
    std::optional<QString> detail;
  };

  using Printer = std::function<void(const QString& line)>;
  using RequestMaker = std::function<std::optional<Request>(const QString& host)>;

  static inline const QString preferredHostKey = QStringLiteral("mixpanelPreferredHost");
  static constexpr int kTimeoutSeconds = 10;

  // network: the access manager to send with; none makes one on first use.
  MixpanelHTTPClient(UserDefaults& defaults, Clock& clock, Service service, Printer print,
                     QNetworkAccessManager* network = nullptr);
  ~MixpanelHTTPClient() override;
  MixpanelHTTPClient(const MixpanelHTTPClient&) = delete;
  MixpanelHTTPClient& operator=(const MixpanelHTTPClient&) = delete;

  // The two hosts in the order to try them: the EU host first only when it is
  // the stored preference.
  QStringList orderedHosts() const;

  std::optional<Request> makeTrackRequest(const QString& host, const AnalyticsEvent& event, const QString& token,
                                          const QString& distinctID, const QString& appVersion,
                                          const QString& buildNumber, const QString& osVersion, bool debug) const;
  std::optional<Request> makeEngageRequest(const QString& host, const QJsonArray& payload, bool debug) const;

  static std::optional<VerboseResponse> decodeVerboseResponse(const QByteArray& bytes);
  static ParsedResponse parseResponse(const QByteArray& bytes);

  // Tries each host in order until one accepts; done(accepted) runs later on
  // the main thread. Nothing is retried or kept when every host fails.
  void sendRequest(const QString& endpoint, bool debug, RequestMaker makeRequest,
                   std::function<void(bool accepted)> done = {});
  // The two engage requests, one after the other; done tells whether the
  // second was accepted.
  void sendProfile(const QString& token, const QString& distinctID, const QString& appVersion,
                   const QString& buildNumber, const QString& osVersion, bool debug,
                   std::function<void(bool accepted)> done);

  // AnalyticsSender
  void sendEvent(const AnalyticsEvent& event, const AnalyticsSendContext& context) override;
  void sendProfile(const AnalyticsSendContext& context, std::function<void(bool accepted)> done) override;

 private:
  struct Send;
  std::optional<Request> makeRequest(const QString& host, const QString& path, const QJsonArray& payload,
                                     bool debug) const;
  void tryNextHost(const std::shared_ptr<Send>& send);
  void finishAttempt(const std::shared_ptr<Send>& send, const QString& host);
  void finish(const std::shared_ptr<Send>& send, bool accepted);
  QNetworkAccessManager& network();

  UserDefaults& defaults_;
  Clock& clock_;
  Service service_;
  Printer print_;
  QPointer<QNetworkAccessManager> network_;
  // Receives the replies' signals; gone with the client, so no late reply reaches it.
  std::unique_ptr<QObject> context_;
  std::set<std::shared_ptr<Send>> sends_;
};
