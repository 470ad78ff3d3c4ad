#include "ui/whatsnew/KelvoWhatsNew.h"

namespace KelvoWhatsNew {

qint64 buildNumber(const std::optional<QString>& text) {
  if (!text) return 0;
  // Only spaces and tabs: a line break left at an end makes the text unreadable.
  qsizetype begin = 0;
  qsizetype end = text->size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && blank(text->at(begin))) ++begin;
  while (end > begin && blank(text->at(end - 1))) --end;
  const QString trimmed = text->mid(begin, end - begin);
  if (trimmed.isEmpty()) return 0;
  qsizetype digits = 0;
  if (trimmed.front() == u'+' || trimmed.front() == u'-') digits = 1;
  if (digits == trimmed.size()) return 0;
  for (qsizetype i = digits; i < trimmed.size(); ++i)
    if (trimmed.at(i) < u'0' || trimmed.at(i) > u'9') return 0;
  bool ok = false;
  // toLongLong accepts the sign itself and reports overflow.
  const qint64 value = trimmed.toLongLong(&ok, 10);
  return ok ? value : 0;
}

QString slideLabel(int index, int count, const Item& item) {
  return QStringLiteral("Slide %1 of %2. %3. %4").arg(index + 1).arg(count).arg(item.title, item.detail);
}

const Edition& currentEdition() {
  static const Edition edition{
      QStringLiteral("2026-10"),
      {
          {Visual::pickAppsToBlock, QStringLiteral("Apps to block, not apps to allow"),
           QStringLiteral("Your app lists were reset. Block apps, websites, or both.")},
          {Visual::rebuiltPresets, QStringLiteral("Rebuilt presets"),
           QStringLiteral("Presets open read-only. Press Edit to change them.")},
          {Visual::websitesOnly, QStringLiteral("Websites-only sessions"),
           QStringLiteral("Start with just websites. Suggestions appear as you type.")},
      }};
  return edition;
}

}  // namespace KelvoWhatsNew
