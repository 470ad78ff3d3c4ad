#pragma once
// The account errors: the service's own failures with their user-visible
// texts, and the wider error that also carries transport, decoding and
// cancellation failures, which pass through the service unchanged.
#include <QString>
#include <optional>

#include "platform/Keychain.h"

struct KelvoSupabaseError {
  enum class Case {
    auth,
    sessionStorageUnrecoverable,
    remote,
    missingConfiguration,
    invalidResponse,
    accountAlreadyRegistered,
    invalidCredentials,
    sessionStorage,
    sessionLost,
  };

  Case kind = Case::invalidResponse;
  QString authText;                // auth
  OSStatus status = 0;             // sessionStorageUnrecoverable
  std::optional<QString> code;     // remote
  std::optional<QString> message;  // remote

  static KelvoSupabaseError auth(QString text) { return {Case::auth, std::move(text), 0, {}, {}}; }
  static KelvoSupabaseError sessionStorageUnrecoverable(OSStatus s) {
    return {Case::sessionStorageUnrecoverable, {}, s, {}, {}};
  }
  static KelvoSupabaseError remote(std::optional<QString> code, std::optional<QString> message) {
    return {Case::remote, {}, 0, std::move(code), std::move(message)};
  }
  static KelvoSupabaseError of(Case c) { return {c, {}, 0, {}, {}}; }

  QString errorDescription() const;
  friend bool operator==(const KelvoSupabaseError&, const KelvoSupabaseError&) = default;
};

class AccountError {
 public:
  enum class Source { service, transport, decoding, encoding, cancelled };

  AccountError() = default;
  AccountError(KelvoSupabaseError e) : source_(Source::service), service_(std::move(e)) {}  // NOLINT
  AccountError(KelvoSupabaseError::Case c) : AccountError(KelvoSupabaseError::of(c)) {}     // NOLINT

  static AccountError transport(int networkError, QString text) {
    AccountError e;
    e.source_ = Source::transport;
    e.networkError_ = networkError;
    e.text_ = std::move(text);
    return e;
  }
  static AccountError decoding(QString text) {
    AccountError e;
    e.source_ = Source::decoding;
    e.text_ = std::move(text);
    return e;
  }
  static AccountError cancelled() { return AccountError(); }

  Source source() const { return source_; }
  bool isCancellation() const { return source_ == Source::cancelled; }
  bool is(KelvoSupabaseError::Case c) const { return source_ == Source::service && service_.kind == c; }
  const KelvoSupabaseError* service() const { return source_ == Source::service ? &service_ : nullptr; }
  int networkError() const { return networkError_; }

  // What a screen shows for this error.
  QString description() const;

  friend bool operator==(const AccountError&, const AccountError&) = default;

 private:
  Source source_ = Source::cancelled;
  KelvoSupabaseError service_;
  int networkError_ = 0;
  QString text_;
};
