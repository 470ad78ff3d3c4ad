#include "ui/settings/SettingsSupportModel.h"

#include "platform/BundleInfo.h"
#include "platform/OwnIdentity.h"
#include "platform/PlatformWording.h"

SettingsSupportModel::SettingsSupportModel(SettingsSupportServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  startForm();
}

SettingsSupportModel::~SettingsSupportModel() = default;

void SettingsSupportModel::startForm() {
  if (submission_) submission_->disconnect(this);
  // The old model may still wait for its answer: it outlives the form, alone.
  if (submission_ && submission_->isBusy()) {
    KelvoSupportSubmissionModel* old = submission_.release();
    connect(old, &KelvoSupportSubmissionModel::isBusyChanged, old, &QObject::deleteLater);
  }
  submission_ = std::make_unique<KelvoSupportSubmissionModel>(*services_.service);
  connect(submission_.get(), &KelvoSupportSubmissionModel::phaseChanged, this, &SettingsSupportModel::formChanged);
  connect(submission_.get(), &KelvoSupportSubmissionModel::isBusyChanged, this, &SettingsSupportModel::formChanged);
  formAccount_ = services_.service->currentUserID();
  ++formGeneration_;
  topic_ = KelvoSupportTopic::Kind::question;
  message_.clear();
  includesDiagnostics_ = true;
  replyEmail_.clear();
  replyEmailEdited_ = false;
  replyEmailFocused_ = false;
  lastSessionEmail_ = services_.service->sessionEmail();
  prefillReplyEmail();
}

void SettingsSupportModel::prefillReplyEmail() {
  if (replyEmailEdited_) return;
  replyEmail_ = services_.service->sessionEmail().value_or(QString());
}

void SettingsSupportModel::accountDidChange() {
  if (services_.service->currentUserID() != formAccount_) {
    startForm();
    emit accountChanged();
    emit formChanged();
    return;
  }
  const auto email = services_.service->sessionEmail();
  if (email != lastSessionEmail_) {
    lastSessionEmail_ = email;
    prefillReplyEmail();
  }
  emit accountChanged();
  emit formChanged();
}

bool SettingsSupportModel::isAuthenticated() const { return services_.service->isAuthenticated(); }

QStringList SettingsSupportModel::topicTitles() {
  QStringList titles;
  for (const auto topic : KelvoSupportTopic::all()) titles << KelvoSupportTopic::title(topic);
  return titles;
}

void SettingsSupportModel::setTopicIndex(int index) {
  if (index < 0 || index >= KelvoSupportTopic::all().size() || isBusy()) return;
  const auto topic = KelvoSupportTopic::all().at(index);
  if (topic == topic_) return;
  topic_ = topic;
  emit formChanged();
}

void SettingsSupportModel::setMessage(const QString& text) {
  if (text == message_) return;
  message_ = text;
  // Starting the next message clears the "Sent." line.
  if (!text.isEmpty() && !isBusy() &&
      submission_->phase().kind == KelvoSupportSubmissionModel::Phase::Kind::sent)
    submission_->setPhase(KelvoSupportSubmissionModel::Phase::composing());
  emit formChanged();
}

void SettingsSupportModel::setIncludesDiagnostics(bool on) {
  if (on == includesDiagnostics_) return;
  includesDiagnostics_ = on;
  emit formChanged();
}

QString SettingsSupportModel::diagnosticsLine() const {
  const auto system = services_.system ? services_.system() : KelvoSupport::runningSystem();
  return KelvoSupport::diagnostics(services_.bundle ? *services_.bundle : BundleInfo::main(), system);
}

QString SettingsSupportModel::diagnosticsSwitchLabel() {
  return PlatformWording::adapt(QStringLiteral("Include app and macOS version"));
}

void SettingsSupportModel::editReplyEmail(const QString& text) {
  replyEmailEdited_ = true;
  if (text == replyEmail_) return;
  replyEmail_ = text;
  emit formChanged();
}

void SettingsSupportModel::setReplyEmailFocused(bool focused) {
  if (focused == replyEmailFocused_) return;
  replyEmailFocused_ = focused;
  emit formChanged();
}

QString SettingsSupportModel::replyEmailError() const {
  if (replyEmailFocused_) return {};
  return KelvoSupport::replyEmailError(replyEmail_).value_or(QString());
}

bool SettingsSupportModel::canSend() const {
  // Only a form of the account still signed in can be sent.
  return !isBusy() && isAuthenticated() && submission_->isCurrentAccount() && KelvoSupport::isSendable(message_) &&
         KelvoSupport::normalizedReplyEmail(replyEmail_).has_value();
}

QString SettingsSupportModel::statusText() const {
  const auto& phase = submission_->phase();
  switch (phase.kind) {
    case KelvoSupportSubmissionModel::Phase::Kind::composing: return {};
    case KelvoSupportSubmissionModel::Phase::Kind::sending: return QStringLiteral("Sending…");
    case KelvoSupportSubmissionModel::Phase::Kind::sent:
      return QStringLiteral("Sent. We'll reply to ") + phase.text + u'.';
    case KelvoSupportSubmissionModel::Phase::Kind::failure: return phase.text;
  }
  return {};
}

QString SettingsSupportModel::sendButtonTitle() const {
  return isBusy() ? QStringLiteral("Sending…") : QStringLiteral("Send");
}

std::optional<QUrl> SettingsSupportModel::fallbackMailURL() const {
  const BundleInfo& bundle = services_.bundle ? *services_.bundle : BundleInfo::main();
  const auto mail = KelvoSupportConfiguration::mailURL(KelvoSupportConfiguration::infoDictionary(bundle));
  return KelvoSupport::fallbackMailURL(mail, topic_, message_,
                                       includesDiagnostics_ ? std::optional(diagnosticsLine()) : std::nullopt);
}

QString SettingsSupportModel::supportAddress() const {
  const BundleInfo& bundle = services_.bundle ? *services_.bundle : BundleInfo::main();
  return KelvoSupportConfiguration::address(KelvoSupportConfiguration::infoDictionary(bundle));
}

QString SettingsSupportModel::helpTitle() const {
  const BundleInfo& bundle = services_.bundle ? *services_.bundle : BundleInfo::main();
  return bundle.appDisplayName() + QStringLiteral(" Help");
}

QString SettingsSupportModel::aboutTitle() const {
  const BundleInfo& bundle = services_.bundle ? *services_.bundle : BundleInfo::main();
  return QStringLiteral("About ") + bundle.appDisplayName();
}

QString SettingsSupportModel::aboutLine() const {
  const BundleInfo& bundle = services_.bundle ? *services_.bundle : BundleInfo::main();
  return QStringLiteral("%1 %2 (build %3)").arg(bundle.appDisplayName(), bundle.appVersion(), bundle.buildNumber());
}

void SettingsSupportModel::openHelp() {
  const QUrl url(QLatin1String(OwnIdentity::kHelpAddress), QUrl::StrictMode);
  if (url.isValid() && services_.openURL) services_.openURL(url);
}

void SettingsSupportModel::send() {
  if (!canSend()) return;
  const auto reply = KelvoSupport::normalizedReplyEmail(replyEmail_);
  if (!reply) return;
  const auto diagnostics = includesDiagnostics_ ? std::optional(diagnosticsLine()) : std::nullopt;
  QPointer<SettingsSupportModel> self(this);
  const int generation = formGeneration_;
  submission_->send(topic_, message_.trimmed(), diagnostics, *reply, [self, generation](bool accepted) {
    if (!accepted || !self || self->formGeneration_ != generation) return;
    self->message_.clear();
    emit self->formChanged();
  });
}

void SettingsSupportModel::signIn() {
  if (services_.requestSignIn) services_.requestSignIn();
}

void SettingsSupportModel::openFallbackMail() {
  if (const auto url = fallbackMailURL(); url && services_.openURL) services_.openURL(*url);
}
