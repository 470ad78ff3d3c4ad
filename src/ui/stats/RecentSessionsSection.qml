import QtQuick
import Kelvo.Kit

// The newest sessions of the range, or a line saying there are none.
Column {
    id: section

    property string title
    property string emptyText
    property var sessions: []
    // What the sessions are of (the range): a new scope replaces every row.
    property var scope

    spacing: 12

    KelvoRowsModel {
        id: sessionRows
        objectName: "sessionRows"
        scope: section.scope
        rows: section.sessions
    }

    KelvoText {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
        text: section.title
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: KelvoUI.productStrong
    }

    Column {
        width: parent.width
        spacing: 8
        visible: section.sessions.length > 0
        Repeater {
            model: sessionRows
            delegate: SessionRowView {
                required property var row
                objectName: "sessionRow"
                width: parent.width
                session: row
            }
        }
    }

    KelvoText {
        objectName: "recentSessionsEmpty"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: section.sessions.length === 0
        width: parent.width
        topPadding: 12
        bottomPadding: 12
        textFormat: Text.PlainText
        text: section.emptyText
        font.pixelSize: 16
        font.weight: Font.Medium
        color: KelvoUI.productSubtle
    }
}
