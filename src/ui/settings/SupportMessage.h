#pragma once
// The Support page's rules: topics, the checks a message and its reply address
// must pass, the diagnostics line, the sentence shown for a failed send, the
// support mail address, and the model that sends one message for the account
// that was signed in when it was made. Main thread only; nothing here logs.
#include "account/AccountFuture.h"
#include "account/AccountRecords.h"
#include "account/KelvoSupabaseService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>

class BundleInfo;

struct KelvoSupportTopic {
  enum class Kind { question, idea, bug };
  static const QList<Kind>& all();
  static QString rawValue(Kind topic);
  static QString title(Kind topic);
  static std::optional<Kind> fromRawValue(const QString& raw);
  // The message field's placeholder for the topic.
  static QString placeholder(Kind topic);
};

namespace KelvoNetworkError {
// No network, a lost or refused connection, a name that did not resolve, a
// time-out or a failed secure connection.
bool isOffline(const AccountError& error);
}  // namespace KelvoNetworkError

namespace KelvoSupport {
// The trimmed, lower-cased address when it is one a reply can go to.
std::optional<QString> normalizedReplyEmail(const QString& text);
// "Enter a valid email address." for a non-empty unusable address.
std::optional<QString> replyEmailError(const QString& text);
// Not blank, and at most 4000 Unicode scalar values once trimmed.
bool isSendable(const QString& message);
inline constexpr int kMaxMessageScalars = 4000;

struct OperatingSystemVersion {
  QString name;
  int major = 0;
  int minor = 0;
  int patch = 0;
};
// The running system: its name and the numbers of its kernel release.
OperatingSystemVersion runningSystem();
// "<name> <version> (<build>) · <system> <major>.<minor>.<patch>".
QString diagnostics(const BundleInfo& bundle, const OperatingSystemVersion& system);
QString failureMessage(const AccountError& error);

// The mail link of the panel's fallback: the topic as subject, the message and
// the diagnostics line as body; none without a usable support address.
std::optional<QUrl> fallbackMailURL(const std::optional<QUrl>& mailURL, KelvoSupportTopic::Kind topic,
                                    const QString& message, const std::optional<QString>& diagnostics);
}  // namespace KelvoSupport

namespace KelvoSupportConfiguration {
inline const QString kBuiltInAddress = QStringLiteral("support@kelvo.app");
// "mailto:" and the configured address (the built-in one when it is missing
// or blank); none when the address has whitespace, a "?" or "#", or not
// exactly one "@".
std::optional<QUrl> mailURL(const QVariantMap& infoDictionary);
QString address(const QVariantMap& infoDictionary);
// The information list's entries that the two read.
QVariantMap infoDictionary(const BundleInfo& bundle);
}  // namespace KelvoSupportConfiguration

// What the Support page needs of the account service.
class KelvoSupportServing {
 public:
  virtual ~KelvoSupportServing() = default;
  virtual std::optional<QString> currentUserID() const = 0;
  virtual bool isAuthenticated() const = 0;
  // The session's e-mail address, trimmed; none without one.
  virtual std::optional<QString> sessionEmail() const = 0;
  virtual AccountFuture<SupportMessageWireResponse> sendSupportMessage(const KelvoSupportMessageWireRequest& request) = 0;
};

// The account service as the Support page meets it.
class KelvoSupabaseSupportService : public KelvoSupportServing {
 public:
  explicit KelvoSupabaseSupportService(KelvoSupabaseService& service) : service_(&service) {}
  std::optional<QString> currentUserID() const override { return service_ ? service_->currentUserID() : std::nullopt; }
  bool isAuthenticated() const override { return service_ && service_->isAuthenticated(); }
  std::optional<QString> sessionEmail() const override;
  AccountFuture<SupportMessageWireResponse> sendSupportMessage(const KelvoSupportMessageWireRequest& request) override;

 private:
  QPointer<KelvoSupabaseService> service_;
};

class KelvoSupportSubmissionModel : public QObject {
  Q_OBJECT
 public:
  struct Phase {
    enum class Kind { sent, failure, composing, sending };
    Kind kind = Kind::composing;
    QString text;  // the address of sent, the sentence of failure
    bool operator==(const Phase&) const = default;
    static Phase sent(const QString& email) { return {Kind::sent, email}; }
    static Phase failure(const QString& sentence) { return {Kind::failure, sentence}; }
    static Phase composing() { return {}; }
    static Phase sending() { return {Kind::sending, {}}; }
  };

  // Reads the service's current user once: the model belongs to that account.
  explicit KelvoSupportSubmissionModel(KelvoSupportServing& service, QObject* parent = nullptr);

  const Phase& phase() const { return phase_; }
  void setPhase(const Phase& phase);
  bool isBusy() const { return isBusy_; }
  const std::optional<QString>& accountID() const { return accountID_; }
  // The model's account is still the signed-in one.
  bool isCurrentAccount() const;

  // Sends one message; `done` gets true only when it was accepted for the same
  // account. A refused call (busy, account changed, invalid input) answers
  // false at once and changes nothing.
  void send(KelvoSupportTopic::Kind topic, const QString& message, const std::optional<QString>& diagnostics,
            const QString& replyEmail, std::function<void(bool)> done = {});

 signals:
  void phaseChanged();
  void isBusyChanged();

 private:
  void setBusy(bool busy);

  KelvoSupportServing& service_;
  std::optional<QString> accountID_;
  Phase phase_;
  bool isBusy_ = false;
};
