#pragma once
// The properties of the property-list reader and writers that the fuzz target
// checks and the seed-corpus test replays: any bytes are rejected or read as a
// dictionary whose XML form reads back to the same XML, and whose binary form
// (when it is a valid property list) reads back to that same value.
#include "platform/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <optional>

// Reads the subset of the binary format that PropertyList::binary writes
// (one object per value, no sets or uids), to check that writer's output.
class BinaryPropertyListReader {
 public:
  explicit BinaryPropertyListReader(const QByteArray& data) : data_(data) {}

  std::optional<QVariant> read() {
    if (data_.size() < 8 + 32 || !data_.startsWith("bplist00")) return std::nullopt;
    const qsizetype trailer = data_.size() - 32;
    offsetSize_ = int(uchar(data_[trailer + 6]));
    refSize_ = int(uchar(data_[trailer + 7]));
    const auto count = number(trailer + 8, 8);
    const auto top = number(trailer + 16, 8);
    const auto table = number(trailer + 24, 8);
    if (!count || !top || !table || !validSize(offsetSize_) || !validSize(refSize_)) return std::nullopt;
    count_ = *count;
    table_ = *table;
    if (count_ > quint64(data_.size()) || *top >= count_ || table_ + count_ * quint64(offsetSize_) > quint64(trailer))
      return std::nullopt;
    return object(*top, 0);
  }

 private:
  static bool validSize(int n) { return n == 1 || n == 2 || n == 4 || n == 8; }

  std::optional<quint64> number(quint64 at, int size) const {
    if (at + quint64(size) > quint64(data_.size())) return std::nullopt;
    quint64 n = 0;
    for (int i = 0; i < size; ++i) n = (n << 8) | uchar(data_[qsizetype(at) + i]);
    return n;
  }

  // A count in the marker's low half, or in the integer object after it.
  std::optional<quint64> length(int low, quint64& at) const {
    if (low != 0xF) return quint64(low);
    const auto marker = number(at++, 1);
    if (!marker || (*marker >> 4) != 0x1) return std::nullopt;
    const int size = 1 << (*marker & 0xF);
    const auto n = number(at, size);
    at += quint64(size);
    return n;
  }

  std::optional<QVariant> object(quint64 index, int depth) const {
    if (index >= count_ || depth > 1000) return std::nullopt;
    const auto offset = number(table_ + index * quint64(offsetSize_), offsetSize_);
    if (!offset || *offset >= table_) return std::nullopt;
    quint64 at = *offset;
    const auto marker = number(at++, 1);
    if (!marker) return std::nullopt;
    const int high = int(*marker >> 4), low = int(*marker & 0xF);
    switch (high) {
      case 0x0:
        if (low == 0x8 || low == 0x9) return QVariant(low == 0x9);
        return std::nullopt;
      case 0x1: {
        const auto n = number(at, 1 << low);
        if (!n || low > 3) return std::nullopt;
        return QVariant(qint64(*n));
      }
      case 0x2:
      case 0x3: {
        const auto bits = number(at, 8);
        if (!bits || low != 3) return std::nullopt;
        double d;
        std::memcpy(&d, &*bits, sizeof d);
        if (high == 0x2) return QVariant(d);
        const double msecs = std::round((d + 978307200.0) * 1000.0);
        return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC));
      }
      case 0x4:
      case 0x5:
      case 0x6: {
        const auto n = length(low, at);
        const quint64 unit = high == 0x6 ? 2 : 1;
        if (!n || *n > table_ || at + *n * unit > table_) return std::nullopt;
        const QByteArray bytes = data_.mid(qsizetype(at), qsizetype(*n * unit));
        if (high == 0x4) return QVariant(bytes);
        if (high == 0x5) return QVariant(QString::fromLatin1(bytes));
        QString text;
        for (qsizetype i = 0; i < bytes.size(); i += 2) text += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
        return QVariant(text);
      }
      case 0xA:
      case 0xD: {
        const auto n = length(low, at);
        const quint64 refs = high == 0xD && n ? *n * 2 : n.value_or(0);
        if (!n || at + refs * quint64(refSize_) > table_) return std::nullopt;
        QVariantList items;
        for (quint64 i = 0; i < refs; ++i) {
          const auto ref = number(at + i * quint64(refSize_), refSize_);
          if (!ref) return std::nullopt;
          auto item = object(*ref, depth + 1);
          if (!item) return std::nullopt;
          items.append(*item);
        }
        if (high == 0xA) return QVariant(items);
        QVariantMap map;
        for (quint64 i = 0; i < *n; ++i) {
          if (items[qsizetype(i)].typeId() != QMetaType::QString) return std::nullopt;
          map.insert(items[qsizetype(i)].toString(), items[qsizetype(*n + i)]);
        }
        return QVariant(map);
      }
      default: return std::nullopt;
    }
  }

  const QByteArray& data_;
  int offsetSize_ = 0, refSize_ = 0;
  quint64 count_ = 0, table_ = 0;
};

inline QString propertyListViolation(const QByteArray& bytes) {
  const auto value = PropertyList::fromXml(bytes);
  if (!value) return {};
  const QByteArray xml = PropertyList::toXml(*value);
  const auto again = PropertyList::fromXml(xml);
  if (!again) return QStringLiteral("the written XML does not read back:\n") + QString::fromUtf8(xml);
  if (PropertyList::toXml(*again) != xml)
    return QStringLiteral("the written XML reads back to another value:\n%1\nthen\n%2")
        .arg(QString::fromUtf8(xml), QString::fromUtf8(PropertyList::toXml(*again)));
  if (!PropertyList::isValid(*again)) return {};
  const auto binary = PropertyList::binary(*again);
  if (!binary) return QStringLiteral("no binary form for a valid property list");
  if (PropertyList::binary(*again) != binary) return QStringLiteral("the binary form is not deterministic");
  const auto decoded = BinaryPropertyListReader(*binary).read();
  if (!decoded || decoded->typeId() != QMetaType::QVariantMap) return QStringLiteral("the binary form does not read");
  if (PropertyList::toXml(decoded->toMap()) != xml)
    return QStringLiteral("the binary form reads back to another value:\n%1\nthen\n%2")
        .arg(QString::fromUtf8(xml), QString::fromUtf8(PropertyList::toXml(decoded->toMap())));
  return {};
}
