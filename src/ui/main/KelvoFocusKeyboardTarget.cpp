#include "ui/main/KelvoFocusKeyboardTarget.h"

#include <QMetaEnum>

QString KelvoFocusKeyboardTarget::payloadText() const {
  if (const auto* id = std::get_if<QUuid>(&payload)) return id->toString(QUuid::WithoutBraces).toUpper();
  if (const auto* text = std::get_if<QString>(&payload)) return *text;
  return {};
}

QString KelvoFocusKeyboardTarget::key() const {
  const QString name = QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(kind));
  if (std::holds_alternative<std::monostate>(payload)) return name;
  return name + QLatin1Char(':') + payloadText();
}

size_t qHash(const KelvoFocusKeyboardTarget& target, size_t seed) {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, int(target.kind));
  if (const auto* id = std::get_if<QUuid>(&target.payload)) seed = combine(seed, *id);
  if (const auto* text = std::get_if<QString>(&target.payload)) seed = combine(seed, *text);
  return seed;
}
