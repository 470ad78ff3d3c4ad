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
// Says again the element that has the focus, with its new name or
// description. This Qt's bridge sends a change of a name or description
// without the text, which a screen reader cannot speak, and a screen reader
// says nothing of a focus on the element it is on: the element is made anew
// (a new place on the bus) and takes the focus, which is spoken in full.
void sayAgain(QObject* focused);
// A notification element is spoken as it shows: this says it shows again.
void showAgain(QObject* notification);
// A notification outside the active window (which a screen reader otherwise
// passes over) with a new name: its name changed, then that it shows.
void showNotification(QObject* notification);

// Where the events go: the platform's bridge, which takes them only while a
// screen reader listens; tests record them instead (empty: the bridge).
using Sink = std::function<void(QAccessibleEvent&)>;
void setSink(Sink sink);

}  // namespace AccessibilityAnnouncement
