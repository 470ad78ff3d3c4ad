#include "ui/kit/FlowRows.h"

#include <algorithm>

double FlowRows::naturalWidth(const QList<QSizeF>& sizes, double spacing) {
  if (sizes.isEmpty()) return 0;
  double width = 0;
  for (const QSizeF& size : sizes) width += size.width();
  return width + spacing * double(std::max<qsizetype>(0, sizes.size() - 1));
}

FlowRows FlowRows::layout(const QList<QSizeF>& sizes, double spacing, double rowSpacing,
                          std::optional<double> availableWidth) {
  const double available = availableWidth.value_or(naturalWidth(sizes, spacing));
  FlowRows result;
  double rowWidth = 0, rowHeight = 0, top = 0;
  for (const QSizeF& size : sizes) {
    const double w = size.width(), h = size.height();
    if (rowWidth == 0) {
      result.positions.append({0, top});
      rowWidth = w;
    } else if (rowWidth + spacing + w > available) {
      // A row holds an item only if its width, one spacing and the item fit.
      top += rowHeight + rowSpacing;
      rowHeight = 0;
      result.positions.append({0, top});
      rowWidth = w;
    } else {
      result.positions.append({rowWidth + spacing, top});
      rowWidth += spacing + w;
    }
    rowHeight = std::max(rowHeight, h);
  }
  result.size = QSizeF(available, sizes.isEmpty() ? 0 : top + rowHeight);
  return result;
}
