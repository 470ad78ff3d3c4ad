import QtQuick
import Kelvo.Kit

// The footer's warning: wraps onto as many lines as it needs.
Row {
    id: notice
    property string text
    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: text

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
