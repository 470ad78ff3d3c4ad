#pragma once
// The account service: one process-wide object on the main thread that holds
// the signed-in session of the account backend, restores it at launch, hands
// out a refreshed session (one refresh for every caller), drops a session the
// backend no longer accepts (only once no focus session runs), signs people in
// and up, and makes sure a first run gets an anonymous account, retried with
// back-off. Nothing it handles (tokens, passwords, codes) is ever logged.
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <memory>

#include "account/AccountFuture.h"
#include "account/KelvoAccountStorage.h"
#include "account/KelvoBackendRequest.h"
#include "platform/Clock.h"

class QNetworkAccessManager;
class NotificationCenter;
class UserDefaults;

struct KelvoSignInPrompt {
  std::optional<QString> prefilledEmail;
  friend bool operator==(const KelvoSignInPrompt&, const KelvoSignInPrompt&) = default;
};
Q_DECLARE_METATYPE(KelvoSignInPrompt)

// `unavailable`: this build has no account service to reach (no key), so no request is made.
enum class KelvoAccountSetupStatus { none, connecting, needsInternet, unavailable };

struct KelvoLaunchSessionOutcome {
  enum class Kind { promptSignIn, unchanged, startedAccountlessSignIn };
  Kind kind = Kind::unchanged;
  std::optional<QString> prefilledEmail;  // promptSignIn
  friend bool operator==(const KelvoLaunchSessionOutcome&, const KelvoLaunchSessionOutcome&) = default;
};

namespace KelvoSessionLoss {
struct Action {
  enum class Kind { promptSignIn, silent };
  Kind kind = Kind::silent;
  std::optional<QString> prefilledEmail;
  friend bool operator==(const Action&, const Action&) = default;
};
Action action(const std::optional<KelvoAccountFacts>& facts, const std::optional<KelvoSupabaseSession>& lostSession);
}  // namespace KelvoSessionLoss

// Owned by the sign-in screen: the service stores the session of an attempt
// only while the attempt's generation is still the authority's.
class KelvoAuthAttemptAuthority {
 public:
  struct Attempt {
    QUuid generation;
    friend bool operator==(const Attempt&, const Attempt&) = default;
  };
  QUuid generation = QUuid::createUuid();
  // Starts a new attempt, giving up on every earlier one.
  Attempt begin() {
    generation = QUuid::createUuid();
    return {generation};
  }
};

enum class KelvoSignUpResult { signedIn, confirmationCodeSent, alreadyRegistered };

namespace KelvoSignUpResponseClassifier {
AccountResult<KelvoSignUpResult> classify(const std::optional<KelvoSupabaseUser>& user);
}

enum class KelvoAccountlessRetryTrigger { automatic };

namespace KelvoAccountlessFirstRun {
enum class Failure { retryable, disabled, saveFailed, unavailable };
Failure classify(const AccountError& error);
}  // namespace KelvoAccountlessFirstRun

// The Boolean that remembers a first-run anonymous account still owed.
class KelvoAccountlessFirstRunMarker {
 public:
  explicit KelvoAccountlessFirstRunMarker(UserDefaults& defaults) : defaults_(defaults) {}
  static inline const QString key = QStringLiteral("kelvo.accountless.first-run-pending.v1");
  bool isSet() const;
  void set();
  void remove();

 private:
  UserDefaults& defaults_;
};

struct KelvoSupportMessageWireRequest {
  QString topic;  // "question", "idea" or "bug"
  QString message;
  std::optional<QString> diagnostics;
  QString replyTo;
  QByteArray encoded() const;
};

class KelvoSupabaseService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY sessionChanged)
  Q_PROPERTY(QString email READ emailText NOTIFY sessionChanged)
  Q_PROPERTY(bool hasStoredSignInReadFailure READ hasStoredSignInReadFailure NOTIFY storedSignInReadFailureChanged)
  Q_PROPERTY(int accountSetupStatus READ accountSetupStatusValue NOTIFY accountSetupStatusChanged)
  Q_PROPERTY(bool isAnonymousSignInDisabled READ isAnonymousSignInDisabled NOTIFY isAnonymousSignInDisabledChanged)
  Q_PROPERTY(bool isKeychainMissing READ isKeychainMissing NOTIFY isKeychainMissingChanged)

 public:
  struct Dependencies {
    std::shared_ptr<KelvoSupabaseSessionPersisting> sessionStore;
    std::shared_ptr<KelvoAccountFactsStoring> accountFactsStore;
    KelvoBackendRequester::ConfigProvider configProvider;
    UserDefaults& defaults;
    Clock& clock;
    std::function<bool()> isFocusSessionRunning;
    std::function<void(const KelvoSignInPrompt&)> presentSignIn;
    std::function<std::optional<double>(int)> accountlessRetryDelay = &KelvoSupabaseService::defaultRetryDelay;
  };

  explicit KelvoSupabaseService(Dependencies dependencies, QObject* parent = nullptr);
  ~KelvoSupabaseService() override;

  static KelvoSupabaseService& shared();
  // min(15 × 2^max(n − 1, 0), 600) seconds after n consecutive failures.
  static std::optional<double> defaultRetryDelay(int failedAttempts);
  // Posts kelvoAuthenticationRequested with the prompt as its object.
  static std::function<void(const KelvoSignInPrompt&)> postingPresentSignIn(NotificationCenter& center);

  // Published state.
  const std::optional<KelvoSupabaseSession>& session() const { return session_; }
  const std::optional<KelvoStoredSessionReadFailure>& storedSignInReadFailure() const {
    return storedSignInReadFailure_;
  }
  KelvoAccountSetupStatus accountSetupStatus() const { return accountSetupStatus_; }
  bool isAnonymousSignInDisabled() const { return isAnonymousSignInDisabled_; }
  // No keyring answers here: the sign-in lives in memory for this run only.
  bool isKeychainMissing() const { return keychainMissing_; }
  bool isAuthenticated() const { return session_ && !session_->accessToken.isEmpty(); }
  std::optional<QString> currentUserID() const;

  // Launch.
  // Reads the stored session without waiting for the keyring; `done` gets, on
  // the main thread, whether a session with a user was restored.
  void restoreSession(std::function<void(bool restored)> done);
  KelvoLaunchSessionOutcome resolveMissingSessionAtLaunch(bool hasCompletedOnboarding);
  void applyPendingSessionLossIfIdle();
  // A keyring may have started: a session kept only in memory is stored now.
  void keychainMayHaveReturned();

  // The current session, refreshed first when it expires within 300 seconds.
  AccountFuture<KelvoSupabaseSession> validSession();

  // Sign-in and sign-up.
  AccountFuture<Done> requestEmailOTP(const QString& email);
  AccountFuture<Done> resendSignUpConfirmation(const QString& email);
  AccountFuture<Done> requestPasswordResetOTP(const QString& email);
  using Attempt = std::optional<KelvoAuthAttemptAuthority::Attempt>;
  using Authority = std::shared_ptr<KelvoAuthAttemptAuthority>;
  AccountFuture<Done> verifyEmailOTP(const QString& email, const QString& code, Attempt attempt = {},
                                     Authority authority = {});
  AccountFuture<Done> signIn(const QString& email, const QString& password, Attempt attempt = {},
                             Authority authority = {});
  AccountFuture<Done> verifyPasswordResetOTP(const QString& email, const QString& code, Attempt attempt = {},
                                             Authority authority = {});
  AccountFuture<Done> updatePassword(const QString& password);
  AccountFuture<KelvoSignUpResult> signUp(const QString& email, const QString& password, Attempt attempt = {},
                                          Authority authority = {});

  // Support messages (sent with the bearer token of a valid session).
  AccountFuture<SupportMessageWireResponse> sendSupportMessage(const KelvoSupportMessageWireRequest& request);

  // First-run anonymous account.
  bool startAccountlessSignInIfNeeded(bool hasCompletedOnboarding);
  bool retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger trigger);
  AccountFuture<Done> signInAnonymously();

  KelvoBackendRequester& requester() { return requester_; }

  // State that only tests look at.
  int accountlessFailedAttempts() const { return accountlessFailedAttempts_; }
  bool accountlessSaveFailed() const { return accountlessSaveFailed_; }
  bool isAccountlessAttemptRunning() const { return accountlessRunTask_.has_value(); }
  bool isAccountlessRetryArmed() const { return accountlessRetryTimer_ && accountlessRetryTimer_->isActive(); }
  bool hasPendingLostSession() const { return pendingLostSession_.has_value(); }
  bool isRefreshInFlight() const { return refreshTask_.has_value(); }
  bool hasUnsavedSession() const { return unsavedSession_; }

  // Runs this thread's events (not the user's input) until no session write is
  // left or `timeoutMs` passed; true when none is left. Quitting calls it.
  bool waitForPendingSaves(int timeoutMs);

 signals:
  void sessionChanged();
  void storedSignInReadFailureChanged();
  void accountSetupStatusChanged();
  void isAnonymousSignInDisabledChanged();
  void isKeychainMissingChanged();

 private:
  QString emailText() const;
  bool hasStoredSignInReadFailure() const { return storedSignInReadFailure_.has_value(); }
  int accountSetupStatusValue() const { return int(accountSetupStatus_); }

  void publishSession(std::optional<KelvoSupabaseSession> session);
  void publishReadFailure(std::optional<KelvoStoredSessionReadFailure> failure);
  void publishSetupStatus(KelvoAccountSetupStatus status);
  void publishAnonymousSignInDisabled(bool disabled);
  void publishKeychainMissing(bool missing);

  std::optional<KelvoSupabaseSession> sessionFrom(const AuthResponse& reply) const;
  // Stores the session, then publishes it; `done` gets the store's error, if any.
  using WriteDone = std::function<void(std::optional<AccountError>)>;
  void persist(const KelvoSupabaseSession& session, WriteDone done);
  void keepUnsavedSession(const KelvoSupabaseSession& session);
  void retryUnsavedSessionSave();
  AccountFuture<KelvoSupabaseSession> startRefresh(const QString& refreshToken,
                                                   const AccountFuture<KelvoSupabaseSession>& cancellation);
  void clearRefreshTask(const QUuid& generation);
  void handleLostSession(const KelvoSupabaseSession& lost);
  void recordAccountFacts(const KelvoSupabaseSession& session);
  std::optional<KelvoAccountFacts> loadFacts();
  bool restoreFrom(const KelvoStoredSessionLoadResult& loaded);

  AccountFuture<Done> sendForTokens(const KelvoBackendCall& call, Attempt attempt, Authority authority);
  void storeTokenReply(const AuthResponse& reply, const AccountFuture<Done>& operation, const Attempt& attempt,
                       const Authority& authority, WriteDone done);
  static std::optional<AccountError> attemptCheck(bool operationCancelled, const Attempt& attempt,
                                                  const Authority& authority);

  void runAccountlessSignIn();
  void finishAccountlessSignIn(std::optional<KelvoAccountlessFirstRun::Failure> failure);
  void scheduleAccountlessRetry();

  std::optional<KelvoSupabaseSession> session_;
  std::optional<KelvoStoredSessionReadFailure> storedSignInReadFailure_;
  std::shared_ptr<KelvoSupabaseSessionPersisting> sessionStore_;
  std::unique_ptr<QNetworkAccessManager> network_;
  KelvoBackendRequester requester_;
  std::optional<AccountFuture<KelvoSupabaseSession>> refreshTask_;
  std::optional<QUuid> refreshTaskGeneration_;
  std::optional<AccountFuture<Done>> anonymousSignInTask_;
  std::optional<QUuid> accountlessRunTask_;
  Timer accountlessRetryTimer_;
  int accountlessFailedAttempts_ = 0;
  KelvoAccountlessFirstRunMarker firstRunMarker_;
  UserDefaults& defaults_;
  std::function<std::optional<double>(int)> accountlessRetryDelay_;
  bool isAnonymousSignInDisabled_ = false;
  bool accountlessSaveFailed_ = false;
  std::shared_ptr<KelvoAccountFactsStoring> accountFactsStore_;
  std::function<bool()> isFocusSessionRunning_;
  std::function<void(const KelvoSignInPrompt&)> presentSignIn_;
  std::optional<KelvoSupabaseSession> pendingLostSession_;
  Clock& clock_;
  KelvoAccountSetupStatus accountSetupStatus_ = KelvoAccountSetupStatus::none;

  // A refreshed session the Keychain did not take: kept in memory (its refresh
  // token replaced the one the backend consumed) and saved again later.
  bool unsavedSession_ = false;
  Timer unsavedSessionRetryTimer_;
  bool unsavedSaveInFlight_ = false;
  bool keychainMissing_ = false;
  // Session saves asked for and not yet answered, and the last of them: saves
  // run in order, so it is the session the keyring will hold.
  int savesInFlight_ = 0;
  // The account facts read by the launch restore, for the launch decision.
  std::optional<std::optional<KelvoAccountFacts>> launchFacts_;
  std::optional<KelvoSupabaseSession> sessionBeingSaved_;
  const std::optional<KelvoSupabaseSession>& newestSession() const {
    return sessionBeingSaved_ ? sessionBeingSaved_ : session_;
  }
};
