/*
 * Writes a menu tree out as text lines and finds the position of a custom row.
 */
#include "menubar/MenuModel.h"

#include <QStringList>

QStringList MenuModel::dump(int depth) const {
  QStringList lines;
  const QString indent(depth * 2, QLatin1Char(' '));
  for (const auto& item : items_) {
    if (item->isSeparator) {
      lines << indent + QStringLiteral("-");
      continue;
    }
    // A custom row without a title shows its kind instead, as in <textInput>, so that it can be
    // told from an empty row.
    QString line = indent + (item->title.isEmpty() && !item->customRow.isEmpty()
                                 ? QLatin1Char('<') + item->customRow + QLatin1Char('>')
                                 : item->title);
    if (!item->enabled) line += QStringLiteral(" [off]");
    if (item->checked) line += QStringLiteral(" [x]");
    lines << line;
    if (item->submenu) lines << item->submenu->dump(depth + 1);
  }
  return lines;
}

std::size_t MenuModel::indexOfCustomRow(const QString& kind) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->customRow == kind) return i;
  }
  // Passing this to insert appends the row when the kind is absent.
  return items_.size();
}
