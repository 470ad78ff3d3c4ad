#include "platform/UserDefaults.h"

#include "platform/PropertyList.h"
#include "platform/linux/FileUserDefaults.h"

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::Data) return std::nullopt;
  return v.toByteArray();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::String) return std::nullopt;
  return v.toString();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
  const QVariant v = object(key);
  switch (PropertyList::kindOf(v)) {
    case PropertyList::Kind::Integer: return v.toLongLong();
    case PropertyList::Kind::Real: return qint64(v.toDouble());
    case PropertyList::Kind::Boolean: return v.toBool() ? 1 : 0;
    default: return std::nullopt;
  }
}

std::optional<double> UserDefaults::real(const QString& key) const {
  const QVariant v = object(key);
  switch (PropertyList::kindOf(v)) {
    case PropertyList::Kind::Integer:
    case PropertyList::Kind::Real: return v.toDouble();
    case PropertyList::Kind::Boolean: return v.toBool() ? 1.0 : 0.0;
    default: return std::nullopt;
  }
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
  const QVariant v = object(key);
  switch (PropertyList::kindOf(v)) {
    case PropertyList::Kind::Boolean: return v.toBool();
    case PropertyList::Kind::Integer: return v.toLongLong() != 0;
    case PropertyList::Kind::Real: return v.toDouble() != 0.0;
    default: return std::nullopt;
  }
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::Date) return std::nullopt;
  return v.toDateTime();
}

std::optional<QVariantList> UserDefaults::array(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::Array) return std::nullopt;
  return v.toList();
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const {
  const auto list = array(key);
  if (!list) return std::nullopt;
  QStringList out;
  for (const auto& item : *list) {
    if (PropertyList::kindOf(item) != PropertyList::Kind::String) return std::nullopt;
    out.append(item.toString());
  }
  return out;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::Dictionary) return std::nullopt;
  return v.toMap();
}

namespace {
std::shared_ptr<UserDefaults>& standardSlot() {
  static std::shared_ptr<UserDefaults> slot;
  return slot;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
  auto& slot = standardSlot();
  if (!slot) slot = std::make_shared<FileUserDefaults>(FileUserDefaults::defaultPath());
  return *slot;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) { standardSlot() = std::move(defaults); }
