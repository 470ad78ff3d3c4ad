#pragma once
// The clock text of a running session ("04:05", "1:02:03").
#include <QString>

namespace SessionDisplayFormatter {
// Minutes and seconds under an hour, hours:minutes:seconds from an hour on;
// negative values read as zero.
QString clockString(qint64 seconds);
}  // namespace SessionDisplayFormatter
