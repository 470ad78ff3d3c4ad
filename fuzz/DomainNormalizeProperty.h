#pragma once
// The property of DomainNormalizer::normalize that the fuzz target checks and
// that the seed-corpus test replays: any bytes give either nothing or one
// domain in its canonical form, which normalises to itself, validates to
// itself and blocks its own address.
#include "web/DomainNormalizer.h"

#include <QByteArray>
#include <QString>

inline QString domainNormalizeViolation(const QByteArray& bytes) {
  const auto result = DomainNormalizer::normalize(QString::fromUtf8(bytes));
  if (!result) return {};
  const QString& domain = *result;
  const auto quoted = [](const std::optional<QString>& text) {
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("none");
  };

  for (QChar c : domain) {
    const char16_t u = c.unicode();
    if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.'))
      return QStringLiteral("not in lower-case ASCII form: ") + quoted(domain);
  }
  if (!domain.contains(u'.') || domain.startsWith(u'.') || domain.endsWith(u'.') ||
      domain.startsWith(QLatin1String("www.")))
    return QStringLiteral("not a bare domain: ") + quoted(domain);

  const auto again = DomainNormalizer::normalize(domain);
  if (again != domain) return QStringLiteral("%1 normalises to %2").arg(quoted(domain), quoted(again));
  const auto validated = DomainNormalizer::validatedDomain(domain);
  if (validated != domain) return QStringLiteral("%1 validates to %2").arg(quoted(domain), quoted(validated));
  if (!DomainNormalizer::isDomainBlocked(QStringLiteral("https://") + domain + QStringLiteral("/"), {domain}))
    return QStringLiteral("%1 does not block its own address").arg(quoted(domain));
  return {};
}
