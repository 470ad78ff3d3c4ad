/*
 * Frames, reads and writes the JSON messages exchanged with the browser extension. Received bytes
 * go through FrameReader::append, and next hands them out as single payloads for parseRequest or
 * parseExtensionMessage to check. A failed parse returns no message and puts the reason in the
 * error string, if one was passed. The encode functions write the same fields the parsers read,
 * and frame adds the length prefix. Only the reader keeps state between calls; replyFits checks a
 * parsed reply against the operation it should answer.
 */
#include "platform/BrowserExtensionProtocol.h"

#include "ExtensionIdentity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <utility>

namespace BrowserExtensionProtocol {

namespace {

// JSON numbers are doubles: an id is a whole number the double holds exactly.
constexpr double kMaxExactInteger = 9007199254740991.0;

// Accepts only a JSON number that is finite, whole and between the minimum and the exact limit, so
// the cast loses nothing. With a minimum of 0, the values 3.5, -1 and the string "3" all give
// none.
std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 minimum) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  if (!std::isfinite(d) || d != std::floor(d) || d < double(minimum) || d > kMaxExactInteger) return std::nullopt;
  return qint64(d);
}

// Callers write "return fail(...), std::nullopt": the comma operator stores the reason first and
// then returns the empty optional.
bool fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

std::optional<QJsonObject> objectOf(const QByteArray& payload, QString* error) {
  // The size is checked before parsing, so an oversized payload costs no parsing work.
  if (payload.size() > kMaxMessageBytes) {
    fail(error, QStringLiteral("message too large"));
    return std::nullopt;
  }
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    fail(error, QStringLiteral("malformed JSON: ") + parseError.errorString());
    return std::nullopt;
  }
  if (!document.isObject()) {
    fail(error, QStringLiteral("not a JSON object"));
    return std::nullopt;
  }
  return document.object();
}

// Only type and length are checked here: a missing field, another type or too long a text gives
// none, while an empty string passes.
std::optional<QString> urlField(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isString()) return std::nullopt;
  const QString text = value.toString();
  if (text.size() > kMaxURLLength) return std::nullopt;
  return text;
}

// Used in both directions, by operationName for writing and by parseRequest for reading. An
// operation without a row here would be written with an empty name and refused when read.
const std::pair<Operation, const char*> kOperations[] = {
    {Operation::activeTab, "activeTab"},
    {Operation::redirectActive, "redirectActive"},
    {Operation::listTabs, "listTabs"},
    {Operation::redirectTab, "redirectTab"},
    {Operation::listWindows, "listWindows"},
};

}  // namespace

QString extensionID() { return QStringLiteral(KELVO_EXTENSION_ID); }

QString extensionOrigin() { return QStringLiteral("chrome-extension://") + extensionID() + QLatin1Char('/'); }

// Puts a four-byte length before the payload, so five bytes of JSON become nine bytes whose first
// four hold the number 5.
QByteArray frame(const QByteArray& payload) {
  const quint32 length = quint32(payload.size());
  QByteArray out(sizeof length, Qt::Uninitialized);
  std::memcpy(out.data(), &length, sizeof length);  // the machine's own order, as the browser writes it
  out += payload;
  return out;
}

void FrameReader::append(const QByteArray& bytes) {
  // Drops the rest of a message that next refused as too large. With skip_ at 100, a chunk of 60
  // leaves 40 to skip; of a following chunk of 50, the first 40 bytes are dropped and 10 are
  // buffered.
  if (skip_ >= bytes.size()) {
    skip_ -= bytes.size();
    return;
  }
  buffer_.append(bytes.constData() + skip_, bytes.size() - qsizetype(skip_));
  skip_ = 0;
}

// Takes at most one message per call, so a caller repeats it until needMore to empty the buffer.
// After tooLarge the reader can go on: it continues at the message that follows.
FrameReader::Status FrameReader::next(QByteArray* payload) {
  if (skip_ > 0) return Status::needMore;
  quint32 length = 0;
  if (buffer_.size() < qsizetype(sizeof length)) return Status::needMore;
  // Copied rather than read through a cast pointer, since the buffer's bytes need not be aligned
  // for a 32-bit number.
  std::memcpy(&length, buffer_.constData(), sizeof length);
  if (qint64(length) > qint64(limit_)) {
    // The part of the refused message that has already arrived. If the length says 5000, is over
    // the limit and 1004 bytes are buffered, held is 1000, the buffer is emptied and skip_ becomes
    // 4000. If the whole message is there, skip_ is 0 and the bytes after it stay.
    const qsizetype held = qMin(buffer_.size() - qsizetype(sizeof length), qsizetype(length));
    // The caller gets only the beginning, which is enough for replyIDOf to look for the id of the
    // refused reply.
    if (payload) *payload = buffer_.mid(sizeof length, qMin(held, kOversizeHeadBytes));
    buffer_.remove(0, qsizetype(sizeof length) + held);
    skip_ = qint64(length) - held;
    return Status::tooLarge;
  }
  // The length stays in the buffer as well, so the next call reads it again once more bytes have
  // come.
  if (buffer_.size() < qsizetype(sizeof length) + qsizetype(length)) return Status::needMore;
  if (payload) *payload = buffer_.mid(sizeof length, length);
  buffer_.remove(0, qsizetype(sizeof length) + qsizetype(length));
  return Status::frame;
}

QString operationName(Operation op) {
  for (const auto& [value, name] : kOperations)
    if (value == op) return QString::fromLatin1(name);
  return {};
}

// Writes the addresses and the tab numbers only for the operations whose requests parseRequest
// demands them in.
QByteArray encode(const Request& request) {
  QJsonObject object{{QStringLiteral("id"), double(request.id)}, {QStringLiteral("op"), operationName(request.op)}};
  if (request.op == Operation::redirectActive || request.op == Operation::redirectTab) {
    object.insert(QStringLiteral("expected"), request.expected);
    object.insert(QStringLiteral("target"), request.target);
  }
  if (request.op == Operation::redirectTab) {
    object.insert(QStringLiteral("windowId"), double(request.windowID));
    object.insert(QStringLiteral("tabId"), double(request.tabID));
  }
  // A start of zero is left out, and parseRequest accepts a listing without one.
  if (request.op == Operation::listTabs && request.start > 0) object.insert(QStringLiteral("start"), double(request.start));
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Request> parseRequest(const QByteArray& payload, QString* error) {
  const auto object = objectOf(payload, error);
  if (!object) return std::nullopt;
  Request request;
  // Ids begin at 1; zero is refused both here and in replies.
  const auto id = wholeNumber(object->value(QStringLiteral("id")), 1);
  if (!id) return fail(error, QStringLiteral("missing or bad id")), std::nullopt;
  request.id = *id;
  // A missing op or one that is not a string reads as empty text, matches no name in the table and
  // is refused as unknown.
  const QString op = object->value(QStringLiteral("op")).toString();
  bool known = false;
  for (const auto& [value, name] : kOperations) {
    if (op == QLatin1String(name)) {
      request.op = value;
      known = true;
    }
  }
  if (!known) return fail(error, QStringLiteral("unknown operation")), std::nullopt;
  if (request.op == Operation::redirectActive || request.op == Operation::redirectTab) {
    const auto expected = urlField(*object, "expected");
    const auto target = urlField(*object, "target");
    if (!expected || !target) return fail(error, QStringLiteral("missing or bad URL")), std::nullopt;
    request.expected = *expected;
    request.target = *target;
  }
  if (request.op == Operation::redirectTab) {
    const auto window = wholeNumber(object->value(QStringLiteral("windowId")), 0);
    const auto tab = wholeNumber(object->value(QStringLiteral("tabId")), 0);
    if (!window || !tab) return fail(error, QStringLiteral("missing or bad tab")), std::nullopt;
    request.windowID = *window;
    request.tabID = *tab;
  }
  // Start is optional, but once present it has to be valid: a bad value refuses the request
  // instead of falling back to the beginning of the list.
  if (request.op == Operation::listTabs && object->contains(QStringLiteral("start"))) {
    const auto start = wholeNumber(object->value(QStringLiteral("start")), 0);
    if (!start || *start > kMaxTabs) return fail(error, QStringLiteral("bad start")), std::nullopt;
    request.start = *start;
  }
  return request;
}

// Reads the two optional flags first, since they may come with any kind of message. After that, an
// op marks a message the extension sends by itself, and a message without one has to be a reply
// with an id.
std::optional<ExtensionMessage> parseExtensionMessage(const QByteArray& payload, QString* error) {
  const auto object = objectOf(payload, error);
  if (!object) return std::nullopt;
  ExtensionMessage message;
  for (const auto& [key, field] : {std::pair{"focused", &ExtensionMessage::focused},
                                   std::pair{"incognito", &ExtensionMessage::incognitoAllowed}}) {
    const QJsonValue value = object->value(QLatin1String(key));
    // An absent flag stays unset, which is different from false; a flag of the wrong type refuses
    // the whole message.
    if (value.isUndefined()) continue;
    if (!value.isBool()) return fail(error, QStringLiteral("bad ") + QLatin1String(key)), std::nullopt;
    message.*field = value.toBool();
  }
  if (object->contains(QStringLiteral("op"))) {
    const QString op = object->value(QStringLiteral("op")).toString();
    if (op == QLatin1String("focus")) {
      // The flag is optional in other messages, but a focus message says nothing without it.
      if (!message.focused) return fail(error, QStringLiteral("missing focused")), std::nullopt;
      message.kind = ExtensionMessage::Kind::focus;
      return message;
    }
    if (op == QLatin1String("windows")) {
      const QJsonValue value = object->value(QStringLiteral("windows"));
      // The limit applies to the array as sent, before unusable entries are passed over.
      if (!value.isArray() || value.toArray().size() > kMaxWindows)
        return fail(error, QStringLiteral("bad windows")), std::nullopt;
      message.kind = ExtensionMessage::Kind::windows;
      // A window twice, or in a state no browser has, would count as more
      // windows on screen than there are: such a list is refused whole.
      static const QStringList states{QStringLiteral("normal"), QStringLiteral("minimized"), QStringLiteral("maximized"),
                                      QStringLiteral("fullscreen"), QStringLiteral("locked-fullscreen")};
      QSet<qint64> ids;
      for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject w = entry.toObject();
        const auto id = wholeNumber(w.value(QStringLiteral("id")), 0);
        const auto tabs = wholeNumber(w.value(QStringLiteral("tabs")), 0);
        const QJsonValue type = w.value(QStringLiteral("type")), state = w.value(QStringLiteral("state"));
        const QJsonValue incognito = w.value(QStringLiteral("incognito"));
        // An entry with a missing or mistyped field costs only that window. The two checks after
        // this one are stricter and refuse the list, but they see only entries that are otherwise
        // well formed.
        if (!entry.isObject() || !id || !tabs || !type.isString() || type.toString().size() > 32 ||
            !state.isString() || state.toString().size() > 32 || !incognito.isBool())
          continue;
        if (!states.contains(state.toString())) return fail(error, QStringLiteral("unknown window state")), std::nullopt;
        if (ids.contains(*id)) return fail(error, QStringLiteral("a window listed twice")), std::nullopt;
        ids.insert(*id);
        Window window{*id, type.toString(), incognito.toBool(), state.toString()};
        window.tabs = *tabs;
        // Bounds a browser leaves out (a window not placed yet) stay 0.
        for (const auto& [key, field] : {std::pair{"left", &Window::left}, std::pair{"top", &Window::top},
                                         std::pair{"width", &Window::width}, std::pair{"height", &Window::height}}) {
          const QJsonValue v = w.value(QLatin1String(key));
          // The limit of a million keeps the cast within range. Fractions are cut towards zero, so
          // -10.7 becomes -10.
          if (v.isDouble() && std::abs(v.toDouble()) < 1e6) window.*field = qint64(v.toDouble());
        }
        message.windows.append(window);
      }
      return message;
    }
    if (op != QLatin1String("hello")) return fail(error, QStringLiteral("unknown operation")), std::nullopt;
    message.kind = ExtensionMessage::Kind::hello;
    const QJsonValue version = object->value(QStringLiteral("version"));
    if (!version.isString() || version.toString().size() > 64)
      return fail(error, QStringLiteral("missing or bad version")), std::nullopt;
    message.version = version.toString();
    return message;
  }

  // With no op the message must be a reply, and its id tells which request it answers.
  message.kind = ExtensionMessage::Kind::reply;
  const auto id = wholeNumber(object->value(QStringLiteral("id")), 1);
  if (!id) return fail(error, QStringLiteral("missing or bad id")), std::nullopt;
  message.id = *id;
  const QJsonValue ok = object->value(QStringLiteral("ok"));
  if (!ok.isBool()) return fail(error, QStringLiteral("missing or bad ok")), std::nullopt;
  message.ok = ok.toBool();
  if (!message.ok) {
    // A failure always carries a reason, however short it has to be cut.
    message.error = object->value(QStringLiteral("error")).toString().left(kMaxErrorLength);
    if (message.error.isEmpty()) message.error = QStringLiteral("unspecified failure");
    // A failure is complete with its reason, so any answer fields beside it are not looked at.
    return message;
  }

  // Counts the kinds of answer present. A bare ok gives 0, and a url together with noWindow gives
  // 2; both are refused, so a parsed success has one clear meaning.
  int shapes = 0;
  if (object->contains(QStringLiteral("url"))) {
    message.url = urlField(*object, "url");
    if (!message.url) return fail(error, QStringLiteral("bad url")), std::nullopt;
    ++shapes;
  }
  if (object->contains(QStringLiteral("noWindow"))) {
    // Only the value true is accepted, because the field's presence is itself the answer.
    if (object->value(QStringLiteral("noWindow")) != QJsonValue(true))
      return fail(error, QStringLiteral("bad noWindow")), std::nullopt;
    message.noWindow = true;
    ++shapes;
  }
  if (object->contains(QStringLiteral("result"))) {
    const QString result = object->value(QStringLiteral("result")).toString();
    if (result != kRedirected && result != kSkipped) return fail(error, QStringLiteral("bad result")), std::nullopt;
    message.result = result;
    ++shapes;
  }
  if (object->contains(QStringLiteral("tabs"))) {
    const QJsonValue value = object->value(QStringLiteral("tabs"));
    if (!value.isArray() || value.toArray().size() > kMaxTabs)
      return fail(error, QStringLiteral("bad tabs")), std::nullopt;
    // One bad entry (an address over the limit, a missing id) costs that tab,
    // never the listing: else one page could hide every other tab.
    QList<Tab> tabs;
    for (const QJsonValue& entry : value.toArray()) {
      const QJsonObject tabObject = entry.toObject();
      const auto window = wholeNumber(tabObject.value(QStringLiteral("windowId")), 0);
      const auto tab = wholeNumber(tabObject.value(QStringLiteral("tabId")), 0);
      const auto url = urlField(tabObject, "url");
      const QJsonValue truncated = tabObject.value(QStringLiteral("truncated"));
      // The truncated mark may be left out, in which case toBool below reads it as false; any
      // other non-boolean value drops the entry.
      if (!entry.isObject() || !window || !tab || !url || !(truncated.isUndefined() || truncated.isBool())) continue;
      tabs.append({*window, *tab, *url, truncated.toBool()});
    }
    message.tabs = tabs;
    // Looked at only beside tabs. It must lie between 1 and kMaxTabs, the same upper bound that
    // parseRequest sets for start.
    if (object->contains(QStringLiteral("next"))) {
      const auto next = wholeNumber(object->value(QStringLiteral("next")), 1);
      if (!next || *next > kMaxTabs) return fail(error, QStringLiteral("bad next")), std::nullopt;
      message.next = *next;
    }
    ++shapes;
  }
  if (shapes != 1) return fail(error, QStringLiteral("a reply carries exactly one answer")), std::nullopt;
  return message;
}

// The flags go with any kind of message when they are set. For a successful reply the chain below
// writes just the first answer it finds, in the order url, noWindow, result, tabs, so a caller
// should set only one; the parser also demands exactly one.
QByteArray encode(const ExtensionMessage& message) {
  QJsonObject object;
  if (message.focused) object.insert(QStringLiteral("focused"), *message.focused);
  if (message.incognitoAllowed) object.insert(QStringLiteral("incognito"), *message.incognitoAllowed);
  if (message.kind == ExtensionMessage::Kind::focus) {
    object.insert(QStringLiteral("op"), QStringLiteral("focus"));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
  }
  if (message.kind == ExtensionMessage::Kind::windows) {
    QJsonArray windows;
    for (const Window& window : message.windows)
      windows.append(QJsonObject{{QStringLiteral("id"), double(window.id)},
                                 {QStringLiteral("type"), window.type},
                                 {QStringLiteral("incognito"), window.incognito},
                                 {QStringLiteral("state"), window.state},
                                 {QStringLiteral("left"), double(window.left)},
                                 {QStringLiteral("top"), double(window.top)},
                                 {QStringLiteral("width"), double(window.width)},
                                 {QStringLiteral("height"), double(window.height)},
                                 {QStringLiteral("tabs"), double(window.tabs)}});
    object.insert(QStringLiteral("op"), QStringLiteral("windows"));
    object.insert(QStringLiteral("windows"), windows);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
  }
  if (message.kind == ExtensionMessage::Kind::hello) {
    object.insert(QStringLiteral("op"), QStringLiteral("hello"));
    object.insert(QStringLiteral("version"), message.version);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
  }
  object.insert(QStringLiteral("id"), double(message.id));
  object.insert(QStringLiteral("ok"), message.ok);
  if (!message.ok) {
    object.insert(QStringLiteral("error"), message.error);
  } else if (message.url) {
    object.insert(QStringLiteral("url"), *message.url);
  } else if (message.noWindow) {
    object.insert(QStringLiteral("noWindow"), true);
  } else if (message.result) {
    object.insert(QStringLiteral("result"), *message.result);
  } else if (message.tabs) {
    QJsonArray tabs;
    for (const Tab& tab : *message.tabs) {
      QJsonObject entry{{QStringLiteral("windowId"), double(tab.windowID)},
                        {QStringLiteral("tabId"), double(tab.tabID)},
                        {QStringLiteral("url"), tab.url}};
      // Written only when true, since the parser reads a missing mark as false.
      if (tab.truncated) entry.insert(QStringLiteral("truncated"), true);
      tabs.append(entry);
    }
    object.insert(QStringLiteral("tabs"), tabs);
    if (message.next) object.insert(QStringLiteral("next"), double(*message.next));
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Finds which request a payload answers even when just its beginning is at hand, as after
// tooLarge. Complete JSON is parsed properly, and a message with an op gives none because it is
// not a reply.
std::optional<qint64> replyIDOf(const QByteArray& payloadOrHead) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(payloadOrHead, &parseError);
  if (parseError.error == QJsonParseError::NoError) {
    if (!document.isObject() || document.object().contains(QStringLiteral("op"))) return std::nullopt;
    return wholeNumber(document.object().value(QStringLiteral("id")), 1);
  }
  // Only the start of the message: the extension writes the id first.
  static const QRegularExpression leadingID(QStringLiteral(R"(^\s*\{\s*"id"\s*:\s*([1-9][0-9]{0,14})\s*[,}])"));
  // The head {"id":42,"ok":tr gives 42, but {"id":42 gives none: without a comma or brace after
  // it, the number might have been cut short. Fifteen digits at most keep the value below
  // kMaxExactInteger. Latin-1 turns each byte into one character, so a multi-byte character cut in
  // half does no harm.
  const auto match = leadingID.match(QString::fromLatin1(payloadOrHead.left(FrameReader::kOversizeHeadBytes)));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toLongLong();
}

bool replyFits(const ExtensionMessage& reply, Operation op) {
  if (reply.kind != ExtensionMessage::Kind::reply) return false;
  // A failure fits whatever was asked, so the operation matters only for a successful reply.
  if (!reply.ok) return true;
  switch (op) {
    case Operation::activeTab:
      // Having no window is a proper answer to this question, just as an address is.
      return reply.url.has_value() || reply.noWindow;
    case Operation::redirectActive:
    case Operation::redirectTab:
      return reply.result.has_value();
    case Operation::listTabs:
      return reply.tabs.has_value();
    case Operation::listWindows:
      return false;  // answered by a list of windows, never by a reply
  }
  return false;
}

}  // namespace BrowserExtensionProtocol
