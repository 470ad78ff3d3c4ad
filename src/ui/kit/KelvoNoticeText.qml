import QtQuick
import Kelvo.Kit

// A message line that a screen reader speaks as it shows, wherever the keys
// are: an error or status under a form (a notification). A new message in a
// line already shown is spoken too.
KelvoText {
    id: line
    textFormat: Text.PlainText
    Accessible.role: Accessible.Notification
    // A screen reader reads the words when it comes to the showing, which
    // can be after a message shown for a moment (a hint while typing) has
    // gone: it keeps its last words, never an empty notification.
    Accessible.name: text !== "" ? text : lastWords
    property string lastWords
    Component.onCompleted: lastWords = text

    // The text the line was shown with: this Qt says the showing itself.
    property string shownWith
    onVisibleChanged: if (visible) shownWith = text
    onTextChanged: {
        if (text !== "") lastWords = text
        Qt.callLater(line.sayIfNew)
    }
    function sayIfNew() {
        if (line.visible && line.text !== "" && line.text !== line.shownWith) KelvoAccessibility.showAgain(line)
        line.shownWith = line.text
    }
}
