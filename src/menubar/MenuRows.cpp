/*
 * Turns clicks and typed text in custom rows into calls of the row's callbacks. The commit
 * functions check the text first and beep when it yields nothing to hand over.
 */
#include "menubar/MenuRows.h"

namespace MenuRows {

void toggle(MenuModelItem& row) {
  row.checked = !row.checked;
  if (row.onToggle) row.onToggle();
}

bool TextEntry::commit(const MenuModelItem& row, const std::function<void()>& beep) {
  const QString trimmed = text.trimmed();
  // False means the callback was not asked, and the text and any earlier error stay.
  if (trimmed.isEmpty() || !row.onCommit) return false;
  const DomainEntryCommitResult result = row.onCommit(trimmed);
  if (result.accepted) {
    text.clear();
    error.clear();
  } else {
    error = result.message;
    if (beep) beep();
  }
  return true;
}

namespace Duration {

QString filtered(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    // Decimal digits only (not fractions or other numerals), by their value.
    if (c.category() == QChar::Number_DecimalDigit && c.digitValue() >= 0)
      digits += QChar(u'0' + c.digitValue());
  }
  return digits;
}

std::optional<qint64> seconds(const QString& text) {
  const QString digits = filtered(text);
  if (digits.isEmpty()) return std::nullopt;
  qint64 minutes = 0;
  for (const QChar c : digits) {
    minutes = minutes * 10 + (c.unicode() - u'0');
    // Stopping here prevents overflow: 99999 is read as 9, 99, 999, 9999, then cut to 1440
    // minutes, or 86400 seconds.
    if (minutes >= kMaxMinutes) {
      minutes = kMaxMinutes;
      break;
    }
  }
  if (minutes == 0) return std::nullopt;
  return minutes * 60;
}

QString initialText(qint64 seconds) {
  if (seconds < 1) return {};
  // Adding 59 rounds up: 60 seconds gives 1 and 61 gives 2.
  return QString::number((seconds + 59) / 60);
}

bool commit(const MenuModelItem& row, const QString& text, const std::function<void()>& beep) {
  const auto value = seconds(text);
  if (!value) {
    if (beep) beep();
    return false;
  }
  if (row.onSet) row.onSet(*value);
  return true;
}

}  // namespace Duration
}  // namespace MenuRows
