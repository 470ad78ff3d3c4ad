import QtQuick
import Kelvo.Kit
import Kelvo.Onboarding

// Accessibility (app blocking; where the session gives none, one sentence says
// so and Continue still goes on) and the browsers (optional).
KelvoOnboardingSideBySide {
    id: step
    objectName: "permissionsStep"
    property var flow
    // Said as the step comes, after the control that takes the keys.
    readonly property string heading: "Set up permissions"

    // On a later turn: the page is made while the step itself is being changed.
    Component.onCompleted: Qt.callLater(function() { if (step.flow) step.flow.refreshPermissionState() })

    KelvoText {
        width: parent.width
        text: step.heading
        Accessible.role: Accessible.Heading
        Accessible.name: text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        font.pixelSize: step.isShort ? 31 : 36
        color: KelvoOnboardingPalette.primaryText
    }
    Item { width: 1; height: step.isShort ? 36 : 48 }
    Column {
        width: parent.width
        spacing: 12
        KelvoOnboardingPermissionCard {
            objectName: "accessibilityCard"
            width: parent.width
            readonly property bool granted: step.flow ? step.flow.accessibilityGranted : false
            systemImage: "figure.stand"
            title: "Accessibility"
            subtitle: granted ? "Required access is enabled. Kelvo can enforce blocked apps."
                              : "App blocking isn\u2019t available in this session."
            statusTitle: granted ? "Allowed" : "Not available"
            isGranted: granted
            isDisabled: !granted
            onAction: if (granted) step.flow.beginAccessibilityPermissionFlow()
        }
        // Why, in one sentence, in full.
        KelvoText {
            objectName: "appControlNote"
            x: 4
            width: parent.width - 8
            visible: text.length > 0
            text: step.flow ? step.flow.appControlUnavailableMessage : ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: KelvoOnboardingPalette.secondaryText
        }
        Column {
            width: parent.width
            spacing: 10
            Column {
                x: 4
                width: parent.width - 8
                spacing: 3
                KelvoText {
                    text: KelvoWording.adapt("Browser Automation")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: KelvoOnboardingPalette.primaryText
                }
                KelvoText {
                    objectName: "browserSectionSubtitle"
                    width: parent.width
                    text: step.flow ? step.flow.browserPermissionSectionSubtitle : ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: KelvoOnboardingPalette.secondaryText
                }
            }
            KelvoOnboardingBrowserPermissionList {
                objectName: "browserList"
                width: parent.width
                visible: step.flow ? step.flow.shouldShowBrowserPermissionDetails : false
                rows: step.flow ? step.flow.browserRows : []
                unsupportedBrowsers: step.flow ? step.flow.unsupportedBrowsers : []
                maxVisibleRows: 4
                onAction: function(index, state) { step.flow.handleBrowserAccessActionAt(index, state) }
                onOpenExtensionsPage: function(index) { step.flow.openExtensionsPageAt(index) }
            }
        }
    }
    Item { width: 1; height: step.isShort ? 24 : 30 }
    KelvoOnboardingPrimaryButton {
        objectName: "permissionsContinueButton"
        title: "Continue"
        minimumLabelWidth: 136
        labelHeight: 48
        isDefaultAction: true
        onClicked: step.flow.completePermissions()
    }
    Item { width: 1; height: step.isShort ? 22 : 28 }
}
