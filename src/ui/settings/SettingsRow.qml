import QtQuick
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Main

// A row of a settings card: optional line icon and application icon, the
// texts, and a trailing control in a 144-wide slot against the trailing edge.
Item {
    KelvoSystemFont { id: fonts }
    id: row
    property string icon: ""
    property string appIconSource: ""
    property string label
    property string subtitle: ""
    property string errorMessage: ""
    property bool showsDivider: false
    default property alias trailing: trailingSlot.data

    width: parent ? parent.width : 400
    implicitHeight: Math.max(44, content.implicitHeight) + 26

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        KelvoLineIcon {
            visible: row.icon.length > 0
            symbolName: row.icon
            size: 16
            frameWidth: 24
            Layout.preferredWidth: 24
            Layout.preferredHeight: 16
        }
        Image {
            objectName: "rowAppIcon"
            visible: row.appIconSource.length > 0
            source: row.appIconSource
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            smooth: true
            mipmap: true
            Accessible.ignored: true
        }
        // The texts are paragraphs, not labels: a screen reader reads a
        // dialog's unrelated labels out as its text whenever the keys enter
        // it, which would say every row's sentences before the control.
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            KelvoText {
                Accessible.role: Accessible.Paragraph
                Accessible.name: text
                text: row.label
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            KelvoText {
                Accessible.role: Accessible.Paragraph
                Accessible.name: text
                visible: row.subtitle.length > 0
                text: row.subtitle
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(13.5)
                font.weight: Font.Medium
                color: KelvoUI.productDefault
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            KelvoNoticeText {
                visible: row.errorMessage.length > 0
                text: row.errorMessage
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(12.5)
                font.weight: Font.Medium
                color: KelvoUI.r600
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        Item {
            id: trailingSlot
            // 144 wide, so the text columns of a card end together; a wider
            // control keeps its natural size and the texts make room.
            Layout.preferredWidth: Math.max(144, childrenRect.width)
            Layout.preferredHeight: childrenRect.height
            // The control sits against the trailing edge.
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i) {
                    children[i].anchors.right = trailingSlot.right
                    children[i].anchors.verticalCenter = trailingSlot.verticalCenter
                }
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
        anchors.leftMargin: row.icon.length > 0 ? 52 : 16
        anchors.rightMargin: 16
    }
}
