#include "stats/MixpanelHTTPClient.h"

#include "platform/Clock.h"
#include "platform/KelvoRuntime.h"
#include "platform/PlatformWording.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

namespace {

const QString kPrimaryHost = QStringLiteral("api.mixpanel.com");
const QString kEUHost = QStringLiteral("api-eu.mixpanel.com");

QJsonValue jsonValue(const AnalyticsValue& value) {
  struct ToJson {
    QJsonValue operator()(const QString& text) const { return text; }
    QJsonValue operator()(qint64 number) const { return number; }
    QJsonValue operator()(bool flag) const { return flag; }
    QJsonValue operator()(double number) const { return number; }
  };
  return std::visit(ToJson{}, value);
}

// JSON has no NaN or infinity; such a value makes the payload unwritable.
bool holdsNonFiniteNumber(const QJsonValue& value) {
  if (value.isDouble()) return !std::isfinite(value.toDouble());
  if (value.isArray()) {
    for (const QJsonValue& item : value.toArray())
      if (holdsNonFiniteNumber(item)) return true;
  }
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
      if (holdsNonFiniteNumber(it.value())) return true;
  }
  return false;
}

QString utf8OrEmpty(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  return decoder.hasError() ? QString() : text;
}

QString internetDateTime(const QDateTime& moment) {
  return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

}  // namespace

MixpanelHTTPClient::Service MixpanelHTTPClient::Service::live() {
  return {QStringLiteral("https"), kPrimaryHost, kEUHost, false};
}

MixpanelHTTPClient::Service MixpanelHTTPClient::Service::plainLoopbackForTests(quint16 primaryPort, quint16 euPort) {
  return {QStringLiteral("http"), QStringLiteral("127.0.0.1:%1").arg(primaryPort),
          QStringLiteral("127.0.0.1:%1").arg(euPort), true};
}

struct MixpanelHTTPClient::Send {
  QString endpoint;
  bool debug = false;
  RequestMaker makeRequest;
  std::function<void(bool)> done;
  QStringList hosts;
  qsizetype next = 0;
  QPointer<QNetworkReply> reply;
  Timer timeout;
  bool timedOut = false;
};

MixpanelHTTPClient::MixpanelHTTPClient(UserDefaults& defaults, Clock& clock, Service service, Printer print,
                                       QNetworkAccessManager* network)
    : defaults_(defaults),
      clock_(clock),
      service_(std::move(service)),
      print_(std::move(print)),
      network_(network),
      context_(std::make_unique<QObject>()) {}

MixpanelHTTPClient::~MixpanelHTTPClient() {
  context_.reset();  // no reply reaches a send from here on
  for (const auto& send : sends_) {
    send->timeout.reset();
    if (send->reply) {
      send->reply->abort();
      send->reply->deleteLater();
    }
  }
}

QNetworkAccessManager& MixpanelHTTPClient::network() {
  // Owned by the application object, so it goes before the event loop's machinery does.
  if (!network_) network_ = new QNetworkAccessManager(QCoreApplication::instance());
  return *network_;
}

QStringList MixpanelHTTPClient::orderedHosts() const {
  if (defaults_.string(preferredHostKey) == service_.euHost) return {service_.euHost, service_.primaryHost};
  return {service_.primaryHost, service_.euHost};
}

std::optional<MixpanelHTTPClient::Request> MixpanelHTTPClient::makeRequest(const QString& host, const QString& path,
                                                                           const QJsonArray& payload,
                                                                           bool debug) const {
  QUrl url;
  url.setScheme(service_.scheme);
  url.setAuthority(host, QUrl::StrictMode);
  url.setPath(path);
  if (debug) url.setQuery(QStringLiteral("verbose=1"));
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  // HTTPS only; plain HTTP solely to a loopback address in a unit-test run.
  const bool secure = url.scheme() == QLatin1String("https");
  const bool testLoopback = service_.plainLoopback && url.scheme() == QLatin1String("http") &&
                            KelvoRuntime::isUnitTesting() && QHostAddress(url.host()).isLoopback();
  if (!secure && !testLoopback) return std::nullopt;

  if (holdsNonFiniteNumber(payload)) {
    if (debug) print_(QStringLiteral("⚠️ Mixpanel JSON encode failed: ") + QStringLiteral("invalid number value in JSON"));
    return std::nullopt;
  }
  const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
  // Only the unreserved characters stay as they are, so "+", "/" and "=" of
  // the Base64 text travel percent-encoded.
  const QByteArray encoded = json.toBase64().toPercentEncoding();

  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
  // The body carries the project token: never re-sent to a redirect's target.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return Request{request, QByteArrayLiteral("data=") + encoded + QByteArrayLiteral("&ip=0")};
}

std::optional<MixpanelHTTPClient::Request> MixpanelHTTPClient::makeTrackRequest(
    const QString& host, const AnalyticsEvent& event, const QString& token, const QString& distinctID,
    const QString& appVersion, const QString& buildNumber, const QString& osVersion, bool debug) const {
  QJsonObject properties{
      {QStringLiteral("token"), token},
      {QStringLiteral("distinct_id"), distinctID},
      {QStringLiteral("time"), clock_.now().toSecsSinceEpoch()},
      {QStringLiteral("app_version"), appVersion},
      {QStringLiteral("build_number"), buildNumber},
      {QStringLiteral("os"), PlatformWording::operatingSystemName()},
      {QStringLiteral("os_version"), osVersion},
  };
  for (auto it = event.properties.cbegin(); it != event.properties.cend(); ++it)
    properties.insert(it.key(), jsonValue(it.value()));
  const QJsonObject object{{QStringLiteral("event"), event.name}, {QStringLiteral("properties"), properties}};
  return makeRequest(host, QStringLiteral("/track"), QJsonArray{object}, debug);
}

std::optional<MixpanelHTTPClient::Request> MixpanelHTTPClient::makeEngageRequest(const QString& host,
                                                                                 const QJsonArray& payload,
                                                                                 bool debug) const {
  return makeRequest(host, QStringLiteral("/engage"), payload, debug);
}

std::optional<MixpanelHTTPClient::VerboseResponse> MixpanelHTTPClient::decodeVerboseResponse(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  VerboseResponse response;
  const QJsonValue status = object.value(QStringLiteral("status"));
  if (status.isDouble()) {
    // Only a whole number that an integer can hold.
    const double number = status.toDouble();
    if (number != std::trunc(number) || std::fabs(number) > 9007199254740992.0) return std::nullopt;
    response.status = qint64(number);
  } else if (!status.isUndefined() && !status.isNull()) {
    return std::nullopt;
  }
  const QJsonValue detail = object.value(QStringLiteral("error"));
  if (detail.isString()) {
    response.error = detail.toString();
  } else if (!detail.isUndefined() && !detail.isNull()) {
    return std::nullopt;
  }
  return response;
}

MixpanelHTTPClient::ParsedResponse MixpanelHTTPClient::parseResponse(const QByteArray& bytes) {
  if (const auto verbose = decodeVerboseResponse(bytes); verbose && verbose->status) {
    return {*verbose->status == 1 ? ParsedResponse::Verdict::accepted : ParsedResponse::Verdict::refused,
            verbose->error};
  }
  const QString text = utf8OrEmpty(bytes).trimmed();
  if (text == QLatin1String("1")) return {ParsedResponse::Verdict::accepted, std::nullopt};
  if (text == QLatin1String("0")) return {ParsedResponse::Verdict::refused, std::nullopt};
  return {ParsedResponse::Verdict::unknown, text.isEmpty() ? std::nullopt : std::optional<QString>(text)};
}

void MixpanelHTTPClient::sendRequest(const QString& endpoint, bool debug, RequestMaker makeRequest,
                                     std::function<void(bool)> done) {
  auto send = std::make_shared<Send>();
  send->endpoint = endpoint;
  send->debug = debug;
  send->makeRequest = std::move(makeRequest);
  send->done = std::move(done);
  send->hosts = orderedHosts();
  sends_.insert(send);
  tryNextHost(send);
}

void MixpanelHTTPClient::tryNextHost(const std::shared_ptr<Send>& send) {
  while (send->next < send->hosts.size()) {
    const QString host = send->hosts.at(send->next++);
    const auto request = send->makeRequest ? send->makeRequest(host) : std::nullopt;
    if (!request) continue;

    QNetworkReply* reply = network().post(request->request, request->body);
    send->reply = reply;
    send->timedOut = false;
    // The abort is queued: it finishes the reply, which starts the next host,
    // and that must not happen inside the timer's own callback.
    send->timeout = clock_.after(kTimeoutSeconds, [weak = std::weak_ptr<Send>(send)] {
      const auto s = weak.lock();
      if (!s || !s->reply) return;
      s->timedOut = true;
      QMetaObject::invokeMethod(s->reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::finished, context_.get(),
                     [this, send, host] { finishAttempt(send, host); });
    return;
  }
  finish(send, false);
}

void MixpanelHTTPClient::finishAttempt(const std::shared_ptr<Send>& send, const QString& host) {
  QNetworkReply* reply = send->reply.data();
  send->reply = nullptr;
  send->timeout.reset();
  if (!reply) return;
  reply->deleteLater();

  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (send->timedOut || (!statusAttribute.isValid() && reply->error() != QNetworkReply::NoError)) {
    if (send->debug) {
      const QString reason = send->timedOut ? QStringLiteral("The request timed out.") : reply->errorString();
      print_(QStringLiteral("⚠️ Mixpanel send failed host=") + host + QStringLiteral(": ") + reason);
    }
    tryNextHost(send);
    return;
  }

  const int status = statusAttribute.isValid() ? statusAttribute.toInt() : -1;
  const QByteArray bytes = reply->readAll();
  const ParsedResponse parsed = parseResponse(bytes);
  if (send->debug) {
    print_(QStringLiteral("📈 Mixpanel ") + send->endpoint + QStringLiteral(" host=") + host +
           QStringLiteral(" status=") + QString::number(status) + QStringLiteral(" body=") + utf8OrEmpty(bytes));
  }
  if (status >= 200 && status <= 299 && parsed.verdict != ParsedResponse::Verdict::refused) {
    defaults_.set(preferredHostKey, host);
    finish(send, true);
    return;
  }
  tryNextHost(send);
}

void MixpanelHTTPClient::finish(const std::shared_ptr<Send>& send, bool accepted) {
  auto done = std::move(send->done);
  sends_.erase(send);
  if (done) done(accepted);
}

void MixpanelHTTPClient::sendProfile(const QString& token, const QString& distinctID, const QString& appVersion,
                                     const QString& buildNumber, const QString& osVersion, bool debug,
                                     std::function<void(bool)> done) {
  const QString now = internetDateTime(clock_.now());
  const QJsonArray first{QJsonObject{
      {QStringLiteral("$token"), token},
      {QStringLiteral("$distinct_id"), distinctID},
      {QStringLiteral("$set_once"), QJsonObject{{QStringLiteral("$created"), now}}},
  }};
  const QJsonArray second{QJsonObject{
      {QStringLiteral("$token"), token},
      {QStringLiteral("$distinct_id"), distinctID},
      {QStringLiteral("$set"), QJsonObject{{QStringLiteral("platform"), PlatformWording::operatingSystemName()},
                                           {QStringLiteral("app_version"), appVersion},
                                           {QStringLiteral("build_number"), buildNumber},
                                           {QStringLiteral("os_version"), osVersion},
                                           {QStringLiteral("last_seen"), now}}},
  }};
  const QString engage = QStringLiteral("engage");
  sendRequest(engage, debug,
              [this, first, debug](const QString& host) { return makeEngageRequest(host, first, debug); },
              [this, engage, second, debug, done = std::move(done)](bool) mutable {
                // The second goes whatever became of the first; only it decides.
                sendRequest(
                    engage, debug,
                    [this, second, debug](const QString& host) { return makeEngageRequest(host, second, debug); },
                    std::move(done));
              });
}

void MixpanelHTTPClient::sendEvent(const AnalyticsEvent& event, const AnalyticsSendContext& context) {
  sendRequest(QStringLiteral("track"), context.debug, [this, event, context](const QString& host) {
    return makeTrackRequest(host, event, context.token, context.distinctID, context.appVersion, context.buildNumber,
                            context.osVersion, context.debug);
  });
}

void MixpanelHTTPClient::sendProfile(const AnalyticsSendContext& context, std::function<void(bool)> done) {
  sendProfile(context.token, context.distinctID, context.appVersion, context.buildNumber, context.osVersion,
              context.debug, std::move(done));
}
