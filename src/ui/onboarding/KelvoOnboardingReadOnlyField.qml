import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// A value the step does not let the user change, in the form field's shape.
Column {
    id: field
    property string title
    property string placeholder
    property string value
    spacing: 8

    // The box below is named by it.
    KelvoText {
        Accessible.ignored: true
        text: field.title
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: KelvoOnboardingPalette.secondaryText
    }
    Rectangle {
        width: field.width
        height: 50
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.075)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.045)
        Accessible.role: Accessible.StaticText
        Accessible.name: field.title
        Accessible.description: field.value.length > 0 ? field.value : field.placeholder
        KelvoText {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: field.value.length > 0 ? field.value : field.placeholder
            // The value is the box's description; an empty one is announced empty.
            Accessible.ignored: true
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, field.value.length > 0 ? 0.66 : 0.46)
        }
    }
}
