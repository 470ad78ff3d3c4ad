#pragma once
// The Support page: the compose form of the signed-in account and its sending
// model. The form belongs to one account: when the signed-in user changes it
// starts again from its first state with a new sending model, so an answer
// for the old account is never shown. Main thread only.
#include "ui/settings/SupportMessage.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class BundleInfo;

struct SettingsSupportServices {
  KelvoSupportServing* service = nullptr;
  const BundleInfo* bundle = nullptr;
  std::function<KelvoSupport::OperatingSystemVersion()> system;
  std::function<void(const QUrl&)> openURL;
  std::function<void()> requestSignIn;
};

class SettingsSupportModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screen")
  Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY accountChanged)
  Q_PROPERTY(QStringList topicTitles READ topicTitles CONSTANT)
  Q_PROPERTY(int topic READ topicIndex WRITE setTopicIndex NOTIFY formChanged)
  Q_PROPERTY(QString messagePlaceholder READ messagePlaceholder NOTIFY formChanged)
  Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY formChanged)
  Q_PROPERTY(bool includesDiagnostics READ includesDiagnostics WRITE setIncludesDiagnostics NOTIFY formChanged)
  Q_PROPERTY(QString diagnosticsLine READ diagnosticsLine CONSTANT)
  Q_PROPERTY(QString diagnosticsSwitchLabel READ diagnosticsSwitchLabel CONSTANT)
  Q_PROPERTY(QString replyEmail READ replyEmail NOTIFY formChanged)
  Q_PROPERTY(bool replyEmailFocused READ replyEmailFocused WRITE setReplyEmailFocused NOTIFY formChanged)
  Q_PROPERTY(QString replyEmailError READ replyEmailError NOTIFY formChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY formChanged)
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY formChanged)
  Q_PROPERTY(int phase READ phaseValue NOTIFY formChanged)
  Q_PROPERTY(bool isSending READ isSending NOTIFY formChanged)
  Q_PROPERTY(bool isSent READ isSent NOTIFY formChanged)
  Q_PROPERTY(bool isFailure READ isFailure NOTIFY formChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY formChanged)
  Q_PROPERTY(QString sendButtonTitle READ sendButtonTitle NOTIFY formChanged)
  Q_PROPERTY(bool hasFallbackMail READ hasFallbackMail NOTIFY formChanged)
  Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
  // The main menu's Help and About, for the pointer: "Kelvo Help" opens the
  // program's help pages; the About line is the name, version and build.
  Q_PROPERTY(QString helpTitle READ helpTitle CONSTANT)
  Q_PROPERTY(QString aboutTitle READ aboutTitle CONSTANT)
  Q_PROPERTY(QString aboutLine READ aboutLine CONSTANT)
  // Bumped each time the form starts again for another account.
  Q_PROPERTY(int formGeneration READ formGeneration NOTIFY accountChanged)

 public:
  enum class PhaseKind { sent, failure, composing, sending };
  Q_ENUM(PhaseKind)

  explicit SettingsSupportModel(SettingsSupportServices services, QObject* parent = nullptr);
  ~SettingsSupportModel() override;

  bool isAuthenticated() const;
  static QStringList topicTitles();
  KelvoSupportTopic::Kind topic() const { return topic_; }
  int topicIndex() const { return int(KelvoSupportTopic::all().indexOf(topic_)); }
  void setTopicIndex(int index);
  QString messagePlaceholder() const { return KelvoSupportTopic::placeholder(topic_); }
  QString message() const { return message_; }
  void setMessage(const QString& text);
  bool includesDiagnostics() const { return includesDiagnostics_; }
  void setIncludesDiagnostics(bool on);
  QString diagnosticsLine() const;
  static QString diagnosticsSwitchLabel();
  QString replyEmail() const { return replyEmail_; }
  bool replyEmailEdited() const { return replyEmailEdited_; }
  bool replyEmailFocused() const { return replyEmailFocused_; }
  void setReplyEmailFocused(bool focused);
  QString replyEmailError() const;
  bool canSend() const;
  bool isBusy() const { return submission_->isBusy(); }
  const KelvoSupportSubmissionModel& submission() const { return *submission_; }
  int phaseValue() const { return int(submission_->phase().kind); }
  bool isSending() const { return submission_->phase().kind == KelvoSupportSubmissionModel::Phase::Kind::sending; }
  bool isSent() const { return submission_->phase().kind == KelvoSupportSubmissionModel::Phase::Kind::sent; }
  bool isFailure() const { return submission_->phase().kind == KelvoSupportSubmissionModel::Phase::Kind::failure; }
  QString statusText() const;
  QString sendButtonTitle() const;
  std::optional<QUrl> fallbackMailURL() const;
  bool hasFallbackMail() const { return fallbackMailURL().has_value(); }
  QString supportAddress() const;
  int formGeneration() const { return formGeneration_; }
  QString helpTitle() const;
  QString aboutTitle() const;
  QString aboutLine() const;

  // The reply field as the user types in it: from then on the session's
  // address no longer overwrites it.
  Q_INVOKABLE void editReplyEmail(const QString& text);
  Q_INVOKABLE void send();
  Q_INVOKABLE void signIn();
  Q_INVOKABLE void openFallbackMail();
  Q_INVOKABLE void openHelp();
  // The account service published a change.
  void accountDidChange();

 signals:
  void accountChanged();
  void formChanged();

 private:
  void startForm();
  void prefillReplyEmail();

  SettingsSupportServices services_;
  std::unique_ptr<KelvoSupportSubmissionModel> submission_;
  std::optional<QString> formAccount_;
  std::optional<QString> lastSessionEmail_;
  int formGeneration_ = 0;
  KelvoSupportTopic::Kind topic_ = KelvoSupportTopic::Kind::question;
  QString message_;
  bool includesDiagnostics_ = true;
  QString replyEmail_;
  bool replyEmailEdited_ = false;
  bool replyEmailFocused_ = false;
};
