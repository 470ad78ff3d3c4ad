#pragma once
// Website icons from the bytes a site served. Any site may serve anything as
// its icon, so only ICO, PNG, GIF and JPEG are decoded (told by their first
// bytes, never by the installed image plugins' guess), only when the picture
// the decoder will make is at most kMaxSourceSide a side, and the result is
// scaled down to what a badge draws. A PNG (alone or inside an ICO) reaches the
// decoder with only the chunks a picture needs: its text and colour-profile
// chunks are inflated by the decoder, several MB each, whatever the file's size.
// Safe on any thread.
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
// A progressive JPEG as encoders write it has about ten scans.
constexpr int kMaxJpegScans = 64;

// The image format a body's first bytes name ("png", "gif", "jpeg", "ico");
// empty for anything else.
QByteArray format(const QByteArray& body);

// The icon in a body, at most kKeptSide a side (the aspect ratio kept); none
// unless it is an ICO, PNG, GIF or JPEG whose decoded picture is within the
// side limit.
std::optional<QImage> decode(const QByteArray& body);

// The bytes decode() hands the image decoder (decodableBody), when the body
// passes every check made before any decoder runs; none otherwise.
std::optional<QByteArray> checkedBody(const QByteArray& body);

// The bytes handed to the image decoder. A PNG, and each PNG an ICO holds, is
// rebuilt from its IHDR, PLTE, tRNS, IDAT and IEND chunks (other ancillary
// chunks are dropped, so an animated PNG gives its default image); none when a
// kept chunk is cut short or fails its CRC, an unknown critical chunk appears,
// the image data is more than the header's size can need, or an ICO's entries
// would have the same chunks read over and over. A JPEG is handed on as it is
// unless it has no frame header, two of them, or more than kMaxJpegScans scans;
// a GIF as it is unless its first frame's LZW codes expand to more than twice
// the frame's pixels (the decoder expands every code, however far past the
// frame's end, so a few hundred kB of codes cost seconds).
std::optional<QByteArray> decodableBody(const QByteArray& body);

// The largest side lengths the decoder will make of a body, read from the
// bytes themselves, without any decoder: for GIF and ICO the size the image
// reader reports is not what it decodes (a GIF is made as large as its logical
// screen, an ICO's embedded PNG at its own size whatever the directory says).
// None when the bytes do not say (and for a JPEG decodableBody refuses).
std::optional<QSize> decodedSize(const QByteArray& body);

}  // namespace WebsiteIconDecoder
