#pragma once
// Rules for a focus session's length as the user picks it. Lengths are whole
// seconds, 0 meaning no limit; minutes exist only here and in texts.
#include <QList>
#include <QString>
#include <optional>

namespace DurationChoice {

inline constexpr qint64 maximumMinutes = 1440;
inline constexpr qint64 minimumSteppedMinutes = 5;
inline constexpr qint64 stepMinutes = 5;

// The chip values in display order; 0 is "No limit".
const QList<qint64>& presetMinutes();

QString label(qint64 seconds);
QString chipTitle(qint64 minutes);
// direction < 0 steps down, > 0 up, 0 not at all.
qint64 steppedMinutes(qint64 minutes, int direction);
// The minutes field's text read as minutes: an optionally signed base-10
// integer and nothing else, at least 1, capped at 1440.
std::optional<qint64> typedMinutes(const QString& text);
// Rounded up to whole minutes within 0...86400.
qint64 normalizedSeconds(qint64 seconds);

}  // namespace DurationChoice
