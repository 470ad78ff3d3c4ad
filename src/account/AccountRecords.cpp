#include "account/AccountRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace {

// One optional key: absent (missing or null), a value, or present with the wrong type.
template <typename T>
struct Field {
  bool wrongType = false;
  std::optional<T> value;
};

Field<QString> stringField(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isString()) return {true, {}};
  return {false, v.toString()};
}

// A JSON number that is a whole number inside the 64-bit range.
std::optional<qint64> wholeNumber(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d) || std::floor(d) != d || d < -9.2e18 || d > 9.2e18) return std::nullopt;
  return qint64(d);
}

Field<qint64> integerField(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return {};
  const auto n = wholeNumber(v);
  if (!n) return {true, {}};
  return {false, n};
}

Field<bool> boolField(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isBool()) return {true, {}};
  return {false, v.toBool()};
}

std::optional<QJsonObject> objectOf(const QByteArray& body) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

}  // namespace

QString KelvoJson::isoDate(const QDateTime& date) {
  return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

std::optional<QDateTime> KelvoJson::parseIsoDate(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  const QDateTime d = QDateTime::fromString(text, Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d.toUTC();
}

// ---------------------------------------------------------------- user

std::optional<KelvoSupabaseUser> KelvoSupabaseUser::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const auto id = stringField(o, QStringLiteral("id"));
  if (id.wrongType || !id.value) return std::nullopt;
  const auto email = stringField(o, QStringLiteral("email"));
  if (email.wrongType) return std::nullopt;
  KelvoSupabaseUser user{*id.value, email.value, std::nullopt};
  const QJsonValue ids = o.value(QStringLiteral("identities"));
  if (!ids.isUndefined() && !ids.isNull()) {
    if (!ids.isArray()) return std::nullopt;
    QList<KelvoSupabaseIdentity> list;
    for (const QJsonValue& entry : ids.toArray()) {
      if (!entry.isObject()) return std::nullopt;
      const auto identityID = stringField(entry.toObject(), QStringLiteral("id"));
      if (identityID.wrongType) return std::nullopt;
      list.append({identityID.value});
    }
    user.identities = list;
  }
  return user;
}

QJsonObject KelvoSupabaseUser::toJson() const {
  QJsonObject o{{QStringLiteral("id"), id}};
  if (email) o.insert(QStringLiteral("email"), *email);
  if (identities) {
    QJsonArray list;
    for (const auto& identity : *identities) {
      QJsonObject entry;
      if (identity.id) entry.insert(QStringLiteral("id"), *identity.id);
      list.append(entry);
    }
    o.insert(QStringLiteral("identities"), list);
  }
  return o;
}

// ---------------------------------------------------------------- session

std::optional<QString> KelvoSupabaseSession::email() const {
  if (!user || !user->email) return std::nullopt;
  const QString trimmed = user->email->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

QByteArray KelvoSupabaseSession::encoded() const {
  QJsonObject o{{QStringLiteral("accessToken"), accessToken}};
  if (refreshToken) o.insert(QStringLiteral("refreshToken"), *refreshToken);
  if (expiresAt) o.insert(QStringLiteral("expiresAt"), KelvoJson::isoDate(*expiresAt));
  if (user) o.insert(QStringLiteral("user"), user->toJson());
  if (issuer) o.insert(QStringLiteral("issuer"), *issuer);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<KelvoSupabaseSession> KelvoSupabaseSession::decode(const QByteArray& data) {
  const auto o = objectOf(data);
  if (!o) return std::nullopt;
  const auto access = stringField(*o, QStringLiteral("accessToken"));
  const auto refresh = stringField(*o, QStringLiteral("refreshToken"));
  const auto expires = stringField(*o, QStringLiteral("expiresAt"));
  const auto issuer = stringField(*o, QStringLiteral("issuer"));
  if (access.wrongType || !access.value || refresh.wrongType || expires.wrongType || issuer.wrongType)
    return std::nullopt;
  KelvoSupabaseSession s{*access.value, refresh.value, std::nullopt, std::nullopt, issuer.value};
  if (expires.value) {
    s.expiresAt = KelvoJson::parseIsoDate(*expires.value);
    if (!s.expiresAt) return std::nullopt;
  }
  const QJsonValue user = o->value(QStringLiteral("user"));
  if (!user.isUndefined() && !user.isNull()) {
    s.user = KelvoSupabaseUser::fromJson(user);
    if (!s.user) return std::nullopt;
  }
  return s;
}

// ---------------------------------------------------------------- replies

std::optional<AuthResponse> AuthResponse::fromJson(const QJsonObject& o) {
  const auto access = stringField(o, QStringLiteral("access_token"));
  const auto refresh = stringField(o, QStringLiteral("refresh_token"));
  const auto expiresIn = integerField(o, QStringLiteral("expires_in"));
  const auto expiresAt = integerField(o, QStringLiteral("expires_at"));
  if (access.wrongType || refresh.wrongType || expiresIn.wrongType || expiresAt.wrongType) return std::nullopt;
  AuthResponse r{access.value, refresh.value, expiresIn.value, expiresAt.value, std::nullopt};
  const QJsonValue user = o.value(QStringLiteral("user"));
  if (!user.isUndefined() && !user.isNull()) {
    r.user = KelvoSupabaseUser::fromJson(user);
    if (!r.user) return std::nullopt;
  }
  return r;
}

std::optional<EmptyResponse> KelvoReplyDecoder<EmptyResponse>::decode(const QByteArray& body) {
  // Any JSON value, scalars included.
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
  return EmptyResponse{};
}

std::optional<AuthResponse> KelvoReplyDecoder<AuthResponse>::decode(const QByteArray& body) {
  const auto o = objectOf(body);
  if (!o) return std::nullopt;
  return AuthResponse::fromJson(*o);
}

std::optional<SignUpResponse> KelvoReplyDecoder<SignUpResponse>::decode(const QByteArray& body) {
  const auto o = objectOf(body);
  if (!o) return std::nullopt;
  const auto auth = AuthResponse::fromJson(*o);
  if (!auth) return std::nullopt;
  SignUpResponse r{*auth, auth->user};
  if (!r.user) r.user = KelvoSupabaseUser::fromJson(*o);
  return r;
}

std::optional<SupportMessageWireResponse> KelvoReplyDecoder<SupportMessageWireResponse>::decode(
    const QByteArray& body) {
  const auto o = objectOf(body);
  if (!o) return std::nullopt;
  const auto ok = boolField(*o, QStringLiteral("ok"));
  if (ok.wrongType) return std::nullopt;
  return SupportMessageWireResponse{ok.value};
}

std::optional<KelvoAuthErrorResponse> KelvoAuthErrorResponse::decode(const QByteArray& body) {
  const auto o = objectOf(body);
  if (!o) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<QString> {
    const QJsonValue v = o->value(QLatin1String(key));
    if (v.isString()) return v.toString();
    return std::nullopt;
  };
  KelvoAuthErrorResponse r;
  r.message = QStringLiteral("Could not complete the request. Try again.");
  for (const char* key : {"message", "msg", "error_description", "error"}) {
    if (auto m = text(key)) {
      r.message = *m;
      break;
    }
  }
  r.errorCode = text("error_code");
  r.errorField = text("error");
  if (r.errorCode) {
    r.wireCode = r.errorCode;
  } else if (auto code = text("code")) {
    r.wireCode = code;
  } else if (auto n = wholeNumber(o->value(QStringLiteral("code")))) {
    r.wireCode = QString::number(*n);
  }
  return r;
}

QByteArray EmailOTPRequest::encoded() const {
  return QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("create_user"), createUser}})
      .toJson(QJsonDocument::Compact);
}

// ---------------------------------------------------------------- facts

QByteArray KelvoAccountFacts::encoded() const {
  QJsonObject o{{QStringLiteral("accountID"), accountID},
                {QStringLiteral("hasEmail"), hasEmail},
                {QStringLiteral("updatedAt"), KelvoJson::isoDate(updatedAt)}};
  if (lastKnownEmail) o.insert(QStringLiteral("lastKnownEmail"), *lastKnownEmail);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<KelvoAccountFacts> KelvoAccountFacts::decode(const QByteArray& data) {
  const auto o = objectOf(data);
  if (!o) return std::nullopt;
  const auto id = stringField(*o, QStringLiteral("accountID"));
  const auto hasEmail = boolField(*o, QStringLiteral("hasEmail"));
  const auto email = stringField(*o, QStringLiteral("lastKnownEmail"));
  const auto updated = stringField(*o, QStringLiteral("updatedAt"));
  if (id.wrongType || !id.value || hasEmail.wrongType || !hasEmail.value || email.wrongType || updated.wrongType ||
      !updated.value)
    return std::nullopt;
  const auto date = KelvoJson::parseIsoDate(*updated.value);
  if (!date) return std::nullopt;
  return KelvoAccountFacts{*id.value, *hasEmail.value, email.value, *date};
}
