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
    QString line = indent + item->title;
    if (!item->enabled) line += QStringLiteral(" [off]");
    if (item->checked) line += QStringLiteral(" [x]");
    lines << line;
    if (item->submenu) lines << item->submenu->dump(depth + 1);
  }
  return lines;
}
