#include "session/RecoverableDefaultsPersistence.h"

#include "platform/PropertyList.h"

#include <QJsonParseError>

namespace RecoverableDefaults {

QByteArray quarantineBytes(const QVariant& object) {
  if (object.typeId() == QMetaType::QByteArray) return object.toByteArray();
  if (PropertyList::isValid(object))
    if (auto bytes = PropertyList::binary(object)) return *bytes;
  return PropertyList::describe(object).toUtf8();
}

void quarantine(const QVariant& object, UserDefaults& defaults, const QString& key) {
  const QByteArray bytes = quarantineBytes(object);
  const QString listKey = quarantineKey(key);
  QVariantList list;
  if (const auto stored = defaults.array(listKey)) {
    bool allData = true;
    for (const auto& item : *stored)
      if (item.typeId() != QMetaType::QByteArray) { allData = false; break; }
    if (allData) list = *stored;  // a malformed list counts as empty
  }
  for (const auto& item : list)
    if (item.toByteArray() == bytes) return;
  list.append(bytes);
  defaults.set(listKey, list);
}

std::optional<QJsonValue> parseJson(const QByteArray& data) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || doc.isNull()) return std::nullopt;
  if (doc.isArray()) return QJsonValue(doc.array());
  return QJsonValue(doc.object());
}

std::optional<QJsonValue> envelopePayload(const QByteArray& data) {
  const auto json = parseJson(data);
  if (!json || !json->isObject()) return std::nullopt;
  const QJsonObject object = json->toObject();
  const auto version = JsonCoding<qint64>::decode(object.value(QStringLiteral("version")));
  if (!version || *version != 1 || !object.contains(QStringLiteral("payload"))) return std::nullopt;
  return object.value(QStringLiteral("payload"));
}

QByteArray encodeEnvelope(const QJsonValue& payload) {
  QJsonObject envelope;
  envelope.insert(QStringLiteral("version"), 1);
  envelope.insert(QStringLiteral("payload"), payload);
  return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

bool looksCompact(const QByteArray& json) {
  for (const char c : json)
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') return false;
  return true;
}

}  // namespace RecoverableDefaults
