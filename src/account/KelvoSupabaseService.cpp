#include "account/KelvoSupabaseService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace {

QString normalizedEmail(const QString& email) { return email.trimmed().toLower(); }

const QString signInFirst = QStringLiteral("Sign in before continuing.");

// Backend numbers are bounded before any date arithmetic: at most ten years
// ahead, and no instant before 1970 or after the year 9999.
constexpr qint64 maxExpiresIn = 10LL * 366 * 24 * 3600;
constexpr qint64 maxExpiresAt = 253402300799LL;

// How long a refreshed session that the Keychain refused waits before the next save.
constexpr double unsavedSessionRetrySeconds = 60;

// How long quitting waits for a session still being written (a keyring call is bounded at 3 s).
constexpr int quitSaveWaitMs = 5000;

}  // namespace

// ---------------------------------------------------------------- helpers

bool KelvoAccountlessFirstRunMarker::isSet() const { return defaults_.boolValue(key); }
void KelvoAccountlessFirstRunMarker::set() { defaults_.set(key, true); }
void KelvoAccountlessFirstRunMarker::remove() { defaults_.remove(key); }

QByteArray KelvoSupportMessageWireRequest::encoded() const {
  QJsonObject o{
      {QStringLiteral("topic"), topic}, {QStringLiteral("message"), message}, {QStringLiteral("reply_to"), replyTo}};
  if (diagnostics) o.insert(QStringLiteral("diagnostics"), *diagnostics);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

KelvoSessionLoss::Action KelvoSessionLoss::action(const std::optional<KelvoAccountFacts>& facts,
                                                  const std::optional<KelvoSupabaseSession>& lostSession) {
  std::optional<QString> email;
  if (lostSession) {
    if (auto e = lostSession->email(); e && !normalizedEmail(*e).isEmpty()) email = normalizedEmail(*e);
  }
  if (!email && facts) email = facts->lastKnownEmail;
  if ((lostSession && lostSession->user) || facts) return {Action::Kind::promptSignIn, email};
  return {Action::Kind::silent, std::nullopt};
}

AccountResult<KelvoSignUpResult> KelvoSignUpResponseClassifier::classify(const std::optional<KelvoSupabaseUser>& user) {
  if (!user) return AccountError(KelvoSupabaseError::Case::invalidResponse);
  if (!user->identities) return KelvoSignUpResult::confirmationCodeSent;
  if (user->identities->isEmpty()) return KelvoSignUpResult::alreadyRegistered;
  return KelvoSignUpResult::confirmationCodeSent;
}

KelvoAccountlessFirstRun::Failure KelvoAccountlessFirstRun::classify(const AccountError& error) {
  if (error.is(KelvoSupabaseError::Case::missingConfiguration)) return Failure::unavailable;
  if (error.is(KelvoSupabaseError::Case::sessionStorageUnrecoverable) ||
      error.is(KelvoSupabaseError::Case::sessionStorage))
    return Failure::saveFailed;
  if (error.is(KelvoSupabaseError::Case::remote)) {
    const auto& remote = *error.service();
    if (remote.code && *remote.code == QStringLiteral("anonymous_provider_disabled")) return Failure::disabled;
    if (remote.message && remote.message->toLower().contains(QStringLiteral("anonymous sign-ins are disabled")))
      return Failure::disabled;
  }
  return Failure::retryable;
}

std::optional<double> KelvoSupabaseService::defaultRetryDelay(int failedAttempts) {
  const int exponent = std::max(failedAttempts - 1, 0);
  if (exponent >= 6) return 600.0;
  return std::min(15.0 * std::pow(2.0, exponent), 600.0);
}

std::function<void(const KelvoSignInPrompt&)> KelvoSupabaseService::postingPresentSignIn(NotificationCenter& center) {
  return [&center](const KelvoSignInPrompt& prompt) {
    center.post(Notifications::kelvoAuthenticationRequested, QVariant::fromValue(prompt));
  };
}

// ---------------------------------------------------------------- service

KelvoSupabaseService::KelvoSupabaseService(Dependencies d, QObject* parent)
    : QObject(parent),
      sessionStore_(std::move(d.sessionStore)),
      network_(std::make_unique<QNetworkAccessManager>()),
      requester_(std::move(d.configProvider), *network_),
      firstRunMarker_(d.defaults),
      defaults_(d.defaults),
      accountlessRetryDelay_(std::move(d.accountlessRetryDelay)),
      accountFactsStore_(std::move(d.accountFactsStore)),
      isFocusSessionRunning_(std::move(d.isFocusSessionRunning)),
      presentSignIn_(std::move(d.presentSignIn)),
      clock_(d.clock) {
  // A just-refreshed session still on its way to the keyring is not lost by
  // quitting; what its save changes in the settings goes to disk with it.
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      if (!sessionStore_->isWriting()) return;
      waitForPendingSaves(quitSaveWaitMs);
      defaults_.synchronize();
    });
}

KelvoSupabaseService::~KelvoSupabaseService() {
  // Replies still in flight must not call back into a service being torn down.
  for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
    reply->disconnect();
    reply->abort();
  }
  network_.reset();
}

bool KelvoSupabaseService::waitForPendingSaves(int timeoutMs) {
  if (!sessionStore_->isWriting()) return true;
  // The keyring answers through this thread's events, so they must run; the
  // user's input must not.
  QEventLoop loop;
  QPointer<QEventLoop> waiting(&loop);
  sessionStore_->whenWritesDone([waiting] {
    if (waiting) waiting->quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  if (sessionStore_->isWriting()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return !sessionStore_->isWriting();
}

std::optional<QString> KelvoSupabaseService::currentUserID() const {
  if (!session_ || !session_->user) return std::nullopt;
  return session_->user->id;
}

QString KelvoSupabaseService::emailText() const { return session_ ? session_->email().value_or(QString()) : QString(); }

void KelvoSupabaseService::publishSession(std::optional<KelvoSupabaseSession> session) {
  session_ = std::move(session);
  emit sessionChanged();
}

void KelvoSupabaseService::publishReadFailure(std::optional<KelvoStoredSessionReadFailure> failure) {
  if (storedSignInReadFailure_ == failure) return;
  storedSignInReadFailure_ = failure;
  emit storedSignInReadFailureChanged();
}

void KelvoSupabaseService::publishSetupStatus(KelvoAccountSetupStatus status) {
  if (accountSetupStatus_ == status) return;
  accountSetupStatus_ = status;
  emit accountSetupStatusChanged();
}

void KelvoSupabaseService::publishAnonymousSignInDisabled(bool disabled) {
  if (isAnonymousSignInDisabled_ == disabled) return;
  isAnonymousSignInDisabled_ = disabled;
  emit isAnonymousSignInDisabledChanged();
}

void KelvoSupabaseService::publishKeychainMissing(bool missing) {
  if (keychainMissing_ == missing) return;
  keychainMissing_ = missing;
  emit isKeychainMissingChanged();
}

// ---------------------------------------------------------------- launch

void KelvoSupabaseService::restoreSession(std::function<void(bool)> done) {
  QPointer<KelvoSupabaseService> self(this);
  // Without a restored session the launch decision reads the facts next: fetched now, without waiting either.
  const auto finish = [self, done](bool restored) {
    if (!self) return;
    if (restored) return done(true);
    self->accountFactsStore_->loadAsync([self, done](std::variant<std::optional<KelvoAccountFacts>, AccountError> loaded) {
      if (!self) return;
      auto* facts = std::get_if<std::optional<KelvoAccountFacts>>(&loaded);
      self->launchFacts_ = facts ? *facts : std::nullopt;
      done(false);
    });
  };
  if (sessionStore_->hasSignedOutMarker()) {
    publishSession(std::nullopt);
    return finish(false);
  }
  sessionStore_->loadAsync([self, finish](const KelvoStoredSessionLoadResult& loaded) {
    if (self) finish(self->restoreFrom(loaded));
  });
}

bool KelvoSupabaseService::restoreFrom(const KelvoStoredSessionLoadResult& loaded) {
  switch (loaded.kind) {
    case KelvoStoredSessionLoadResult::Kind::unreadable:
      publishSession(std::nullopt);
      // No keyring to ask is not a damaged sign-in: nothing to repair, nothing to report.
      if (loaded.failure.status == KeychainStatus::notAvailable) {
        publishKeychainMissing(true);
        return false;
      }
      publishReadFailure(loaded.failure);
      return false;
    case KelvoStoredSessionLoadResult::Kind::missing:
      publishSession(std::nullopt);
      return false;
    case KelvoStoredSessionLoadResult::Kind::session:
      break;
  }
  const KelvoSupabaseSession s = *loaded.session;
  // A session another backend issued (a build pointed elsewhere) is never sent
  // here: its tokens would go to a server that did not issue them.
  if (s.issuer && s.issuer != requester_.issuer()) {
    publishSession(std::nullopt);
    return false;
  }
  publishSession(s);
  if (!s.user) return false;
  publishReadFailure(std::nullopt);
  recordAccountFacts(s);
  return true;
}

KelvoLaunchSessionOutcome KelvoSupabaseService::resolveMissingSessionAtLaunch(bool hasCompletedOnboarding) {
  using Kind = KelvoLaunchSessionOutcome::Kind;
  if (isAuthenticated()) return {Kind::unchanged, std::nullopt};
  if (storedSignInReadFailure_) return {Kind::unchanged, std::nullopt};
  if (startAccountlessSignInIfNeeded(hasCompletedOnboarding)) return {Kind::startedAccountlessSignIn, std::nullopt};
  const auto action = KelvoSessionLoss::action(launchFacts_ ? *launchFacts_ : loadFacts(), std::nullopt);
  firstRunMarker_.set();
  runAccountlessSignIn();
  if (action.kind == KelvoSessionLoss::Action::Kind::silent) return {Kind::startedAccountlessSignIn, std::nullopt};
  return {Kind::promptSignIn, action.prefilledEmail};
}

std::optional<KelvoAccountFacts> KelvoSupabaseService::loadFacts() {
  auto loaded = accountFactsStore_->load();
  if (auto* facts = std::get_if<std::optional<KelvoAccountFacts>>(&loaded)) return *facts;
  return std::nullopt;
}

void KelvoSupabaseService::recordAccountFacts(const KelvoSupabaseSession& session) {
  if (!session.user) return;
  const QString accountID = session.user->id;
  std::optional<QString> email;
  if (auto e = session.email(); e && !normalizedEmail(*e).isEmpty()) email = normalizedEmail(*e);
  const QDateTime now = clock_.now();
  std::shared_ptr<KelvoAccountFactsStoring> store = accountFactsStore_;
  store->loadAsync([store, accountID, email, now](std::variant<std::optional<KelvoAccountFacts>, AccountError> loaded) {
    std::optional<KelvoAccountFacts> stored;
    if (auto* facts = std::get_if<std::optional<KelvoAccountFacts>>(&loaded)) stored = *facts;
    KelvoAccountFacts next{accountID, email.has_value(), email, now};
    if (!next.lastKnownEmail && stored) next.lastKnownEmail = stored->lastKnownEmail;
    if (stored && stored->accountID == next.accountID && stored->hasEmail == next.hasEmail &&
        stored->lastKnownEmail == next.lastKnownEmail)
      return;
    store->saveAsync(next, [](const std::optional<AccountError>&) {});  // a failure only costs the prompt's pre-filled address
  });
}

// ---------------------------------------------------------------- sessions

std::optional<KelvoSupabaseSession> KelvoSupabaseService::sessionFrom(const AuthResponse& reply) const {
  if (!reply.accessToken) return std::nullopt;
  KelvoSupabaseSession s{*reply.accessToken, reply.refreshToken, std::nullopt, reply.user, requester_.issuer()};
  if (reply.expiresAt) {
    s.expiresAt = QDateTime::fromSecsSinceEpoch(std::clamp<qint64>(*reply.expiresAt, 0, maxExpiresAt), Qt::UTC);
  } else if (reply.expiresIn) {
    s.expiresAt = clock_.now().toUTC().addSecs(std::clamp<qint64>(*reply.expiresIn, 0, maxExpiresIn));
  }
  return s;
}

void KelvoSupabaseService::persist(const KelvoSupabaseSession& session, WriteDone done) {
  ++savesInFlight_;
  sessionBeingSaved_ = session;
  QPointer<KelvoSupabaseService> self(this);
  sessionStore_->saveAsync(session, [self, session, done](std::optional<AccountError> error) {
    if (!self) return done(AccountError::cancelled());
    if (--self->savesInFlight_ == 0) self->sessionBeingSaved_.reset();
    bool saved = true;
    if (error) {
      if (!KelvoSupabaseSessionStore::isKeychainMissing(*error)) {
        // A loss that waited for this save applies to the session still published.
        self->applyPendingSessionLossIfIdle();
        return done(error);
      }
      // Without a keyring the session lives in memory for this run, never in a
      // file; a keyring that starts later takes it (keychainMayHaveReturned).
      saved = false;
    }
    self->unsavedSession_ = !saved;
    self->unsavedSessionRetryTimer_.reset();
    self->publishKeychainMissing(!saved);
    self->publishSession(session);
    self->publishReadFailure(std::nullopt);
    self->pendingLostSession_.reset();
    self->recordAccountFacts(session);
    self->firstRunMarker_.remove();
    self->accountlessRetryTimer_.reset();
    done(std::nullopt);
  });
}

void KelvoSupabaseService::keepUnsavedSession(const KelvoSupabaseSession& session) {
  unsavedSession_ = true;
  publishSession(session);
  pendingLostSession_.reset();
  unsavedSessionRetryTimer_ = clock_.after(unsavedSessionRetrySeconds, [this] { retryUnsavedSessionSave(); });
}

void KelvoSupabaseService::retryUnsavedSessionSave() {
  // A session being saved is newer than the published one: its save decides.
  if (!unsavedSession_ || !session_ || unsavedSaveInFlight_ || savesInFlight_ > 0) return;
  unsavedSaveInFlight_ = true;
  const KelvoSupabaseSession unsaved = *session_;
  QPointer<KelvoSupabaseService> self(this);
  sessionStore_->saveAsync(unsaved, [self, unsaved](std::optional<AccountError> error) {
    if (!self) return;
    self->unsavedSaveInFlight_ = false;
    // A newer session replaced this one meanwhile: its own save decides.
    if (!self->unsavedSession_ || !self->session_ || *self->session_ != unsaved) return;
    if (error) {
      if (KelvoSupabaseSessionStore::isKeychainMissing(*error)) {
        self->publishKeychainMissing(true);  // waits for a keyring, not for the clock
        self->unsavedSessionRetryTimer_.reset();
        return;
      }
      self->unsavedSessionRetryTimer_ =
          self->clock_.after(unsavedSessionRetrySeconds, [raw = self.data()] { raw->retryUnsavedSessionSave(); });
      return;
    }
    self->unsavedSession_ = false;
    self->unsavedSessionRetryTimer_.reset();
    self->publishKeychainMissing(false);
  });
}

void KelvoSupabaseService::keychainMayHaveReturned() {
  if (!keychainMissing_) return;
  if (unsavedSession_ && session_) return retryUnsavedSessionSave();
  // Nothing to store: the next save finds out for itself.
  publishKeychainMissing(false);
}

AccountFuture<KelvoSupabaseSession> KelvoSupabaseService::validSession() {
  using Result = AccountFuture<KelvoSupabaseSession>;
  retryUnsavedSessionSave();
  if (!session_) return Result::finished(AccountError(KelvoSupabaseError::auth(signInFirst)));
  const KelvoSupabaseSession current = *session_;
  if (pendingLostSession_ && *pendingLostSession_ == current) {
    applyPendingSessionLossIfIdle();
    return Result::finished(AccountError(KelvoSupabaseError::Case::sessionLost));
  }
  if (!current.expiresAt) return Result::finished(current);
  const bool expiresSoon = clock_.now().msecsTo(*current.expiresAt) < 300 * 1000;
  if (!expiresSoon || !current.refreshToken || current.refreshToken->isEmpty()) return Result::finished(current);

  if (refreshTask_) return *refreshTask_;  // joining callers share the outcome
  // The first caller's outcome, which joiners wait on: they see a lost session
  // already handled. Cancelling it stops the refresh before anything is stored.
  Result out;
  const QUuid generation = QUuid::createUuid();
  refreshTask_ = out;
  refreshTaskGeneration_ = generation;
  QPointer<KelvoSupabaseService> self(this);
  startRefresh(*current.refreshToken, out)
      .then([self, generation, current, out](const AccountResult<KelvoSupabaseSession>& r) {
        if (self) {
          self->clearRefreshTask(generation);
          if (!r.ok() && r.error().is(KelvoSupabaseError::Case::sessionLost)) self->handleLostSession(current);
        }
        out.finish(r);
      });
  return out;
}

AccountFuture<KelvoSupabaseSession> KelvoSupabaseService::startRefresh(
    const QString& refreshToken, const AccountFuture<KelvoSupabaseSession>& cancellation) {
  AccountFuture<KelvoSupabaseSession> task;
  KelvoBackendCall call;
  call.path = QStringLiteral("/auth/v1/token");
  call.queryItems = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
  call.body = QMap<QString, QString>{{QStringLiteral("refresh_token"), refreshToken}};
  call.isTokenRefresh = true;
  QPointer<KelvoSupabaseService> self(this);
  requester_.send<AuthResponse>(call).then(
      [self, task, refreshToken, cancellation](const AccountResult<AuthResponse>& r) {
        if (!self) return task.finish(AccountError::cancelled());
        if (!r.ok()) return task.finish(r.error());
        if (cancellation.isCancelled()) return task.finish(AccountError::cancelled());
        // A session still being saved counts as published: it will be.
        const auto& published = self->newestSession();
        if (!published || !published->refreshToken || *published->refreshToken != refreshToken)
          return task.finish(AccountError::cancelled());  // the session changed meanwhile
        const auto fresh = self->sessionFrom(r.value());
        if (!fresh) return task.finish(KelvoSupabaseError::Case::invalidResponse);
        self->persist(*fresh, [self, task, fresh = *fresh](const std::optional<AccountError>& error) {
          if (!error) return task.finish(fresh);
          // The backend has consumed the old refresh token: sending it again would
          // sign the user out, so the new session stays in memory.
          if (self) self->keepUnsavedSession(fresh);
          task.finish(*error);
        });
      });
  return task;
}

void KelvoSupabaseService::clearRefreshTask(const QUuid& generation) {
  if (refreshTaskGeneration_ != generation) return;
  refreshTask_.reset();
  refreshTaskGeneration_.reset();
}

void KelvoSupabaseService::handleLostSession(const KelvoSupabaseSession& lost) {
  if (!session_ || *session_ != lost) return;
  // A session being saved replaces the lost one once stored; a failed save applies the loss then.
  if ((isFocusSessionRunning_ && isFocusSessionRunning_()) || savesInFlight_ > 0) {
    pendingLostSession_ = lost;
    return;
  }
  pendingLostSession_.reset();
  if (refreshTask_) refreshTask_->cancel();
  refreshTask_.reset();
  refreshTaskGeneration_.reset();
  sessionStore_->clearAsync([](const std::optional<AccountError>&) {});  // nothing better to do when it fails
  unsavedSession_ = false;
  unsavedSessionRetryTimer_.reset();
  publishSession(std::nullopt);
  publishSetupStatus(KelvoAccountSetupStatus::none);
  firstRunMarker_.set();
  runAccountlessSignIn();
  if (!presentSignIn_) return;
  QPointer<KelvoSupabaseService> self(this);
  accountFactsStore_->loadAsync([self, lost](std::variant<std::optional<KelvoAccountFacts>, AccountError> loaded) {
    if (!self) return;
    std::optional<KelvoAccountFacts> facts;
    if (auto* f = std::get_if<std::optional<KelvoAccountFacts>>(&loaded)) facts = *f;
    const auto action = KelvoSessionLoss::action(facts, lost);
    if (action.kind == KelvoSessionLoss::Action::Kind::promptSignIn)
      self->presentSignIn_(KelvoSignInPrompt{action.prefilledEmail});
  });
}

void KelvoSupabaseService::applyPendingSessionLossIfIdle() {
  if (!pendingLostSession_) return;
  if ((isFocusSessionRunning_ && isFocusSessionRunning_()) || savesInFlight_ > 0) return;
  const KelvoSupabaseSession pending = *pendingLostSession_;
  pendingLostSession_.reset();
  if (session_ && *session_ == pending) handleLostSession(pending);
}

// ---------------------------------------------------------------- sign-in and sign-up

std::optional<AccountError> KelvoSupabaseService::attemptCheck(bool operationCancelled, const Attempt& attempt,
                                                               const Authority& authority) {
  if (!attempt || !authority) return std::nullopt;
  if (operationCancelled || authority->generation != attempt->generation) return AccountError::cancelled();
  return std::nullopt;
}

void KelvoSupabaseService::storeTokenReply(const AuthResponse& reply, const AccountFuture<Done>& operation,
                                           const Attempt& attempt, const Authority& authority, WriteDone done) {
  const auto s = sessionFrom(reply);
  if (!s) return done(AccountError(KelvoSupabaseError::Case::invalidResponse));
  if (auto cancelled = attemptCheck(operation.isCancelled(), attempt, authority)) return done(cancelled);
  persist(*s, std::move(done));
}

AccountFuture<Done> KelvoSupabaseService::sendForTokens(const KelvoBackendCall& call, Attempt attempt,
                                                        Authority authority) {
  AccountFuture<Done> out;
  QPointer<KelvoSupabaseService> self(this);
  requester_.send<AuthResponse>(call).then([self, out, attempt, authority](const AccountResult<AuthResponse>& r) {
    if (!self) return out.finish(AccountError::cancelled());
    if (!r.ok()) return out.finish(r.error());
    self->storeTokenReply(r.value(), out, attempt, authority, [out](const std::optional<AccountError>& error) {
      if (error) return out.finish(*error);
      out.finish(Done{});
    });
  });
  return out;
}

namespace {
KelvoBackendCall post(const char* path, QMap<QString, QString> body) {
  KelvoBackendCall call;
  call.path = QString::fromLatin1(path);
  call.body = std::move(body);
  return call;
}

AccountFuture<Done> discardReply(AccountFuture<EmptyResponse> sent) {
  AccountFuture<Done> out;
  sent.then([out](const AccountResult<EmptyResponse>& r) {
    if (!r.ok()) return out.finish(r.error());
    out.finish(Done{});
  });
  return out;
}
}  // namespace

AccountFuture<Done> KelvoSupabaseService::requestEmailOTP(const QString& email) {
  KelvoBackendCall call;
  call.path = QStringLiteral("/auth/v1/otp");
  call.bodyData = EmailOTPRequest{normalizedEmail(email), true}.encoded();
  return discardReply(requester_.send<EmptyResponse>(call));
}

AccountFuture<Done> KelvoSupabaseService::resendSignUpConfirmation(const QString& email) {
  return discardReply(
      requester_.send<EmptyResponse>(post("/auth/v1/resend", {{QStringLiteral("email"), normalizedEmail(email)},
                                                              {QStringLiteral("type"), QStringLiteral("signup")}})));
}

AccountFuture<Done> KelvoSupabaseService::requestPasswordResetOTP(const QString& email) {
  return discardReply(
      requester_.send<EmptyResponse>(post("/auth/v1/recover", {{QStringLiteral("email"), normalizedEmail(email)}})));
}

AccountFuture<Done> KelvoSupabaseService::verifyEmailOTP(const QString& email, const QString& code, Attempt attempt,
                                                         Authority authority) {
  return sendForTokens(post("/auth/v1/verify", {{QStringLiteral("email"), normalizedEmail(email)},
                                                {QStringLiteral("token"), code},
                                                {QStringLiteral("type"), QStringLiteral("email")}}),
                       attempt, std::move(authority));
}

AccountFuture<Done> KelvoSupabaseService::signIn(const QString& email, const QString& password, Attempt attempt,
                                                 Authority authority) {
  auto call = post("/auth/v1/token",
                   {{QStringLiteral("email"), normalizedEmail(email)}, {QStringLiteral("password"), password}});
  call.queryItems = {{QStringLiteral("grant_type"), QStringLiteral("password")}};
  return sendForTokens(call, attempt, std::move(authority));
}

AccountFuture<Done> KelvoSupabaseService::verifyPasswordResetOTP(const QString& email, const QString& code,
                                                                 Attempt attempt, Authority authority) {
  return sendForTokens(post("/auth/v1/verify", {{QStringLiteral("email"), normalizedEmail(email)},
                                                {QStringLiteral("token"), code},
                                                {QStringLiteral("type"), QStringLiteral("recovery")}}),
                       attempt, std::move(authority));
}

AccountFuture<Done> KelvoSupabaseService::updatePassword(const QString& password) {
  AccountFuture<Done> out;
  QPointer<KelvoSupabaseService> self(this);
  validSession().then([self, out, password](const AccountResult<KelvoSupabaseSession>& s) {
    if (!s.ok()) return out.finish(s.error());
    if (!self) return out.finish(AccountError::cancelled());
    auto call = post("/auth/v1/user", {{QStringLiteral("password"), password}});
    call.method = "PUT";
    call.bearerToken = s.value().accessToken;
    discardReply(self->requester_.send<EmptyResponse>(call)).then([out](const AccountResult<Done>& r) {
      out.finish(r);
    });
  });
  return out;
}

AccountFuture<KelvoSignUpResult> KelvoSupabaseService::signUp(const QString& email, const QString& password,
                                                              Attempt attempt, Authority authority) {
  AccountFuture<KelvoSignUpResult> out;
  QPointer<KelvoSupabaseService> self(this);
  const auto call = post("/auth/v1/signup",
                         {{QStringLiteral("email"), normalizedEmail(email)}, {QStringLiteral("password"), password}});
  requester_.send<SignUpResponse>(call).then([self, out, attempt, authority](const AccountResult<SignUpResponse>& r) {
    if (!self) return out.finish(AccountError::cancelled());
    if (!r.ok()) {
      if (r.error().is(KelvoSupabaseError::Case::accountAlreadyRegistered))
        return out.finish(KelvoSignUpResult::alreadyRegistered);
      return out.finish(r.error());
    }
    const auto s = self->sessionFrom(r.value().auth);
    if (auto cancelled = attemptCheck(out.isCancelled(), attempt, authority)) return out.finish(*cancelled);
    if (!s) return out.finish(KelvoSignUpResponseClassifier::classify(r.value().user));
    self->persist(*s, [out](const std::optional<AccountError>& error) {
      if (error) return out.finish(*error);
      out.finish(KelvoSignUpResult::signedIn);
    });
  });
  return out;
}

AccountFuture<SupportMessageWireResponse> KelvoSupabaseService::sendSupportMessage(
    const KelvoSupportMessageWireRequest& request) {
  AccountFuture<SupportMessageWireResponse> out;
  QPointer<KelvoSupabaseService> self(this);
  const QByteArray body = request.encoded();
  validSession().then([self, out, body](const AccountResult<KelvoSupabaseSession>& s) {
    if (!s.ok()) return out.finish(s.error());
    if (!self) return out.finish(AccountError::cancelled());
    KelvoBackendCall call;
    call.path = QStringLiteral("/functions/v1/send-support-message");
    call.bodyData = body;
    call.bearerToken = s.value().accessToken;
    self->requester_.send<SupportMessageWireResponse>(call).then(
        [out](const AccountResult<SupportMessageWireResponse>& r) { out.finish(r); });
  });
  return out;
}

// ---------------------------------------------------------------- first-run anonymous account

bool KelvoSupabaseService::startAccountlessSignInIfNeeded(bool hasCompletedOnboarding) {
  const bool due =
      !isAuthenticated() && !storedSignInReadFailure_ && (firstRunMarker_.isSet() || !hasCompletedOnboarding);
  if (!due) return false;
  firstRunMarker_.set();
  runAccountlessSignIn();
  return true;
}

bool KelvoSupabaseService::retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger) {
  if (isAuthenticated() || storedSignInReadFailure_ || !firstRunMarker_.isSet()) return false;
  if (accountSetupStatus_ == KelvoAccountSetupStatus::unavailable) return false;
  if (accountlessRunTask_) return true;
  if (isAnonymousSignInDisabled_ || accountlessSaveFailed_) return false;
  runAccountlessSignIn();
  return true;
}

void KelvoSupabaseService::runAccountlessSignIn() {
  if (accountlessRunTask_) return;
  accountlessRetryTimer_.reset();
  if (accountSetupStatus_ == KelvoAccountSetupStatus::none && !session_)
    publishSetupStatus(KelvoAccountSetupStatus::connecting);
  const QUuid run = QUuid::createUuid();
  accountlessRunTask_ = run;
  QPointer<KelvoSupabaseService> self(this);
  signInAnonymously().then([self, run](const AccountResult<Done>& r) {
    if (!self || self->accountlessRunTask_ != run) return;
    if (r.ok()) return self->finishAccountlessSignIn(std::nullopt);
    self->finishAccountlessSignIn(KelvoAccountlessFirstRun::classify(r.error()));
  });
}

AccountFuture<Done> KelvoSupabaseService::signInAnonymously() {
  if (anonymousSignInTask_) return *anonymousSignInTask_;
  if (session_) return AccountFuture<Done>::finished(Done{});
  AccountFuture<Done> task;
  anonymousSignInTask_ = task;
  KelvoBackendCall call;
  call.path = QStringLiteral("/auth/v1/signup");
  call.bodyData = QByteArray("{}");
  QPointer<KelvoSupabaseService> self(this);
  requester_.send<AuthResponse>(call).then([self, task](const AccountResult<AuthResponse>& r) {
    if (!self) return task.finish(AccountError::cancelled());
    if (self->anonymousSignInTask_ && *self->anonymousSignInTask_ == task) self->anonymousSignInTask_.reset();
    if (!r.ok()) return task.finish(r.error());
    if (self->newestSession()) return task.finish(Done{});  // signed in meanwhile: this account is dropped
    const auto s = self->sessionFrom(r.value());
    if (!s || !s->user) return task.finish(KelvoSupabaseError::Case::invalidResponse);
    self->persist(*s, [task](const std::optional<AccountError>& error) {
      if (error) return task.finish(*error);
      task.finish(Done{});
    });
  });
  return task;
}

void KelvoSupabaseService::finishAccountlessSignIn(std::optional<KelvoAccountlessFirstRun::Failure> failure) {
  using Failure = KelvoAccountlessFirstRun::Failure;
  accountlessRunTask_.reset();
  if (!failure) {
    accountlessFailedAttempts_ = 0;
    if (isAuthenticated()) {
      publishAnonymousSignInDisabled(false);
      accountlessSaveFailed_ = false;
    } else {
      publishSetupStatus(KelvoAccountSetupStatus::none);
    }
    return;
  }
  switch (*failure) {
    case Failure::retryable:
      publishAnonymousSignInDisabled(false);
      ++accountlessFailedAttempts_;
      if (!session_) publishSetupStatus(KelvoAccountSetupStatus::needsInternet);
      scheduleAccountlessRetry();
      break;
    case Failure::disabled:
      publishAnonymousSignInDisabled(true);
      accountlessFailedAttempts_ = 0;
      publishSetupStatus(KelvoAccountSetupStatus::none);
      break;
    case Failure::saveFailed:
      accountlessSaveFailed_ = true;
      accountlessFailedAttempts_ = 0;
      publishSetupStatus(KelvoAccountSetupStatus::none);
      break;
    case Failure::unavailable:
      // Nothing to reach in this build: said once, never retried.
      accountlessFailedAttempts_ = 0;
      publishSetupStatus(KelvoAccountSetupStatus::unavailable);
      break;
  }
}

void KelvoSupabaseService::scheduleAccountlessRetry() {
  const auto delay = accountlessRetryDelay_ ? accountlessRetryDelay_(accountlessFailedAttempts_) : std::nullopt;
  if (!delay) return;
  accountlessRetryTimer_.reset();
  accountlessRetryTimer_ = clock_.after(std::max(*delay, 0.0), [this] {
    accountlessRetryTimer_.reset();
    retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic);
  });
}
