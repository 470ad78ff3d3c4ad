#pragma once
// The element of a one-line field (a Qt Quick TextInput with the role
// `Accessible.EditableText`), as assistive technologies read it. This Qt's own
// gives a screen reader an empty line for a field that holds text (Orca, which
// speaks a line run by run of its text attributes, says "Email text." of a
// filled field), and for a password field it hands out the typed text: over
// the bus a password must never be readable. Here the text is what the field
// shows: its text, or for a password field one mask character for each typed
// one, the field reported as a password field. (This Qt tells the bus of no
// change of a field's text, so no event carries it either.)
class QAccessibleInterface;
class QQuickItem;

namespace KelvoTextFieldElement {

// Whether `item` is such a field.
bool wants(const QQuickItem* item);
QAccessibleInterface* make(QQuickItem* item);

}  // namespace KelvoTextFieldElement
