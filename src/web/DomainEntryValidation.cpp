/*
 * Turns typed text into a normalised domain or a message to show, with separate wording for blank
 * input and for text the normaliser rejects.
 */
#include "web/DomainEntryValidation.h"

#include "web/DomainNormalizer.h"

DomainEntryValidation DomainEntryValidation::validate(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return invalid(QStringLiteral("Enter a website, such as ") + kExampleDomain + QLatin1Char('.'));
  if (auto domain = DomainNormalizer::normalize(trimmed)) return valid(*domain);
  return invalid(QStringLiteral("Enter a valid website, such as ") + kExampleDomain + QLatin1Char('.'));
}
