/*
 * Turns a saved preset into JSON and back, and brings its fields into one tidy form. Reading
 * happens in two stages: decode checks the shape of the data and picks an icon value, while
 * normalizedForPersistence trims, drops duplicates and maps the icon to a current one. Neither
 * decode nor encode calls that second stage, so a freshly decoded preset can still hold untidy
 * values. The icon half at the end is a chain of lookup tables that falls back to the shared
 * kTarget id.
 */
#include "session/FocusSessionPreset.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {
// Fallback icon id for both the symbol migration and normalizedID. It has to stay an id listed in
// options(), because normalizedID returns it without a further check.
const QString kTarget = QStringLiteral("target");

// Builds the string from code points because QString holds UTF-16: U+1F3AF takes two units, and
// U+1F6E1 followed by U+FE0F takes three. The table keys therefore don't depend on the encoding of
// the source file.
QString emoji(std::initializer_list<char32_t> codePoints) {
  QString out;
  for (char32_t c : codePoints) out += QString::fromUcs4(&c, 1);
  return out;
}
}  // namespace

// ---------------------------------------------------------------- record

QString FocusSessionPreset::text(AppBlockingMode mode) {
  return mode == AppBlockingMode::blockSelected ? QStringLiteral("blockSelected") : QStringLiteral("allowSelected");
}

// Inverse of text(). The match is exact and case-sensitive, and an unknown word gives nullopt
// instead of a default mode.
std::optional<FocusSessionPreset::AppBlockingMode> FocusSessionPreset::appBlockingMode(const QString& text) {
  if (text == QLatin1String("blockSelected")) return AppBlockingMode::blockSelected;
  if (text == QLatin1String("allowSelected")) return AppBlockingMode::allowSelected;
  return std::nullopt;
}

// Lists compare element by element, so the same entries in another order make two presets unequal.
// Normalising both sides first removes that difference for blockedDomains, which get sorted, but
// not for the bundle identifiers, which keep their order.
bool FocusSessionPreset::operator==(const FocusSessionPreset& other) const {
  return id == other.id && name == other.name && excludedSystemAppBundleIDs == other.excludedSystemAppBundleIDs &&
         blockedDomains == other.blockedDomains && blockedAppBundleIDs == other.blockedAppBundleIDs &&
         blockedAppNames == other.blockedAppNames && icon == other.icon && createdAt == other.createdAt &&
         lastUsedAt == other.lastUsedAt;
}

QList<FocusSessionPreset::AppPair> FocusSessionPreset::blockedApps() const {
  QList<AppPair> pairs;
  pairs.reserve(blockedAppBundleIDs.size());
  for (qsizetype i = 0; i < blockedAppBundleIDs.size(); ++i) {
    const QString& id = blockedAppBundleIDs.at(i);
    // The name list may be shorter than the identifier list: identifiers [a, b] with names [X]
    // give (a, X) and (b, b). Surplus names are ignored, and an empty name that is present stays
    // empty here, unlike in normalizedAppPairs.
    pairs.append({id, i < blockedAppNames.size() ? blockedAppNames.at(i) : id});
  }
  return pairs;
}

// Works on a copy and leaves this object alone; id, createdAt and lastUsedAt pass through
// unchanged. A name made only of spaces comes out empty, as no substitute is set here.
FocusSessionPreset FocusSessionPreset::normalizedForPersistence() const {
  FocusSessionPreset copy = *this;
  copy.name = name.trimmed();
  copy.icon = PresetIconCatalog::normalizedID(icon);
  copy.excludedSystemAppBundleIDs = normalizedBundleIDs(excludedSystemAppBundleIDs);
  // Both lists are emptied and refilled from the same pairs, which keeps them equally long and
  // aligned by index. The pairs are built from this object's lists, not from the cleared ones.
  copy.blockedAppBundleIDs.clear();
  copy.blockedAppNames.clear();
  for (const auto& pair : normalizedAppPairs(blockedAppBundleIDs, blockedAppNames)) {
    copy.blockedAppBundleIDs.append(pair.bundleID);
    copy.blockedAppNames.append(pair.appName);
  }
  copy.blockedDomains = normalizedDomains(blockedDomains);
  return copy;
}

// Keeps the first occurrence of each trimmed identifier in input order and skips blanks. Case is
// kept and counts, so "com.a.App" and "com.a.app" remain two entries.
QStringList FocusSessionPreset::normalizedBundleIDs(const QStringList& ids) {
  QStringList out;
  QSet<QString> seen;
  for (const auto& raw : ids) {
    const QString id = raw.trimmed();
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    out.append(id);
  }
  return out;
}

// Cleans identifiers and names together. For example, identifiers [" a ", "", "a", "b"] with names
// ["A", "X", "Y"] give (a, A) and (b, b): the blank and the duplicate go with their names, and
// index 3 has no name left.
QList<FocusSessionPreset::AppPair> FocusSessionPreset::normalizedAppPairs(const QStringList& bundleIDs,
                                                                           const QStringList& names) {
  QList<AppPair> out;
  QSet<QString> seen;
  for (qsizetype i = 0; i < bundleIDs.size(); ++i) {
    const QString id = bundleIDs.at(i).trimmed();
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    // Names go by input index, so a dropped identifier takes its own name along.
    QString name = (i < names.size() ? names.at(i) : id).trimmed();
    // Catches a name that was present but blank; a missing one has already been replaced by the
    // identifier above.
    if (name.isEmpty()) name = id;
    out.append({id, name});
  }
  return out;
}

QStringList FocusSessionPreset::normalizedDomains(const QStringList& domains) {
  QStringList out;
  QSet<QString> seen;
  for (const auto& raw : domains) {
    // Lower-casing comes before the duplicate check, so "B.com" and "b.com" collapse into one
    // entry. The text is not checked for being a well-formed domain.
    const QString domain = raw.trimmed().toLower();
    if (domain.isEmpty() || seen.contains(domain)) continue;
    seen.insert(domain);
    out.append(domain);
  }
  // Sorting makes the result independent of input order, so two presets with the same set of
  // domains compare equal once normalised.
  std::sort(out.begin(), out.end());
  return out;
}

QString FocusSessionPreset::migrateLegacyIconSymbolToID(const std::optional<QString>& symbol) {
  // Only the names the first icon-symbol edition could hold; the wider table
  // applies later, during normalisation.
  static const QHash<QString, QString> known = {
      {QStringLiteral("brain.head.profile"), QStringLiteral("brain")},
      {QStringLiteral("bolt.fill"), QStringLiteral("bolt")},
      {QStringLiteral("shield.fill"), QStringLiteral("shield")},
      {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
      {QStringLiteral("timer"), QStringLiteral("timer")},
      {QStringLiteral("pencil"), QStringLiteral("pencil")},
      {QStringLiteral("chevron.left.slash.chevron.right"), QStringLiteral("terminal")},
  };
  if (!symbol) return kTarget;
  // The result may be a retired id: "sparkles" comes back as it is, and only normalizedID later
  // turns it into "target".
  return known.value(*symbol, kTarget);
}

// ---------------------------------------------------------------- JSON

QJsonValue JsonCoding<FocusSessionPreset>::encode(const FocusSessionPreset& p) {
  // Writes the fields as they stand, so a caller who wants the tidy form must normalise first.
  QJsonObject o;
  o.insert(QStringLiteral("id"), JsonCoding<QUuid>::encode(p.id));
  o.insert(QStringLiteral("name"), p.name);
  // Earlier editions read these; they stay empty so nothing is ever allowed-only.
  o.insert(QStringLiteral("allowedAppBundleIDs"), QJsonArray());
  o.insert(QStringLiteral("allowedAppNames"), QJsonArray());
  o.insert(QStringLiteral("excludedSystemAppBundleIDs"), JsonCoding<QStringList>::encode(p.excludedSystemAppBundleIDs));
  o.insert(QStringLiteral("blockedDomains"), JsonCoding<QStringList>::encode(p.blockedDomains));
  o.insert(QStringLiteral("blockedAppBundleIDs"), JsonCoding<QStringList>::encode(p.blockedAppBundleIDs));
  o.insert(QStringLiteral("blockedAppNames"), JsonCoding<QStringList>::encode(p.blockedAppNames));
  // A constant, not a field of the preset: the struct holds no mode.
  o.insert(QStringLiteral("appBlockingMode"),
           FocusSessionPreset::text(FocusSessionPreset::AppBlockingMode::blockSelected));
  o.insert(QStringLiteral("icon"), p.icon);
  o.insert(QStringLiteral("createdAt"), JsonCoding<QDateTime>::encode(p.createdAt));
  // An unset date leaves the member out altogether instead of writing null.
  if (p.lastUsedAt) o.insert(QStringLiteral("lastUsedAt"), JsonCoding<QDateTime>::encode(*p.lastUsedAt));
  return o;
}

namespace {
// A missing key reaches JsonCoding<T>::decode as an undefined QJsonValue, so refusing it is left
// to that decoder. The output is written only on success.
template <typename T>
bool decodeRequired(const QJsonObject& o, const QString& name, T& out) {
  auto v = JsonCoding<T>::decode(o.value(name));
  if (!v) return false;
  out = std::move(*v);
  return true;
}

// Tells absent from malformed: a successful read without a value becomes an empty list, while a
// failed read is passed on so that the whole preset is refused.
bool decodeListOrEmpty(const QJsonObject& o, const QString& name, QStringList& out) {
  std::optional<QStringList> v;
  if (!decodeOptionalMember(o, name, v)) return false;
  out = v.value_or(QStringList());
  return true;
}
}  // namespace

// All or nothing: the first member that fails to decode discards the partly filled preset. The
// allowed-app lists and appBlockingMode are not looked at, so a stored "allowSelected" has no
// effect.
std::optional<FocusSessionPreset> JsonCoding<FocusSessionPreset>::decode(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  FocusSessionPreset p;
  if (!decodeRequired(o, QStringLiteral("id"), p.id)) return std::nullopt;
  if (!decodeRequired(o, QStringLiteral("name"), p.name)) return std::nullopt;
  if (!decodeListOrEmpty(o, QStringLiteral("excludedSystemAppBundleIDs"), p.excludedSystemAppBundleIDs))
    return std::nullopt;
  // Unlike the other lists, this one goes through the required path.
  if (!decodeRequired(o, QStringLiteral("blockedDomains"), p.blockedDomains)) return std::nullopt;
  if (!decodeListOrEmpty(o, QStringLiteral("blockedAppBundleIDs"), p.blockedAppBundleIDs)) return std::nullopt;
  if (!decodeListOrEmpty(o, QStringLiteral("blockedAppNames"), p.blockedAppNames)) return std::nullopt;

  std::optional<QString> icon;
  // A present icon wins, and iconSymbolName is then not even read, so a malformed old value beside
  // it does no harm.
  if (!decodeOptionalMember(o, QStringLiteral("icon"), icon)) return std::nullopt;
  if (icon) {
    p.icon = *icon;  // normalised later, by the store
  } else {
    std::optional<QString> symbol;
    if (!decodeOptionalMember(o, QStringLiteral("iconSymbolName"), symbol)) return std::nullopt;
    p.icon = FocusSessionPreset::migrateLegacyIconSymbolToID(symbol);
  }

  if (!decodeRequired(o, QStringLiteral("createdAt"), p.createdAt)) return std::nullopt;
  if (!decodeOptionalMember(o, QStringLiteral("lastUsedAt"), p.lastUsedAt)) return std::nullopt;
  // A retired member: read so a malformed value still fails, then dropped.
  std::optional<qint64> duration;
  if (!decodeOptionalMember(o, QStringLiteral("durationSeconds"), duration)) return std::nullopt;
  return p;
}

// ---------------------------------------------------------------- icons

namespace PresetIconCatalog {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Presets store the id, which may differ from the title and symbol: "globe" shows as
// "Research" with "magnifying-glass". An id removed here needs an entry in retiredIconIDs, or
// presets holding it fall back to "target".
const QList<Option>& options() {
  static const QList<Option> table = {
      {QStringLiteral("target"), QStringLiteral("Focus"), QStringLiteral("crosshair")},
      {QStringLiteral("bolt"), QStringLiteral("Sprint"), QStringLiteral("lightning")},
      {QStringLiteral("shield"), QStringLiteral("Protect"), QStringLiteral("shield")},
      {QStringLiteral("timer"), QStringLiteral("Timer"), QStringLiteral("timer")},
      {QStringLiteral("brain"), QStringLiteral("Think"), QStringLiteral("brain")},
      {QStringLiteral("terminal"), QStringLiteral("Code"), QStringLiteral("terminal-window")},
      {QStringLiteral("laptop"), QStringLiteral("Work"), QStringLiteral("laptop")},
      {QStringLiteral("book"), QStringLiteral("Study"), QStringLiteral("book-open")},
      {QStringLiteral("pencil"), QStringLiteral("Write"), QStringLiteral("pencil-simple")},
      {QStringLiteral("paint"), QStringLiteral("Design"), QStringLiteral("paint-brush")},
      {QStringLiteral("globe"), QStringLiteral("Research"), QStringLiteral("magnifying-glass")},
      {QStringLiteral("chat"), QStringLiteral("Comms"), QStringLiteral("chats-circle")},
      {QStringLiteral("calendar"), QStringLiteral("Plan"), QStringLiteral("calendar-dots")},
      {QStringLiteral("flame"), QStringLiteral("Deep"), QStringLiteral("fire")},
      {QStringLiteral("leaf"), QStringLiteral("Calm"), QStringLiteral("leaf")},
  };
  return table;
}

namespace {
// Each value must be a current id, since the lookup is done once and its result is not looked up
// again.
const QHash<QString, QString>& retiredIconIDs() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("sparkles"), QStringLiteral("target")}, {QStringLiteral("lock"), QStringLiteral("shield")},
      {QStringLiteral("flag"), QStringLiteral("target")},     {QStringLiteral("hammer"), QStringLiteral("paint")},
      {QStringLiteral("wand"), QStringLiteral("paint")},
  };
  return table;
}

// Emoji stored by the earliest editions; keys match exactly, variation selector included.
const QHash<QString, QString>& legacyIconIDs() {
  // Values may be retired ids, as with "sparkles"; normalizedID passes them through
  // retiredIconIDs.
  static const QHash<QString, QString> table = {
      {emoji({0x1F3AF}), QStringLiteral("target")},
      {emoji({0x26A1}), QStringLiteral("bolt")},
      {emoji({0x1F6E1, 0xFE0F}), QStringLiteral("shield")},
      {emoji({0x2728}), QStringLiteral("sparkles")},
      {emoji({0x23F1, 0xFE0F}), QStringLiteral("timer")},
      {emoji({0x270D, 0xFE0F}), QStringLiteral("pencil")},
      {emoji({0x1F4BB}), QStringLiteral("laptop")},
  };
  return table;
}

// Values are returned without another lookup, so any key that can get this far must map to a
// current id. Keys that are current ids or retired ones, such as "bolt" or "sparkles", are
// answered by the earlier steps.
const QHash<QString, QString>& legacySymbolIDs() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("target"), QStringLiteral("target")},
      {QStringLiteral("bolt.fill"), QStringLiteral("bolt")},
      {QStringLiteral("shield.fill"), QStringLiteral("shield")},
      {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
      {QStringLiteral("timer"), QStringLiteral("timer")},
      {QStringLiteral("pencil"), QStringLiteral("pencil")},
      {QStringLiteral("chevron.left.slash.chevron.right"), QStringLiteral("terminal")},
      {QStringLiteral("laptopcomputer"), QStringLiteral("laptop")},
      {QStringLiteral("brain.head.profile"), QStringLiteral("brain")},
      {QStringLiteral("bolt"), QStringLiteral("bolt")},
      {QStringLiteral("shield"), QStringLiteral("shield")},
      {QStringLiteral("book.closed"), QStringLiteral("book")},
      {QStringLiteral("paintbrush"), QStringLiteral("paint")},
      {QStringLiteral("magnifyingglass"), QStringLiteral("globe")},
      {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("chat")},
      {QStringLiteral("flame"), QStringLiteral("flame")},
      {QStringLiteral("leaf"), QStringLiteral("leaf")},
  };
  return table;
}

bool isOption(const QString& id) {
  const auto& all = options();
  return std::any_of(all.begin(), all.end(), [&](const Option& o) { return o.id == id; });
}
}  // namespace

// Tries current ids, retired ids, emoji and old symbol names in that order, and the first hit
// wins. The result is a current id, so normalising it again changes nothing. Matching is
// case-sensitive after trimming, and unknown text gives "target".
QString normalizedID(const QString& raw) {
  const QString value = raw.trimmed();
  if (value.isEmpty()) return kTarget;
  if (isOption(value)) return value;
  if (const auto it = retiredIconIDs().constFind(value); it != retiredIconIDs().cend()) return *it;
  // Needs two steps because an emoji may lead to a retired id: U+2728 gives "sparkles", then
  // "target". The default argument keeps an id that isn't retired, so U+26A1 stays "bolt".
  if (const auto it = legacyIconIDs().constFind(value); it != legacyIconIDs().cend())
    return retiredIconIDs().value(*it, *it);
  if (const auto it = legacySymbolIDs().constFind(value); it != legacySymbolIDs().cend()) return *it;
  return kTarget;
}

// Accepts any stored form, since it normalises first: "paintbrush" becomes "paint" and yields
// "paint-brush".
QString symbolName(const QString& raw) {
  const QString id = normalizedID(raw);
  for (const auto& option : options())
    if (option.id == id) return option.symbolName;
  // Matches the symbol of the "target" option, so the two should change together.
  return QStringLiteral("crosshair");
}

}  // namespace PresetIconCatalog
