#pragma once
// Typed property-list values as used by the user defaults database.
//
// A value is a QVariant holding one of: QByteArray (data), QString (string),
// qint64/int (integer), double (real), bool (boolean), QDateTime (date),
// QVariantList (array) or QVariantMap (dictionary). An invalid QVariant means
// "absent", which is distinct from every present value.
#include <QByteArray>
#include <QVariant>
#include <optional>

namespace PropertyList {

enum class Kind { Invalid, Data, String, Integer, Real, Boolean, Date, Array, Dictionary };

Kind kindOf(const QVariant& value);

// True when the value and everything inside it is one of the property-list kinds.
bool isValid(const QVariant& value);

// Binary property list ("bplist00", format version 1.0). Deterministic: the same
// value always gives the same bytes. Answers nothing for a value that is not a
// valid property list.
std::optional<QByteArray> binary(const QVariant& value);

// XML property-list document of a dictionary, and its reader. The reader answers
// nothing for malformed input, or for arrays and dictionaries nested deeper
// than kMaxXmlDepth (a damaged file must not exhaust the stack); it never throws.
inline constexpr int kMaxXmlDepth = 256;
QByteArray toXml(const QVariantMap& root);
std::optional<QVariantMap> fromXml(const QByteArray& xml);

// A stable textual rendering for values that are not property lists.
QString describe(const QVariant& value);

}  // namespace PropertyList
