#pragma once
// JSON forms of stored values, in the conventions of the stored payloads:
// dates as seconds (with fraction) since 2001-01-01 00:00:00 UTC, UUIDs as
// upper-case text, absent optional members accepted and unknown ones ignored.
//
// JsonCoding<T> has encode(const T&) -> QJsonValue and decode(const QJsonValue&)
// -> std::optional<T>. Decoding is strict about kinds: a number is not a string.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cmath>
#include <optional>

template <typename T>
struct JsonCoding;

template <>
struct JsonCoding<qint64> {
  static QJsonValue encode(qint64 v) { return QJsonValue(v); }
  static std::optional<qint64> decode(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // An integer member accepts only a whole number that fits.
    if (!std::isfinite(d) || std::floor(d) != d || std::abs(d) > 9.2e18) return std::nullopt;
    return v.toInteger(qint64(d));
  }
};

template <>
struct JsonCoding<int> {
  static QJsonValue encode(int v) { return QJsonValue(v); }
  static std::optional<int> decode(const QJsonValue& v) {
    const auto n = JsonCoding<qint64>::decode(v);
    if (!n || *n < INT32_MIN || *n > INT32_MAX) return std::nullopt;
    return int(*n);
  }
};

template <>
struct JsonCoding<double> {
  static QJsonValue encode(double v) { return QJsonValue(v); }
  static std::optional<double> decode(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
  }
};

template <>
struct JsonCoding<bool> {
  static QJsonValue encode(bool v) { return QJsonValue(v); }
  static std::optional<bool> decode(const QJsonValue& v) {
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
  }
};

template <>
struct JsonCoding<QString> {
  static QJsonValue encode(const QString& v) { return QJsonValue(v); }
  static std::optional<QString> decode(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return v.toString();
  }
};

template <typename T>
struct JsonCoding<QList<T>> {
  static QJsonValue encode(const QList<T>& list) {
    QJsonArray array;
    for (const auto& item : list) array.append(JsonCoding<T>::encode(item));
    return array;
  }
  static std::optional<QList<T>> decode(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    const QJsonArray array = v.toArray();
    QList<T> out;
    out.reserve(array.size());
    for (const auto& item : array) {
      auto decoded = JsonCoding<T>::decode(item);
      if (!decoded) return std::nullopt;
      out.append(std::move(*decoded));
    }
    return out;
  }
};

// QStringList is QList<QString>: the list coding above covers it.

template <typename V>
struct JsonCoding<QMap<QString, V>> {
  static QJsonValue encode(const QMap<QString, V>& map) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) object.insert(it.key(), JsonCoding<V>::encode(it.value()));
    return object;
  }
  static std::optional<QMap<QString, V>> decode(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject object = v.toObject();
    QMap<QString, V> out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
      auto decoded = JsonCoding<V>::decode(it.value());
      if (!decoded) return std::nullopt;
      out.insert(it.key(), std::move(*decoded));
    }
    return out;
  }
};

// Dates in stored payloads: seconds with fraction since 2001-01-01 00:00:00 UTC.
namespace ReferenceDate {
inline constexpr qint64 kOffsetSeconds = 978307200;  // 1970 -> 2001
inline double secondsSince2001(const QDateTime& date) {
  return double(date.toMSecsSinceEpoch()) / 1000.0 - double(kOffsetSeconds);
}
inline QDateTime fromSecondsSince2001(double seconds) {
  return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + double(kOffsetSeconds)) * 1000.0)), Qt::UTC);
}
}  // namespace ReferenceDate

template <>
struct JsonCoding<QDateTime> {
  static QJsonValue encode(const QDateTime& v) { return QJsonValue(ReferenceDate::secondsSince2001(v)); }
  static std::optional<QDateTime> decode(const QJsonValue& v) {
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
    return ReferenceDate::fromSecondsSince2001(v.toDouble());
  }
};

// UUIDs as upper-case text without braces; any case is read.
template <>
struct JsonCoding<QUuid> {
  static QString text(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
  static QJsonValue encode(const QUuid& v) { return QJsonValue(text(v)); }
  static std::optional<QUuid> decode(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    const QString s = v.toString();
    if (s.size() != 36) return std::nullopt;
    const QUuid id = QUuid::fromString(s);
    if (id.isNull() && s != QStringLiteral("00000000-0000-0000-0000-000000000000")) return std::nullopt;
    return id;
  }
};

// Reads an optional member: absent or null gives nothing; a member of the wrong kind is an error.
template <typename T>
bool decodeOptionalMember(const QJsonObject& object, const QString& name, std::optional<T>& out) {
  const QJsonValue v = object.value(name);
  if (v.isUndefined() || v.isNull()) {
    out.reset();
    return true;
  }
  out = JsonCoding<T>::decode(v);
  return out.has_value();
}
