import QtQuick
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Settings

// A system permission: title, subtitle, and a trailing column with the status
// capsule above the action button, each when the rules call for it.
Item {
    KelvoSystemFont { id: fonts }
    id: row
    PermissionStatuses { id: statuses }
    property string name
    property string subtitle
    property int status: statuses.needsAccess
    property string statusWord
    property string actionTitle: ""
    property bool isActionEnabled: true
    property bool showsDivider: false
    signal action()

    // The owner's rule (the view-model's showsPermissionCapsule).
    property bool showsCapsule: false

    width: parent ? parent.width : 400
    implicitHeight: Math.max(44, content.implicitHeight) + 26

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: row.name
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: row.subtitle
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(13.5)
                font.weight: Font.Medium
                color: KelvoUI.productDefault
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            spacing: 6
            Layout.preferredWidth: Math.max(144, implicitWidth)
            StatusBadge {
                visible: row.showsCapsule
                objectName: row.objectName + "Status"
                text: row.statusWord
                subject: row.name
                status: row.status
                // The system's caption font.
                fontSize: 10
                fontWeight: Font.Normal
                horizontalInset: 10
                Layout.alignment: Qt.AlignRight
            }
            KelvoGlassButton {
                objectName: row.objectName + "Action"
                visible: row.actionTitle.length > 0
                text: row.actionTitle
                // "Notifications: Allow": the word alone does not say whose.
                Accessible.name: row.name + ": " + text
                enabled: row.isActionEnabled
                Layout.alignment: Qt.AlignRight
                onClicked: row.action()
            }
        }
    }

    Rectangle {
        visible: row.showsDivider
        height: 1
        color: KelvoUI.productLightBorder
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
    }
}
