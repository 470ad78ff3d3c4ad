#pragma once
// What assistive technologies may reach of a Qt Quick window, answered by one
// accessibility factory asked before Qt Quick's own:
// - an item out of reach (inside an inert `KelvoInertLayer`, or under a
//   `KelvoModal` card) is one empty, hidden element without a name, children
//   or actions;
// - an item that says its value as text is a spin button with that text
//   (KelvoValueTextElement.h);
// - a disabled control (a button, a check box, a link...) keeps its role, name
//   and description but reports itself disabled and offers no action. Qt 6.4
//   never reports a Qt Quick item disabled, and its press action reaches a
//   disabled control's handler all the same;
// - a notification taken out of its window (its dialog closing) is an empty,
//   hidden element: Qt reports it showing as it goes, which a screen reader
//   would speak.
// Elements are cached by Qt, so whoever changes what is in reach drops the
// elements made before (`refresh`); a control's own enabled changes are
// watched here.
#include <functional>

class QQuickItem;

namespace KelvoAccessibleReach {

// Installs the factory (once).
void install();

// Whether `item` is out of reach for assistive technologies.
bool isOutOfReach(const QQuickItem* item);

// The item that holds `item` as the user sees it: its parent item, or for the
// item of a Qt Quick Controls pop-up, the item the pop-up belongs to.
QQuickItem* logicalParent(const QQuickItem* item);
// Whether `item` is `ancestor` or lies inside it (through pop-ups too).
bool isInside(const QQuickItem* item, const QQuickItem* ancestor);

// After what is in reach changed under `top`: elements made for items now out
// of reach, and empty ones of items back in reach, are dropped, so that the
// factory answers anew.
void refresh(QQuickItem* top);
// Whether `item`, out of reach, keeps its element a moment because it had the
// keys as it went out of reach (a screen reader still holds it); a refresh a
// moment later drops it unless it still has them.
bool isHeldForScreenReader(const QQuickItem* item);

}  // namespace KelvoAccessibleReach
