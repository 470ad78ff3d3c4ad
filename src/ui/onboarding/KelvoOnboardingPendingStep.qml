import QtQuick
import Kelvo.Onboarding

// A step whose page is not built yet: its heading and a way on.
Item {
    id: page
    property string title
    property string actionTitle: "Continue"
    signal proceed()

    Column {
        anchors.centerIn: parent
        spacing: 36
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.title
            textFormat: Text.PlainText
            font.pixelSize: 36
            color: KelvoOnboardingPalette.primaryText
        }
        KelvoOnboardingPrimaryButton {
            objectName: "pendingStepAction"
            anchors.horizontalCenter: parent.horizontalCenter
            title: page.actionTitle
            minimumLabelWidth: 128
            isDefaultAction: true
            onClicked: page.proceed()
        }
    }
}
