#pragma once
// What the menu's custom rows do with the user's input, apart from drawing:
// the live row widgets and the tests both go through these.
#include "menubar/MenuModel.h"

#include <QString>
#include <functional>
#include <optional>

namespace MenuRows {

// Row kinds, as named in MenuModelItem::customRow.
inline const QString kTargetApp = QStringLiteral("targetApp");
inline const QString kBlockedDomain = QStringLiteral("blockedDomain");
inline const QString kTextInput = QStringLiteral("textInput");
inline const QString kDuration = QStringLiteral("duration");
inline const QString kNatureSounds = QStringLiteral("natureSounds");
inline const QString kNatureSoundVolume = QStringLiteral("natureSoundVolume");
inline const QString kNatureSoundRow = QStringLiteral("natureSoundRow");

// An application check row clicked anywhere: the row flips its own tick and
// tells its owner once.
void toggle(MenuModelItem& row);

// The website entry row's state and commit: blank text commits nothing; a
// rejection keeps the text, shows the message and beeps; an acceptance
// clears both.
struct TextEntry {
  QString text;
  QString error;
  // True when the row's owner was asked.
  bool commit(const MenuModelItem& row, const std::function<void()>& beep);
};

// The duration row. Only decimal digits count, any script's taken by their
// value; minutes stop at a day, so a long run of digits never wraps.
namespace Duration {
inline constexpr qint64 kMaxMinutes = 24 * 60;
// The digits of the text as ASCII, everything else dropped.
QString filtered(const QString& text);
// Seconds for the typed minutes; none for empty text, text without digits and zero.
std::optional<qint64> seconds(const QString& text);
// The field's text for a chosen duration: whole minutes rounded up, empty for none.
QString initialText(qint64 seconds);
// "Set": hands the seconds over, or beeps and changes nothing.
bool commit(const MenuModelItem& row, const QString& text, const std::function<void()>& beep);
}  // namespace Duration

}  // namespace MenuRows
