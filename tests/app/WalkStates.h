#pragma once
// Stand-ins behind the states the keyboard walk opens beyond a screen's first
// look: an account backend whose requests answer as the state needs, a support
// sender that takes every message, and a throw-away home holding one browser
// profile with a real history database.
#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "suggestions/HistoryDatabases.h"
#include "ui/onboarding/KelvoOnboardingFlowView.h"
#include "ui/settings/SupportMessage.h"

namespace WalkStates {

// The account backend as the sign-in steps reach it: every request is
// accepted at once, refused at once, or never answered (the step stays busy).
struct StandInAccount {
  enum class Answer { accepts, refuses, never };
  Answer answer = Answer::accepts;
  QStringList calls;

  template <typename T>
  AccountFuture<T> reply(const char* call, T accepted) {
    calls << QString::fromLatin1(call);
    switch (answer) {
      case Answer::accepts: return AccountFuture<T>::finished(std::move(accepted));
      case Answer::refuses:
        return AccountFuture<T>::finished(KelvoSupabaseError::remote(std::nullopt, std::nullopt));
      case Answer::never: break;
    }
    return AccountFuture<T>();
  }

  // The flow's view of it; the flow keeps the stand-in alive.
  static KelvoOnboardingAccount of(const std::shared_ptr<StandInAccount>& a) {
    using Attempt = KelvoOnboardingAccount::Attempt;
    using Authority = KelvoOnboardingAccount::Authority;
    KelvoOnboardingAccount account;
    account.requestEmailOTP = [a](const QString&) { return a->reply("requestEmailOTP", Done{}); };
    account.resendSignUpConfirmation = [a](const QString&) { return a->reply("resendSignUpConfirmation", Done{}); };
    account.requestPasswordResetOTP = [a](const QString&) { return a->reply("requestPasswordResetOTP", Done{}); };
    account.verifyEmailOTP = [a](const QString&, const QString&, Attempt, Authority) {
      return a->reply("verifyEmailOTP", Done{});
    };
    account.verifyPasswordResetOTP = [a](const QString&, const QString&, Attempt, Authority) {
      return a->reply("verifyPasswordResetOTP", Done{});
    };
    account.signIn = [a](const QString&, const QString&, Attempt, Authority) { return a->reply("signIn", Done{}); };
    account.signUp = [a](const QString&, const QString&, Attempt, Authority) {
      return a->reply("signUp", KelvoSignUpResult::confirmationCodeSent);
    };
    account.updatePassword = [a](const QString&) { return a->reply("updatePassword", Done{}); };
    account.isAnonymousSignInDisabled = [] { return false; };
    return account;
  }
};

// The support backend of a signed-in account that takes every message.
struct StandInSupport : KelvoSupportServing {
  QList<KelvoSupportMessageWireRequest> sent;
  std::optional<QString> currentUserID() const override { return QStringLiteral("user-1"); }
  bool isAuthenticated() const override { return true; }
  std::optional<QString> sessionEmail() const override { return QStringLiteral("ann@example.com"); }
  AccountFuture<SupportMessageWireResponse> sendSupportMessage(const KelvoSupportMessageWireRequest& r) override {
    sent << r;
    return AccountFuture<SupportMessageWireResponse>::finished(SupportMessageWireResponse{true});
  }
};

// A home of its own for the rest of the process (HOME and the XDG folders
// point into it), where Chromium's standard folder holds one profile,
// "Default", whose history has a visit: the connection sheet finds it there
// and never reads the folders of the user who runs the test.
class BrowserHome {
 public:
  BrowserHome() {
    const QString profile = dir_.filePath(QStringLiteral("config/chromium/Default"));
    QDir().mkpath(profile);
    QDir().mkpath(dir_.filePath(QStringLiteral("share")));
    QDir().mkpath(dir_.filePath(QStringLiteral("cache")));
    HistoryDatabases::writeChromium(QDir(profile).filePath(QStringLiteral("History")),
                                    {{QStringLiteral("https://news.example/today"),
                                      QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)}});
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("share")).toUtf8());
    qputenv("XDG_CACHE_HOME", dir_.filePath(QStringLiteral("cache")).toUtf8());
  }
  bool isValid() const { return dir_.isValid(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace WalkStates
