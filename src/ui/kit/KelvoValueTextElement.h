#pragma once
// The element of an adjustable item whose value a screen reader must speak as
// text (a time, not its minute count). This Qt gives such a value as a number
// only, and Orca speaks a slider's number; a spin button it speaks by its
// text. An item that declares `accessibleValueText` (with the role
// `Accessible.SpinBox`, a name, `value`, `minimumValue`, `maximumValue`,
// `stepSize` and the functions `accessibleIncreaseAction` and
// `accessibleDecreaseAction`) is such an element: its value is the number,
// its text the value text. The item reports a change of its value with
// `KelvoAccessibility.valueChanged`.
class QAccessibleInterface;
class QQuickItem;

namespace KelvoValueTextElement {

// Whether `item` is such an item.
bool wants(const QQuickItem* item);
QAccessibleInterface* make(QQuickItem* item);

}  // namespace KelvoValueTextElement
