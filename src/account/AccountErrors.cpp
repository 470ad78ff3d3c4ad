#include "account/AccountErrors.h"

#include "platform/BundleInfo.h"
#include "platform/PlatformWording.h"

QString KelvoSupabaseError::errorDescription() const {
  switch (kind) {
    case Case::auth:
      return authText;
    case Case::sessionStorageUnrecoverable:
      return PlatformWording::adapt(
                 QStringLiteral("Kelvo could not save your sign-in on this Mac (error %1). Quit and reopen Kelvo, "
                                "then sign in again. If this keeps happening, contact %2."))
          .arg(QString::number(status), BundleInfo::main().text(BundleInfo::supportEmailKey));
    case Case::remote:
      if (message && !message->trimmed().isEmpty()) return *message;
      return QStringLiteral("Could not complete the request. Try again.");
    case Case::missingConfiguration:
      return QStringLiteral("Sign-in is not configured.");
    case Case::invalidResponse:
      return QStringLiteral("Could not complete sign-in. Try again.");
    case Case::accountAlreadyRegistered:
      return QStringLiteral("This email already has an account.");
    case Case::invalidCredentials:
      return QStringLiteral("Incorrect email or password.");
    case Case::sessionStorage:
      return QStringLiteral("Could not save your sign-in. Try again.");
    case Case::sessionLost:
      return PlatformWording::adapt(QStringLiteral("Kelvo had to reconnect on this Mac. Try again in a moment."));
  }
  return {};
}

QString AccountError::description() const {
  switch (source_) {
    case Source::service:
      return service_.errorDescription();
    case Source::transport:
    case Source::decoding:
    case Source::encoding:
      return text_;
    case Source::cancelled:
      return QStringLiteral("The operation was cancelled.");
  }
  return {};
}
