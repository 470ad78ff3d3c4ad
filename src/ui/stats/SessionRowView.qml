import QtQuick
import Kelvo.Kit

// One ended session: title and detail, duration, and a "Done" or "Stopped" badge.
Rectangle {
    KelvoSystemFont { id: fonts }
    id: row

    property var session: ({})
    readonly property bool isHovered: hover.hovered

    // Read as one line, as it shows: title, detail, duration, badge.
    Accessible.role: Accessible.StaticText
    Accessible.name: [row.session.title, row.session.detailText, row.session.durationText, row.session.badgeText]
                     .filter(t => t && t.length > 0).join(", ")

    height: Math.max(texts.implicitHeight, badge.height) + 24
    radius: 10
    color: isHovered ? KelvoUI.productPanel : KelvoUI.productPanelRaised
    Behavior on color {
        ColorAnimation { duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
    }
    border.width: 1
    border.color: KelvoUI.productLightBorder
    clip: true

    KelvoHover { id: hover }

    Column {
        id: texts
        x: 14
        width: row.width - 28 - 12 - duration.implicitWidth - 12 - badge.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        KelvoDrawnText {
            objectName: "sessionTitle"
            textFormat: Text.PlainText
            text: row.session.title || ""
            width: parent.width
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
        }
        KelvoDrawnText {
            objectName: "sessionDetail"
            textFormat: Text.PlainText
            text: row.session.detailText || ""
            width: parent.width
            elide: Text.ElideRight
            font.pixelSize: 12
            font.weight: Font.Medium
            color: KelvoUI.productSubtle
        }
    }

    KelvoDrawnText {
        id: duration
        textFormat: Text.PlainText
        text: row.session.durationText || ""
        anchors.right: badge.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        font.pointSize: fonts.pointSize(14.5)
        font.weight: Font.DemiBold
        font.letterSpacing: -0.4
        color: KelvoUI.productStrong
    }

    Rectangle {
        id: badge
        objectName: "sessionBadge"
        readonly property bool completed: row.session.wasCompleted === true
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: badgeText.implicitWidth + 14
        height: badgeText.implicitHeight + 4
        radius: height / 2
        color: completed ? KelvoUI.gr50 : KelvoUI.y50
        KelvoDrawnText {
            id: badgeText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: row.session.badgeText || ""
            font.pointSize: fonts.pointSize(11.5)
            font.weight: Font.DemiBold
            color: badge.completed ? KelvoUI.gr600 : KelvoUI.y600
        }
    }
}
