import QtQuick
import Kelvo.Kit

// A one-line field as assistive technologies must meet it: editable text,
// unless it is read-only; with `echoMode: TextInput.Password` a password
// text whose text is masked (its element: KelvoTextFieldElement).
// This Qt's bare TextInput is not editable text to it: a screen reader calls
// it "read only text". Every field of the program is one of these.
TextInput {
    id: input

    Accessible.role: Accessible.EditableText
    Accessible.editable: !readOnly
    Accessible.readOnly: readOnly
    Accessible.focusable: true

    // A field refused with a message says it as its description, heard as
    // the refusal comes (`sayRefusal`, with the keys back in the field).
    function sayRefusal() {
        if (input.Accessible.description !== "") KelvoAccessibility.sayAgain(input)
    }
}
