#include "ui/settings/SupportMessage.h"

#include "platform/BundleInfo.h"
#include "platform/PlatformWording.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextBoundaryFinder>

namespace {
const QString kSupportEmailKey = BundleInfo::supportEmailKey;

// The local part's two classes each hold a backtick; only the dots are escaped.
const QString kReplyEmailPattern = QStringLiteral(
    "^[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+"
    "[a-z]{2,63}$");

// User-perceived characters.
qsizetype characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}
}  // namespace

const QList<KelvoSupportTopic::Kind>& KelvoSupportTopic::all() {
  static const QList<Kind> topics{Kind::question, Kind::idea, Kind::bug};
  return topics;
}

QString KelvoSupportTopic::rawValue(Kind topic) {
  switch (topic) {
    case Kind::question: return QStringLiteral("question");
    case Kind::idea: return QStringLiteral("idea");
    case Kind::bug: return QStringLiteral("bug");
  }
  return {};
}

QString KelvoSupportTopic::title(Kind topic) {
  switch (topic) {
    case Kind::question: return QStringLiteral("Question");
    case Kind::idea: return QStringLiteral("Idea");
    case Kind::bug: return QStringLiteral("Bug");
  }
  return {};
}

std::optional<KelvoSupportTopic::Kind> KelvoSupportTopic::fromRawValue(const QString& raw) {
  for (const Kind topic : all())
    if (rawValue(topic) == raw) return topic;
  return std::nullopt;
}

QString KelvoSupportTopic::placeholder(Kind topic) {
  switch (topic) {
    case Kind::question: return QStringLiteral("What would you like to know?");
    case Kind::idea: return QStringLiteral("What would make Kelvo better for you?");
    case Kind::bug: return QStringLiteral("What happened, and what did you expect?");
  }
  return {};
}

bool KelvoNetworkError::isOffline(const AccountError& error) {
  if (error.source() != AccountError::Source::transport) return false;
  switch (QNetworkReply::NetworkError(error.networkError())) {
    case QNetworkReply::ConnectionRefusedError:        // cannot connect to the host
    case QNetworkReply::RemoteHostClosedError:         // connection lost
    case QNetworkReply::HostNotFoundError:             // the name did not resolve
    case QNetworkReply::TimeoutError:                  // timed out
    case QNetworkReply::OperationCanceledError:        // the transfer time-out aborts the request
    case QNetworkReply::SslHandshakeFailedError:       // secure connection failed
    case QNetworkReply::TemporaryNetworkFailureError:  // connection lost
    case QNetworkReply::NetworkSessionFailedError:     // not connected
    case QNetworkReply::UnknownNetworkError:           // no usable network
      return true;
    default:
      return false;
  }
}

std::optional<QString> KelvoSupport::normalizedReplyEmail(const QString& text) {
  const QString email = text.trimmed().toLower();
  if (email.isEmpty()) return std::nullopt;
  if (characterCount(email) > 254) return std::nullopt;
  const qsizetype at = email.lastIndexOf(u'@');
  if (at < 0) return std::nullopt;
  if (characterCount(email.left(at)) > 64) return std::nullopt;
  static const QRegularExpression pattern(kReplyEmailPattern);
  if (!pattern.match(email).hasMatch()) return std::nullopt;
  return email;
}

std::optional<QString> KelvoSupport::replyEmailError(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  if (!normalizedReplyEmail(text)) return QStringLiteral("Enter a valid email address.");
  return std::nullopt;
}

bool KelvoSupport::isSendable(const QString& message) {
  const QString trimmed = message.trimmed();
  return !trimmed.isEmpty() && trimmed.toUcs4().size() <= kMaxMessageScalars;
}

KelvoSupport::OperatingSystemVersion KelvoSupport::runningSystem() {
  OperatingSystemVersion system{PlatformWording::operatingSystemName()};
  // "6.1.0-18-amd64": the leading numbers.
  static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
  const auto match = numbers.match(QSysInfo::kernelVersion());
  if (match.hasMatch()) {
    system.major = match.captured(1).toInt();
    system.minor = match.captured(2).toInt();
    system.patch = match.captured(3).toInt();
  }
  return system;
}

QString KelvoSupport::diagnostics(const BundleInfo& bundle, const OperatingSystemVersion& system) {
  return QStringLiteral("%1 %2 (%3) \u00B7 %4 %5.%6.%7")
      .arg(bundle.appDisplayName(), bundle.appVersion(), bundle.buildNumber(), system.name)
      .arg(system.major)
      .arg(system.minor)
      .arg(system.patch);
}

QString KelvoSupport::failureMessage(const AccountError& error) {
  if (KelvoNetworkError::isOffline(error)) return QStringLiteral("Kelvo is offline. Reconnect and try again.");
  if (error.is(KelvoSupabaseError::Case::auth) || error.is(KelvoSupabaseError::Case::sessionLost))
    return QStringLiteral("Sign in to Kelvo to send a message from here.");
  if (const KelvoSupabaseError* service = error.service();
      service && service->kind == KelvoSupabaseError::Case::remote && !service->code) {
    const QString message = service->message.value_or(QString()).trimmed();
    if (!message.isEmpty()) return message;
  }
  return QStringLiteral("Kelvo could not send your message. Try again.");
}

std::optional<QUrl> KelvoSupport::fallbackMailURL(const std::optional<QUrl>& mailURL, KelvoSupportTopic::Kind topic,
                                                  const QString& message, const std::optional<QString>& diagnostics) {
  if (!mailURL) return std::nullopt;
  QString body = message.trimmed();
  if (diagnostics) body += (body.isEmpty() ? QString() : QStringLiteral("\n\n")) + *diagnostics;
  const QString subject = QStringLiteral("[Kelvo ") + KelvoSupportTopic::title(topic) + u']';
  // Only unreserved characters stay as they are.
  const QByteArray text = mailURL->toEncoded() + "?subject=" + QUrl::toPercentEncoding(subject) +
                          "&body=" + QUrl::toPercentEncoding(body);
  const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

std::optional<QUrl> KelvoSupportConfiguration::mailURL(const QVariantMap& info) {
  QString address;
  const QVariant value = info.value(kSupportEmailKey);
  if (value.typeId() == QMetaType::QString) address = value.toString().trimmed();
  if (address.isEmpty()) address = kBuiltInAddress;
  for (const QChar c : address)
    if (c.isSpace()) return std::nullopt;
  if (address.count(u'@') != 1) return std::nullopt;
  if (address.contains(u'?') || address.contains(u'#')) return std::nullopt;
  const QUrl url(QStringLiteral("mailto:") + address, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

QString KelvoSupportConfiguration::address(const QVariantMap& info) {
  if (const auto url = mailURL(info)) return url->toString().mid(7);
  return kBuiltInAddress;
}

QVariantMap KelvoSupportConfiguration::infoDictionary(const BundleInfo& bundle) {
  QVariantMap info;
  const QVariant value = bundle.infoValue(kSupportEmailKey);
  if (value.isValid()) info.insert(kSupportEmailKey, value);
  return info;
}

std::optional<QString> KelvoSupabaseSupportService::sessionEmail() const {
  if (!service_ || !service_->session()) return std::nullopt;
  const auto email = service_->session()->email();
  if (!email || email->trimmed().isEmpty()) return std::nullopt;
  return email->trimmed();
}

AccountFuture<SupportMessageWireResponse> KelvoSupabaseSupportService::sendSupportMessage(
    const KelvoSupportMessageWireRequest& request) {
  if (!service_) return AccountFuture<SupportMessageWireResponse>::finished(AccountError::cancelled());
  return service_->sendSupportMessage(request);
}

KelvoSupportSubmissionModel::KelvoSupportSubmissionModel(KelvoSupportServing& service, QObject* parent)
    : QObject(parent), service_(service), accountID_(service.currentUserID()) {}

void KelvoSupportSubmissionModel::setPhase(const Phase& phase) {
  if (phase_ == phase) return;
  phase_ = phase;
  emit phaseChanged();
}

void KelvoSupportSubmissionModel::setBusy(bool busy) {
  if (isBusy_ == busy) return;
  isBusy_ = busy;
  emit isBusyChanged();
}

bool KelvoSupportSubmissionModel::isCurrentAccount() const {
  return accountID_ && service_.currentUserID() == accountID_;
}

void KelvoSupportSubmissionModel::send(KelvoSupportTopic::Kind topic, const QString& message,
                                       const std::optional<QString>& diagnostics, const QString& replyEmail,
                                       std::function<void(bool)> done) {
  const auto answer = [&done](bool accepted) {
    if (done) done(accepted);
  };
  if (isBusy_ || !isCurrentAccount() || !KelvoSupport::isSendable(message)) return answer(false);
  const auto reply = KelvoSupport::normalizedReplyEmail(replyEmail);
  if (!reply) return answer(false);

  setBusy(true);
  setPhase(Phase::sending());
  const KelvoSupportMessageWireRequest request{KelvoSupportTopic::rawValue(topic), message.trimmed(), diagnostics,
                                               *reply};
  QPointer<KelvoSupportSubmissionModel> self(this);
  const QString email = *reply;
  service_.sendSupportMessage(request).then(
      [self, email, done = std::move(done)](const AccountResult<SupportMessageWireResponse>& result) {
        if (!self) {
          if (done) done(false);
          return;
        }
        const bool sameAccount = self->isCurrentAccount();
        bool accepted = false;
        if (result.ok() && result.value().ok.value_or(false)) {
          if (sameAccount) {
            self->setPhase(Phase::sent(email));
            accepted = true;
          }
        } else if (sameAccount) {
          const AccountError error =
              result.ok() ? AccountError(KelvoSupabaseError::Case::invalidResponse) : result.error();
          self->setPhase(Phase::failure(KelvoSupport::failureMessage(error)));
        }
        self->setBusy(false);
        if (done) done(accepted);
      });
}
