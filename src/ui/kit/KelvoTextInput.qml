import QtQuick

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

    // A field refused with a message says it as its description. A screen
    // reader speaks a change of the focused field's description: what was
    // not heard that way (the same message again, or one written before the
    // keys came back to the field) is said once more by `sayRefusal`.
    property bool descriptionHeard: false
    Accessible.onDescriptionChanged: descriptionHeard = activeFocus
    function sayRefusal() {
        if (input.activeFocus && !input.descriptionHeard && input.Accessible.description !== "")
            KelvoAccessibility.sayDescription(input)
        input.descriptionHeard = false
    }
}
