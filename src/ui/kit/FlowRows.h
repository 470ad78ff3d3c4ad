#pragma once
// Lays items out left to right at their ideal sizes, starting a new row when
// the next one does not fit, like words in a paragraph. Measuring and placing
// share this one function, so they always break rows at the same points.
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <optional>

struct FlowRows {
  QList<QPointF> positions;  // top-leading corner of each item, relative to the origin
  QSizeF size;               // available width x height of all rows

  // Without an available width everything goes in one row of the natural width.
  static FlowRows layout(const QList<QSizeF>& sizes, double spacing, double rowSpacing,
                         std::optional<double> availableWidth);
  static double naturalWidth(const QList<QSizeF>& sizes, double spacing);
};
