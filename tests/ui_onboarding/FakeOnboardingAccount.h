/*
 * Stands in for the account behind the onboarding flow: record() builds a KelvoOnboardingAccount
 * whose request functions append a Call to `calls` and return an unfinished future. The Call keeps
 * a copy of that future, so a test fetches it, usually through last(), and finishes it with
 * succeed(), signUp() or fail(). The functions capture this object's address, so it must outlive
 * the account and must not be moved or copied in between.
 */
#pragma once
// The account service as the onboarding flow reaches it, with every call
// recorded and answered later by the test.
#include <QStringList>
#include <variant>
#include <vector>

#include "ui/onboarding/KelvoOnboardingFlowView.h"

// Every call is recorded and answered later by the test.
struct FakeAccount {
  struct Call {
    QString name;
    QString email;
    QString secret;  // password or code
    std::optional<KelvoAuthAttemptAuthority::Attempt> attempt;
    // Only the signUp call holds the KelvoSignUpResult kind. std::get throws when succeed() or
    // signUp() is used on the other kind.
    std::variant<AccountFuture<Done>, AccountFuture<KelvoSignUpResult>> future;

    void succeed() { std::get<AccountFuture<Done>>(future).finish(Done{}); }
    void signUp(KelvoSignUpResult r) { std::get<AccountFuture<KelvoSignUpResult>>(future).finish(r); }
    void fail(const AccountError& e) {
      // An error fits both kinds of future, so fail() needs no check of which one is held.
      std::visit([&](auto& f) { f.finish(e); }, future);
    }
    bool isCancelled() const {
      return std::visit([](const auto& f) { return f.isCancelled(); }, future);
    }
  };
  std::vector<Call> calls;
  bool anonymousDisabled = false;

  // Needs at least one recorded call. The reference dies when a further call makes the vector
  // grow.
  Call& last() { return calls.back(); }
  QStringList names() const {
    QStringList n;
    for (const auto& c : calls) n << c.name;
    return n;
  }

  KelvoOnboardingAccount record() {
    KelvoOnboardingAccount a;
    const auto plain = [this](const char* name) {
      return [this, name](const QString& email) {
        AccountFuture<Done> f;
        calls.push_back({QString::fromLatin1(name), email, {}, {}, f});
        return f;
      };
    };
    const auto withAttempt = [this](const char* name) {
      return [this, name](const QString& email, const QString& secret, KelvoOnboardingAccount::Attempt attempt,
                          KelvoOnboardingAccount::Authority) {
        AccountFuture<Done> f;
        calls.push_back({QString::fromLatin1(name), email, secret, attempt, f});
        return f;
      };
    };
    a.requestEmailOTP = plain("requestEmailOTP");
    a.resendSignUpConfirmation = plain("resendSignUpConfirmation");
    a.requestPasswordResetOTP = plain("requestPasswordResetOTP");
    a.verifyEmailOTP = withAttempt("verifyEmailOTP");
    a.verifyPasswordResetOTP = withAttempt("verifyPasswordResetOTP");
    a.signIn = withAttempt("signIn");
    a.signUp = [this](const QString& email, const QString& password, KelvoOnboardingAccount::Attempt attempt,
                      KelvoOnboardingAccount::Authority) {
      AccountFuture<KelvoSignUpResult> f;
      calls.push_back({QStringLiteral("signUp"), email, password, attempt, f});
      return f;
    };
    a.updatePassword = [this](const QString& password) {
      AccountFuture<Done> f;
      calls.push_back({QStringLiteral("updatePassword"), {}, password, {}, f});
      return f;
    };
    // Reads the flag when asked, so a test may change it after record().
    a.isAnonymousSignInDisabled = [this] { return anonymousDisabled; };
    return a;
  }
};

