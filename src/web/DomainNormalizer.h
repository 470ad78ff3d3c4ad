#pragma once
// The one way to turn typed text, stored entries or browser addresses into a
// bare lower-case domain, and the rule that matches a tab's host against the
// blocked domains. Pure functions; safe from any thread.
//
// Domains are kept in one canonical form: the ASCII form that IDNA gives (as
// browsers report hosts), so "bücher.de" is stored as "xn--bcher-kva.de".
#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class DomainNormalizer {
 public:
  DomainNormalizer() = delete;

  // Any text (typed, pasted, stored or an address) to a domain, or none.
  static std::optional<QString> normalize(const QString& text);
  // A host name to a domain, or none. The result is the host as browsers write it
  // (IDNA ASCII form, lower case).
  static std::optional<QString> validatedDomain(const QString& host);
  // One label: 1 to 63 visible characters, letters, marks, digits (any script) and "-", not at either end.
  static bool isValidDomainLabel(const QString& label);
  // A bare second-level registry name such as "co.uk": two labels, a two-character last label,
  // and a first label from publicSuffixLikeSecondLevelLabels().
  static bool isPublicSuffixLike(const QStringList& labels);
  static const QSet<QString>& publicSuffixLikeSecondLevelLabels();
  static constexpr QChar slashCharacters = u'/';

  // The host of the site an address shows, as it is compared with blocked
  // domains: ASCII form, lower case, without the trailing dots of a fully
  // qualified name and without a leading "www.". Its own host, or for a page's
  // source (view-source:) or an object a page made (blob:) that of the address
  // inside. Empty when there is none. Its labels are not checked: a browser
  // opens hosts that a typed entry may not be ("a_b", "x-"), and they are
  // still on the site they lie below.
  static QString siteHost(const QString& address);
  // Whether the site host of an address is one of the blocked domains or lies below one of them.
  // The blocked domains are results of normalize().
  static bool isDomainBlocked(const QString& address, const QSet<QString>& blockedDomains);
};
