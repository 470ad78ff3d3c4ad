import QtQuick
import QtQuick.Controls.Basic
import Kelvo.Kit

// The pill with the "Blocked apps" and "Blocked websites" segments.
Rectangle {
    id: bar

    property int appsCount: 0
    property int websitesCount: 0
    property var appIconKeys: []
    property bool appsOpen: false
    property bool websitesOpen: false
    property alias appSegment: apps
    property alias websiteSegment: websites
    signal appsClicked()
    signal websitesClicked()

    implicitWidth: row.implicitWidth + 8
    implicitHeight: 48
    radius: height / 2
    color: "white"
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.075)

    component Segment: Button {
        id: segment
        property string title
        property int count
        property var iconSources: []
        property string fallbackIcon
        property bool isOpen: false
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        implicitHeight: 40
        leftPadding: 14
        rightPadding: 14
        Accessible.name: title + ", " + count
        background: Rectangle {
            radius: height / 2
            color: segment.pressed || segment.isOpen ? KelvoUI.productSelected : segment.hovered ? KelvoUI.productShell : "transparent"
            border.width: segment.activeFocus ? 2 : 0
            border.color: KelvoUI.logoBlue
        }
        contentItem: Row {
            spacing: 8
            Row {
                spacing: -4
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: segment.iconSources
                    Image {
                        width: 18; height: 18
                        sourceSize: Qt.size(36, 36)
                        source: modelData
                        smooth: true
                        Accessible.ignored: true
                    }
                }
                KelvoLineIcon {
                    visible: segment.iconSources.length === 0
                    symbolName: segment.fallbackIcon
                    size: 15
                    color: KelvoUI.productSubtle
                }
            }
            Text {
                text: segment.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: KelvoUI.productStrong
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: segment.count
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: KelvoUI.productSubtle
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Segment {
            id: apps
            title: "Blocked apps"
            count: bar.appsCount
            iconSources: bar.appIconKeys.map(k => "image://appicon/" + k)
            fallbackIcon: "app"
            isOpen: bar.appsOpen
            onClicked: bar.appsClicked()
        }
        Rectangle { width: 1; height: 22; color: Qt.rgba(0, 0, 0, 0.08); anchors.verticalCenter: parent.verticalCenter }
        Segment {
            id: websites
            title: "Blocked websites"
            count: bar.websitesCount
            fallbackIcon: "globe"
            isOpen: bar.websitesOpen
            onClicked: bar.websitesClicked()
        }
    }
}
