#pragma once
// The element of a one-line field (a Qt Quick TextInput with the role
// `Accessible.EditableText`), as assistive technologies read it. This Qt's own
// gives a screen reader an empty line for a field that holds text (Orca says
// "Email text." of a filled field), and for a password field it hands out the
// typed text: over the bus a password must never be readable. Here the text is
// what the field shows: its text, or for a password field one mask character
// for each typed one, the field reported as a password field; the events of
// its changes carry the masked text too.
class QAccessibleInterface;
class QQuickItem;

namespace KelvoTextFieldElement {

// Whether `item` is such a field.
bool wants(const QQuickItem* item);
QAccessibleInterface* make(QQuickItem* item);

// Masks the text of a password field's change events before they reach the
// bridge (once; after any other update handler, so it is asked first).
void install();

}  // namespace KelvoTextFieldElement
