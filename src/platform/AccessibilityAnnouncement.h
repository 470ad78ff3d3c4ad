#pragma once
// Brings a new text to assistive technologies. This Qt has no announcement
// request; a screen reader here speaks the element that takes the focus and
// the changes of its name and description. `announce` raises those three for
// an element whose name and description carry the new text, without moving the
// keyboard focus. QML reaches it through the `KelvoAccessibility` singleton.
#include <functional>

class QAccessibleEvent;
class QObject;

namespace AccessibilityAnnouncement {

void announce(QObject* element);
// Only the description's change, for an element that has the focus: what a
// screen reader speaks of it, with nothing read again before it.
void sayDescription(QObject* element);
// A notification element is spoken as it shows: this says it shows again.
void showAgain(QObject* notification);

// Where the events go: the platform's bridge, which takes them only while a
// screen reader listens; tests record them instead (empty: the bridge).
using Sink = std::function<void(QAccessibleEvent&)>;
void setSink(Sink sink);

}  // namespace AccessibilityAnnouncement
