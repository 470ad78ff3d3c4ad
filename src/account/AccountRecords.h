#pragma once
// The JSON records exchanged with the account backend and stored for the
// session. Decoding is strict: a present key of the wrong type makes the whole
// record undecodable; a missing or null optional key is absent.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct KelvoSupabaseIdentity {
  std::optional<QString> id;
  friend bool operator==(const KelvoSupabaseIdentity&, const KelvoSupabaseIdentity&) = default;
};

struct KelvoSupabaseUser {
  QString id;
  std::optional<QString> email;
  std::optional<QList<KelvoSupabaseIdentity>> identities;

  static std::optional<KelvoSupabaseUser> fromJson(const QJsonValue& value);
  QJsonObject toJson() const;
  friend bool operator==(const KelvoSupabaseUser&, const KelvoSupabaseUser&) = default;
};

struct KelvoSupabaseSession {
  QString accessToken;
  std::optional<QString> refreshToken;
  std::optional<QDateTime> expiresAt;
  std::optional<KelvoSupabaseUser> user;
  // The backend that issued it (its base address); none in a session stored before it was kept.
  std::optional<QString> issuer;

  // The user's e-mail trimmed; none when missing or empty.
  std::optional<QString> email() const;

  // The stored coding: the Keychain item and the legacy defaults copy.
  QByteArray encoded() const;
  static std::optional<KelvoSupabaseSession> decode(const QByteArray& data);

  friend bool operator==(const KelvoSupabaseSession&, const KelvoSupabaseSession&) = default;
};

struct AuthResponse {
  std::optional<QString> accessToken;
  std::optional<QString> refreshToken;
  std::optional<qint64> expiresIn;
  std::optional<qint64> expiresAt;
  std::optional<KelvoSupabaseUser> user;

  static std::optional<AuthResponse> fromJson(const QJsonObject& object);
};

struct SignUpResponse {
  AuthResponse auth;
  std::optional<KelvoSupabaseUser> user;
};

struct EmptyResponse {};

struct SupportMessageWireResponse {
  std::optional<bool> ok;
};

// The backend's error body. Every JSON object reads as one.
struct KelvoAuthErrorResponse {
  QString message;
  std::optional<QString> errorCode;
  std::optional<QString> wireCode;
  std::optional<QString> errorField;

  static std::optional<KelvoAuthErrorResponse> decode(const QByteArray& body);
};

struct EmailOTPRequest {
  QString email;
  bool createUser = true;
  QByteArray encoded() const;
};

struct KelvoAccountFacts {
  QString accountID;
  bool hasEmail = false;
  std::optional<QString> lastKnownEmail;
  QDateTime updatedAt;

  QByteArray encoded() const;
  static std::optional<KelvoAccountFacts> decode(const QByteArray& data);
  friend bool operator==(const KelvoAccountFacts&, const KelvoAccountFacts&) = default;
};

// Decoding of a reply body into a reply type; none when it does not decode.
template <typename T>
struct KelvoReplyDecoder;

template <>
struct KelvoReplyDecoder<EmptyResponse> {
  static std::optional<EmptyResponse> decode(const QByteArray& body);
};
template <>
struct KelvoReplyDecoder<AuthResponse> {
  static std::optional<AuthResponse> decode(const QByteArray& body);
};
template <>
struct KelvoReplyDecoder<SignUpResponse> {
  static std::optional<SignUpResponse> decode(const QByteArray& body);
};
template <>
struct KelvoReplyDecoder<SupportMessageWireResponse> {
  static std::optional<SupportMessageWireResponse> decode(const QByteArray& body);
};

namespace KelvoJson {
// Internet date-time text, whole seconds, UTC ("2026-03-02T09:00:00Z").
QString isoDate(const QDateTime& date);
std::optional<QDateTime> parseIsoDate(const QString& text);
}  // namespace KelvoJson
