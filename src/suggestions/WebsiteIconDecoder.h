#pragma once
// Website icons from the bytes a site served. Any site may serve anything as
// its icon, so only ICO, PNG, GIF and JPEG are decoded (told by their first
// bytes, never by the installed image plugins' guess), only when the picture
// the decoder will make is at most kMaxSourceSide a side, and the result is
// scaled down to what a badge draws. Safe on any thread.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

namespace WebsiteIconDecoder {

constexpr int kMaxSourceSide = 1024;
// The largest badge is 25 points; icons are kept for twice that, so a display
// at up to 2 device pixels a point draws them without upscaling.
constexpr int kLargestBadgeSide = 25;
constexpr int kKeptSide = 2 * kLargestBadgeSide;

// The image format a body's first bytes name ("png", "gif", "jpeg", "ico");
// empty for anything else.
QByteArray format(const QByteArray& body);

// The icon in a body, at most kKeptSide a side (the aspect ratio kept); none
// unless it is an ICO, PNG, GIF or JPEG whose decoded picture is within the
// side limit.
std::optional<QImage> decode(const QByteArray& body);

// The largest side lengths the decoder will make of a body, read from the
// bytes themselves: for GIF and ICO the size the image reader reports is not
// what it decodes (a GIF is made as large as its logical screen, an ICO's
// embedded PNG at its own size whatever the directory says). None when the
// bytes do not say.
std::optional<QSize> decodedSize(const QByteArray& body);

}  // namespace WebsiteIconDecoder
