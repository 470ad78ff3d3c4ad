#include "platform/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <cstring>
#include <functional>

namespace PropertyList {

namespace {
// Seconds between 1970-01-01 and 2001-01-01, the reference date of property lists.
constexpr double kReferenceOffset = 978307200.0;
}

Kind kindOf(const QVariant& value) {
  if (!value.isValid()) return Kind::Invalid;
  switch (value.typeId()) {
    case QMetaType::QByteArray: return Kind::Data;
    case QMetaType::QString: return Kind::String;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return Kind::Real;
    case QMetaType::Bool: return Kind::Boolean;
    case QMetaType::QDateTime: return Kind::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return Kind::Array;
    case QMetaType::QVariantMap: return Kind::Dictionary;
    default: return Kind::Invalid;
  }
}

bool isValid(const QVariant& value) {
  switch (kindOf(value)) {
    case Kind::Invalid: return false;
    case Kind::Date: {
      // The XML form writes four-digit years only.
      const QDateTime date = value.toDateTime();
      if (!date.isValid()) return false;
      const int year = date.toUTC().date().year();
      return year >= 1 && year <= 9999;
    }
    case Kind::Array: {
      if (value.typeId() == QMetaType::QStringList) return true;
      const auto list = value.toList();
      for (const auto& item : list)
        if (!isValid(item)) return false;
      return true;
    }
    case Kind::Dictionary: {
      const auto map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!isValid(it.value())) return false;
      return true;
    }
    default: return true;
  }
}

// ---------------------------------------------------------------- binary form

namespace {

class BinaryWriter {
 public:
  QByteArray write(const QVariant& root) {
    flatten(root);
    const int refSize = bytesFor(quint64(objects_.size()));
    QByteArray out("bplist00");
    QList<quint64> offsets;
    offsets.reserve(objects_.size());
    for (const auto& object : objects_) {
      offsets.append(quint64(out.size()));
      encode(out, object, refSize);
    }
    const quint64 tableOffset = quint64(out.size());
    const int offsetSize = bytesFor(tableOffset);
    for (quint64 offset : offsets) appendSized(out, offset, offsetSize);
    // Trailer: 6 unused bytes, offset size, ref size, object count, top object, table offset.
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendSized(out, quint64(objects_.size()), 8);
    appendSized(out, 0, 8);
    appendSized(out, tableOffset, 8);
    return out;
  }

 private:
  struct Object {
    QVariant value;
    QList<int> refs;  // children for arrays; keys then values for dictionaries
  };

  int flatten(const QVariant& value) {
    const int index = int(objects_.size());
    objects_.append({value, {}});
    const Kind kind = kindOf(value);
    if (kind == Kind::Array) {
      const auto list = value.toList();
      QList<int> refs;
      for (const auto& item : list) refs.append(flatten(item));
      objects_[index].refs = refs;
    } else if (kind == Kind::Dictionary) {
      const auto map = value.toMap();  // sorted keys: deterministic output
      QList<int> keys, values;
      for (auto it = map.cbegin(); it != map.cend(); ++it) keys.append(flatten(it.key()));
      for (auto it = map.cbegin(); it != map.cend(); ++it) values.append(flatten(it.value()));
      objects_[index].refs = keys + values;
    }
    return index;
  }

  static int bytesFor(quint64 n) {
    if (n <= 0xFF) return 1;
    if (n <= 0xFFFF) return 2;
    if (n <= 0xFFFFFFFFull) return 4;
    return 8;
  }

  static void appendSized(QByteArray& out, quint64 n, int size) {
    for (int i = size - 1; i >= 0; --i) out.append(char((n >> (8 * i)) & 0xFF));
  }

  static void marker(QByteArray& out, int high, qsizetype count) {
    if (count < 15) {
      out.append(char((high << 4) | int(count)));
      return;
    }
    out.append(char((high << 4) | 0xF));
    appendInteger(out, qint64(count));
  }

  static void appendInteger(QByteArray& out, qint64 v) {
    if (v < 0) {
      out.append(char(0x13));
      appendSized(out, quint64(v), 8);
    } else if (v <= 0xFF) {
      out.append(char(0x10));
      appendSized(out, quint64(v), 1);
    } else if (v <= 0xFFFF) {
      out.append(char(0x11));
      appendSized(out, quint64(v), 2);
    } else if (v <= 0xFFFFFFFFll) {
      out.append(char(0x12));
      appendSized(out, quint64(v), 4);
    } else {
      out.append(char(0x13));
      appendSized(out, quint64(v), 8);
    }
  }

  static void appendDouble(QByteArray& out, double d) {
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    appendSized(out, bits, 8);
  }

  void encode(QByteArray& out, const Object& object, int refSize) const {
    const QVariant& v = object.value;
    switch (kindOf(v)) {
      case Kind::Boolean: out.append(char(v.toBool() ? 0x09 : 0x08)); break;
      case Kind::Integer: appendInteger(out, v.toLongLong()); break;
      case Kind::Real:
        out.append(char(0x23));
        appendDouble(out, v.toDouble());
        break;
      case Kind::Date:
        out.append(char(0x33));
        appendDouble(out, double(v.toDateTime().toMSecsSinceEpoch()) / 1000.0 - kReferenceOffset);
        break;
      case Kind::Data: {
        const QByteArray bytes = v.toByteArray();
        marker(out, 0x4, bytes.size());
        out.append(bytes);
        break;
      }
      case Kind::String: {
        const QString s = v.toString();
        bool ascii = true;
        for (QChar c : s)
          if (c.unicode() > 0x7F) { ascii = false; break; }
        if (ascii) {
          marker(out, 0x5, s.size());
          out.append(s.toLatin1());
        } else {
          marker(out, 0x6, s.size());
          for (QChar c : s) appendSized(out, c.unicode(), 2);
        }
        break;
      }
      case Kind::Array:
        marker(out, 0xA, object.refs.size());
        for (int ref : object.refs) appendSized(out, quint64(ref), refSize);
        break;
      case Kind::Dictionary:
        marker(out, 0xD, object.refs.size() / 2);
        for (int ref : object.refs) appendSized(out, quint64(ref), refSize);
        break;
      case Kind::Invalid: break;
    }
  }

  QList<Object> objects_;
};

}  // namespace

std::optional<QByteArray> binary(const QVariant& value) {
  if (!isValid(value)) return std::nullopt;
  return BinaryWriter().write(value);
}

// ---------------------------------------------------------------- XML form

namespace {

bool xmlCarries(char16_t u) {
  return u == u'\t' || u == u'\n' || u == u'\r' || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD);
}

// The text as the file carries it: characters XML forbids as U+FFFD.
QString asWritten(const QString& text) {
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out.at(i);
    if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    if (!xmlCarries(c.unicode())) out[i] = QChar(QChar::ReplacementCharacter);
  }
  return out;
}

// XML cannot carry every string. Characters it forbids (most control
// characters, unpaired surrogates, U+FFFE, U+FFFF) are written as U+FFFD, so
// one odd value never makes the whole file unreadable; a carriage return goes
// as a character reference, which the reader's line-end handling leaves alone.
void writeText(QXmlStreamWriter& w, const QString& name, const QString& text) {
  w.writeStartElement(name);
  QString run;
  const auto flush = [&] {
    if (!run.isEmpty()) w.writeCharacters(run);
    run.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      run += c;
      run += text.at(++i);
      continue;
    }
    const char16_t u = c.unicode();
    if (u == u'\r') {
      flush();
      w.writeEntityReference(QStringLiteral("#13"));
      continue;
    }
    run += xmlCarries(u) ? c : QChar(QChar::ReplacementCharacter);
  }
  flush();
  w.writeEndElement();
}

void writeValue(QXmlStreamWriter& w, const QVariant& v) {
  switch (kindOf(v)) {
    case Kind::Data: w.writeTextElement("data", QString::fromLatin1(v.toByteArray().toBase64())); break;
    case Kind::String: writeText(w, QStringLiteral("string"), v.toString()); break;
    case Kind::Integer: w.writeTextElement("integer", QString::number(v.toLongLong())); break;
    case Kind::Real: w.writeTextElement("real", QString::number(v.toDouble(), 'g', 17)); break;
    case Kind::Boolean: w.writeEmptyElement(v.toBool() ? "true" : "false"); break;
    case Kind::Date:
      w.writeTextElement("date", v.toDateTime().toUTC().toString(Qt::ISODateWithMs));
      break;
    case Kind::Array: {
      w.writeStartElement("array");
      for (const auto& item : v.toList()) writeValue(w, item);
      w.writeEndElement();
      break;
    }
    case Kind::Dictionary: {
      w.writeStartElement("dict");
      const auto map = v.toMap();
      // In the order of the keys as written, which is the order they read
      // back in; keys that differ only in characters XML cannot carry are one
      // key in the file (the first), so the file reads back as written.
      QMap<QString, QVariantMap::const_iterator> byWrittenKey;
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString key = asWritten(it.key());
        if (isValid(it.value()) && !byWrittenKey.contains(key)) byWrittenKey.insert(key, it);
      }
      for (const auto& it : std::as_const(byWrittenKey)) {
        writeText(w, QStringLiteral("key"), it.key());
        writeValue(w, it.value());
      }
      w.writeEndElement();
      break;
    }
    case Kind::Invalid: break;
  }
}


std::optional<QVariant> readAfterStart(QXmlStreamReader& r, int depth) {
  const auto name = r.name();
  if ((name == u"dict" || name == u"array") && depth >= kMaxXmlDepth) return std::nullopt;
  if (name == u"dict") {
    QVariantMap map;
    while (r.readNextStartElement()) {
      if (r.name() != u"key") return std::nullopt;
      const QString key = r.readElementText();
      if (r.hasError() || !r.readNextStartElement()) return std::nullopt;
      auto value = readAfterStart(r, depth + 1);
      if (!value) return std::nullopt;
      map.insert(key, *value);
    }
    return r.hasError() ? std::nullopt : std::optional<QVariant>(map);
  }
  if (name == u"array") {
    QVariantList list;
    while (r.readNextStartElement()) {
      auto value = readAfterStart(r, depth + 1);
      if (!value) return std::nullopt;
      list.append(*value);
    }
    return r.hasError() ? std::nullopt : std::optional<QVariant>(list);
  }
  if (name == u"true" || name == u"false") {
    const bool b = name == u"true";
    r.skipCurrentElement();
    return QVariant(b);
  }
  const QString text = r.readElementText();
  if (r.hasError()) return std::nullopt;
  if (name == u"string") return QVariant(text);
  if (name == u"data") return QVariant(QByteArray::fromBase64(text.toLatin1()));
  if (name == u"integer") {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<QVariant>(QVariant(qint64(n))) : std::nullopt;
  }
  if (name == u"real") {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? std::optional<QVariant>(QVariant(d)) : std::nullopt;
  }
  if (name == u"date") {
    QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!dt.isValid()) return std::nullopt;
    return QVariant(dt.toUTC());
  }
  return std::nullopt;
}

}  // namespace

QByteArray toXml(const QVariantMap& root) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(1);
  w.writeStartDocument();
  w.writeDTD(QStringLiteral(
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
  w.writeStartElement("plist");
  w.writeAttribute("version", "1.0");
  writeValue(w, root);
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

std::optional<QVariantMap> fromXml(const QByteArray& xml) {
  QXmlStreamReader r(xml);
  if (!r.readNextStartElement() || r.name() != u"plist") return std::nullopt;
  if (!r.readNextStartElement()) return std::nullopt;
  if (r.name() != u"dict") return std::nullopt;
  auto value = readAfterStart(r, 0);
  if (!value || r.hasError()) return std::nullopt;
  return value->toMap();
}

QString describe(const QVariant& value) {
  if (!value.isValid()) return QStringLiteral("<absent>");
  return QStringLiteral("%1(%2)").arg(QString::fromLatin1(value.typeName()), value.toString());
}

}  // namespace PropertyList
