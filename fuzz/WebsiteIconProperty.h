#pragma once
// The website icon decoder's contract on any body a site may serve: it never
// crashes; it never decodes a picture over the side limit, not even for a
// moment (website_icon.options sets libFuzzer's -malloc_limit_mb, so one large
// allocation fails the input), nor lets the decoder inflate text or profiles
// (-rss_limit_mb catches many small allocations that add up); what it keeps is
// at most the kept side; and where it decodes, the size it judged by is at
// least what the decoder made of the bytes it was handed.
#include "suggestions/WebsiteIconDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QString>

inline QString websiteIconViolation(const QByteArray& body) {
  using namespace WebsiteIconDecoder;
  const std::optional<QImage> icon = decode(body);
  if (!icon) return {};
  if (icon->isNull()) return QStringLiteral("a null image");
  if (icon->width() > kKeptSide || icon->height() > kKeptSide)
    return QStringLiteral("kept at %1x%2").arg(icon->width()).arg(icon->height());
  const std::optional<QSize> judged = decodedSize(body);
  if (!judged) return QStringLiteral("decoded without a known size");
  if (judged->width() > kMaxSourceSide || judged->height() > kMaxSourceSide)
    return QStringLiteral("decoded although %1x%2 is over the limit").arg(judged->width()).arg(judged->height());
  // The picture the decoder makes, unscaled: never larger than judged.
  const std::optional<QByteArray> decodable = decodableBody(body);
  if (!decodable) return QStringLiteral("decoded bytes it refuses to hand on");
  QBuffer buffer;
  buffer.setData(*decodable);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format(body));
  reader.setAutoDetectImageFormat(false);
  const QImage full = reader.read();
  if (!full.isNull() && (full.width() > judged->width() || full.height() > judged->height()))
    return QStringLiteral("judged %1x%2, decoded %3x%4")
        .arg(judged->width()).arg(judged->height()).arg(full.width()).arg(full.height());
  return {};
}
