import QtQuick
import Kelvo.Kit

// The footer's warning: wraps onto as many lines as it needs. It comes after
// a save that could not happen, wherever the keys are, so it is a
// notification: spoken as it shows, and again with a new message.
Row {
    id: notice
    property string text
    spacing: 6
    Accessible.role: Accessible.Notification
    Accessible.name: text

    // The message it was shown with: this Qt says the showing itself.
    property string shownWith
    onVisibleChanged: if (visible) shownWith = text
    onTextChanged: Qt.callLater(notice.sayIfNew)
    function sayIfNew() {
        if (notice.visible && notice.text !== "" && notice.text !== notice.shownWith) KelvoAccessibility.showAgain(notice)
        notice.shownWith = notice.text
    }

    KelvoLineIcon {
        y: 1.5
        symbolName: "warning"
        size: 13
        color: KelvoUI.y600
    }
    KelvoText {
        decorative: true
        width: Math.max(0, notice.width - 19)
        text: notice.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        font.weight: Font.Medium
        color: KelvoUI.y600
    }
}
