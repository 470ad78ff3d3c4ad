import QtQuick
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Settings

// A small capsule with the caller's word, coloured by a permission status
// (-1: none, grey on the shell colour).
Rectangle {
    KelvoSystemFont { id: fonts }
    id: badge
    PermissionStatuses { id: statuses }
    property string text
    // What the word is about ("Notifications"), read before it.
    property string subject
    property int status: -1
    property real fontSize: 12.5
    property int fontWeight: Font.DemiBold
    property int horizontalInset: 9

    implicitWidth: label.implicitWidth + 2 * horizontalInset
    implicitHeight: label.implicitHeight + 8
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: status === statuses.granted ? KelvoUI.gr50
         : status === statuses.denied ? KelvoUI.r50 : KelvoUI.productShell

    KelvoText {
        id: label
        objectName: badge.objectName.length > 0 ? badge.objectName + "Word" : ""
        Accessible.role: Accessible.StaticText
        Accessible.name: badge.subject.length > 0 ? badge.subject + ": " + text : text
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(badge.fontSize)
        font.weight: badge.fontWeight
        color: badge.status === statuses.granted ? KelvoUI.gr600
             : badge.status === statuses.denied ? KelvoUI.r600
             : badge.status === statuses.notInstalled ? KelvoUI.productSubtle : KelvoUI.productDefault
    }
}
