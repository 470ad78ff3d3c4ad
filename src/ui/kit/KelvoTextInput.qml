import QtQuick
import Kelvo.Kit

// A one-line field as assistive technologies must meet it: editable text,
// unless it is read-only, and a password field while it hides what is typed.
// This Qt's bare TextInput reports neither: a screen reader calls it "read
// only text". Every field of the program is one of these.
TextInput {
    id: input

    Accessible.role: Accessible.EditableText
    Accessible.editable: !readOnly
    Accessible.readOnly: readOnly
    Accessible.focusable: true
    Accessible.passwordEdit: echoMode === TextInput.Password || echoMode === TextInput.PasswordEchoOnEdit

    // A field refused with a message says it as its description, heard as
    // the refusal comes (`sayRefusal`, with the keys back in the field).
    function sayRefusal() {
        if (input.Accessible.description !== "") KelvoAccessibility.sayAgain(input)
    }
}
