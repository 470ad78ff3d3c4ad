#include "web/DomainNormalizer.h"

#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>

namespace {

const QString kWww = QStringLiteral("www.");
constexpr int kMaximumLabelLength = 63;

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isAscii(QStringView text) {
  for (QChar c : text)
    if (c.unicode() > 0x7F) return false;
  return true;
}

// Characters as the user sees them (grapheme clusters), not code units.
int visibleLength(const QString& text) {
  if (isAscii(text)) return int(text.size());
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

QString trimmedOf(const QString& text, QChar c) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text.at(begin) == c) ++begin;
  while (end > begin && text.at(end - 1) == c) --end;
  return text.mid(begin, end - begin);
}

// Removes leading "www." and surrounding "/" and "." until none is left, so that
// a result never carries a decoration that another pass would strip (otherwise
// "www.www.example.com" would be stored in a form its own host never matches).
QString stripDecorations(QString text) {
  for (;;) {
    const QString before = text;
    while (text.startsWith(kWww)) text.remove(0, kWww.size());
    text = trimmedOf(trimmedOf(text, DomainNormalizer::slashCharacters), u'.');
    if (text == before) return text;
  }
}

bool hasForbiddenPattern(const QString& text) {
  return text.isEmpty() || text.contains(QStringLiteral("..")) || text.contains(u'*');
}

bool isLabelCharacter(char32_t scalar) {
  if (scalar == U'-') return true;
  switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

// The label as the user sees it: an IDNA label ("xn--…") decoded. None when the
// label claims to be IDNA but is not the canonical encoding of anything, so one
// name never has two written forms.
std::optional<QString> shownLabel(const QString& label) {
  if (!label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive)) return label;
  const QString decoded = QUrl::fromAce(label.toLatin1(), QUrl::IgnoreIDNWhitelist);
  if (decoded.compare(label, Qt::CaseInsensitive) == 0) return std::nullopt;
  if (QString::fromLatin1(QUrl::toAce(decoded)) != label.toLower()) return std::nullopt;
  return decoded;
}

// The label checks on a canonical host; returns it unchanged when it passes.
std::optional<QString> validatedCanonicalDomain(const QString& text) {
  const QStringList labels = text.split(u'.', Qt::KeepEmptyParts);
  if (labels.size() < 2) return std::nullopt;
  QStringList shown;
  shown.reserve(labels.size());
  for (const QString& label : labels) {
    // The DNS limit applies to the ASCII form; the shown form is checked below.
    if (label.size() > kMaximumLabelLength) return std::nullopt;
    const auto decoded = shownLabel(label);
    if (!decoded || !DomainNormalizer::isValidDomainLabel(*decoded)) return std::nullopt;
    shown.append(*decoded);
  }
  if (visibleLength(shown.last()) < 2) return std::nullopt;
  if (DomainNormalizer::isPublicSuffixLike(shown)) return std::nullopt;
  return text;
}

// The host as a URL parser, and so a browser, writes it: the IDNA ASCII form,
// lower case, an IPv4 address in dotted decimal. Empty when it is no host.
QString canonicalHost(const QString& text) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(text);
  if (!url.isValid()) return {};
  return url.host(QUrl::EncodeUnicode);
}

// The host of a parsed address in its ASCII form, lower-cased; empty when there is none.
QString asciiHost(const QUrl& url) {
  if (!url.isValid()) return {};
  return url.host(QUrl::EncodeUnicode).toLower();
}

// The scheme of an address ("https" of "https://…"); empty when it has none.
QStringView schemeOf(QStringView address) {
  const qsizetype colon = address.indexOf(u':');
  if (colon <= 0 || !isAsciiLetter(address.at(0))) return {};
  for (QChar c : address.left(colon))
    if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return {};
  return address.left(colon);
}

// What no browser keeps in a host name: white space, controls, the characters
// that end or delimit the host part, and "%" (see below).
bool isForbiddenHostCharacter(QChar c) {
  if (c.unicode() <= 0x20 || c.unicode() >= 0x7F) return true;
  return QStringView(u"#%/:<>?@[\\]^|").contains(c);
}

// A "%" escape a browser leaves in a host it opens: it writes a space or "*"
// there as "%20" or "%2A" (the URL parser refuses both). Browsers decode any
// other escape, and one of a dot would end a label.
bool isKeptHostEscape(QStringView escape) {
  return escape.compare(u"%20") == 0 || escape.compare(u"%2a", Qt::CaseInsensitive) == 0;
}

// The host of "scheme://[user-info@]host[:port]…" as it is written, for the
// hosts that browsers open and the URL parser refuses ("x-.example.com").
// Browsers report a host in its ASCII form, so anything else is no host here.
QString writtenHost(QStringView address) {
  const QStringView scheme = schemeOf(address);
  if (scheme.isEmpty() || !address.mid(scheme.size() + 1).startsWith(u"//")) return {};
  QStringView authority = address.mid(scheme.size() + 3);
  for (qsizetype i = 0; i < authority.size(); ++i) {
    const QChar c = authority.at(i);
    if (c == u'/' || c == u'?' || c == u'#' || c == u'\\') {
      authority = authority.left(i);
      break;
    }
  }
  if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.mid(at + 1);
  if (const qsizetype colon = authority.indexOf(u':'); colon >= 0) authority = authority.left(colon);
  for (qsizetype i = 0; i < authority.size(); ++i) {
    if (isKeptHostEscape(authority.mid(i, 3))) {
      i += 2;
      continue;
    }
    if (isForbiddenHostCharacter(authority.at(i))) return {};
  }
  return authority.toString().toLower();
}

// A host as it is compared: without the trailing dots of a fully qualified
// name and without leading "www." labels.
QString comparableHost(QString host) {
  while (host.endsWith(u'.')) host.chop(1);
  while (host.startsWith(kWww)) host.remove(0, kWww.size());
  return host;
}

}  // namespace

std::optional<QString> DomainNormalizer::normalize(const QString& input) {
  const QString text = input.trimmed().toLower();
  if (text.isEmpty()) return std::nullopt;

  if (text.contains(QStringLiteral("://"))) {
    const QString host = asciiHost(QUrl(text));
    if (!host.isEmpty()) return validatedDomain(host);
  }
  const QString host = asciiHost(QUrl(QStringLiteral("https://") + text));
  if (!host.isEmpty()) return validatedDomain(host);

  QString rest = trimmedOf(text, slashCharacters);
  if (rest.startsWith(kWww)) rest.remove(0, kWww.size());
  if (rest.contains(QStringLiteral("://")) || rest.endsWith(u':')) return std::nullopt;
  return validatedDomain(rest);
}

std::optional<QString> DomainNormalizer::validatedDomain(const QString& host) {
  // Stripping can expose a different host form ("www.1.23" is the address 1.0.0.23
  // once the "www." is gone) and canonicalising can expose decorations ("ｗｗｗ."),
  // so both run until the text is stable.
  QString text = host;
  for (int pass = 0; pass < 4; ++pass) {
    text = stripDecorations(text);
    if (hasForbiddenPattern(text)) return std::nullopt;
    const QString canonical = canonicalHost(text);
    if (canonical.isEmpty()) return std::nullopt;
    if (canonical == text) return validatedCanonicalDomain(text);
    text = canonical;
  }
  return std::nullopt;
}

bool DomainNormalizer::isValidDomainLabel(const QString& label) {
  if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-')) return false;
  if (visibleLength(label) > kMaximumLabelLength) return false;
  const auto scalars = label.toUcs4();
  for (char32_t scalar : scalars)
    if (!isLabelCharacter(scalar)) return false;
  return true;
}

bool DomainNormalizer::isPublicSuffixLike(const QStringList& labels) {
  return labels.size() == 2 && visibleLength(labels.at(1)) == 2 &&
         publicSuffixLikeSecondLevelLabels().contains(labels.at(0));
}

const QSet<QString>& DomainNormalizer::publicSuffixLikeSecondLevelLabels() {
  static const QSet<QString> labels{QStringLiteral("ac"),  QStringLiteral("co"),  QStringLiteral("com"),
                                    QStringLiteral("edu"), QStringLiteral("gov"), QStringLiteral("net"),
                                    QStringLiteral("org")};
  return labels;
}

QString DomainNormalizer::siteHost(const QString& address) {
  // Browsers nest these at most a level or two deep (the source of an object's page).
  constexpr int kMaximumWrapping = 3;
  const auto wraps = [](QStringView text) {
    const QStringView scheme = schemeOf(text);
    return scheme.compare(QLatin1String("view-source"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("filesystem"), Qt::CaseInsensitive) == 0;
  };
  QString text = address;
  for (int depth = 0; wraps(text); ++depth) {
    if (depth == kMaximumWrapping) return {};
    text = text.mid(text.indexOf(u':') + 1);
  }
  const QUrl url(text);
  // The parser's host where it takes one (it writes international names in
  // their ASCII form); else the host as written, which browsers open anyway.
  const QString host = url.isValid() ? asciiHost(url) : writtenHost(text);
  return comparableHost(host);
}

bool DomainNormalizer::isDomainBlocked(const QString& address, const QSet<QString>& blockedDomains) {
  if (blockedDomains.isEmpty()) return false;
  const QString host = siteHost(address);
  if (host.isEmpty()) return false;
  // The host itself, or any of its parents at a label boundary. A host can be
  // tens of thousands of characters long: only parents no longer than the
  // longest entry are looked up.
  qsizetype longest = 0;
  for (const QString& domain : blockedDomains) longest = std::max(longest, domain.size());
  QStringView candidate(host);
  for (;;) {
    if (candidate.size() <= longest && blockedDomains.contains(candidate.toString())) return true;
    const qsizetype dot = candidate.indexOf(u'.');
    if (dot < 0) return false;
    candidate = candidate.mid(dot + 1);
  }
}
