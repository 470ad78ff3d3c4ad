import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// Open at login and the analytics consent, applied by "Get started".
KelvoOnboardingSideBySide {
    id: step
    objectName: "preferencesStep"
    property var flow
    // Said as the step comes, after the control that takes the keys.
    readonly property string heading: "Finish setup"
    readonly property string errorMessage: flow ? flow.launchAtLoginErrorMessage : ""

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
    Item { width: 1; height: step.isShort ? 18 : 22 }
    KelvoText {
        id: pitch
        width: parent.width
        text: "Choose how Kelvo starts and improves over time."
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        // The font's own line height, and 4 more between lines.
        lineHeightMode: Text.FixedHeight
        lineHeight: pitchMetrics.lineSpacing + 4
        FontMetrics { id: pitchMetrics; font: pitch.font }
        font.pixelSize: step.isShort ? 17 : 19
        color: KelvoOnboardingPalette.secondaryText
    }
    Item { width: 1; height: step.isShort ? 34 : 44 }
    Column {
        width: parent.width
        spacing: 12
        KelvoOnboardingPreferenceCheckbox {
            objectName: "openAtLoginCheckbox"
            width: parent.width
            title: "Open Kelvo at Login"
            subtitle: "Start Kelvo automatically when you sign in."
            isOn: step.flow ? step.flow.openAtLogin : false
            onToggled: function(value) { step.flow.openAtLogin = value }
        }
        KelvoOnboardingPreferenceCheckbox {
            objectName: "shareAnalyticsCheckbox"
            width: parent.width
            title: step.flow ? step.flow.analyticsTitle : ""
            subtitle: step.flow ? step.flow.analyticsSubtitle : ""
            isOn: step.flow ? step.flow.shareAnalytics : false
            onToggled: function(value) { step.flow.shareAnalytics = value }
        }
    }
    Item { width: 1; height: 14; visible: errorBox.visible }
    Rectangle {
        id: errorBox
        objectName: "loginItemErrorBox"
        visible: step.errorMessage.length > 0
        width: parent.width
        height: errorColumn.implicitHeight + 28
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.06)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Column {
            id: errorColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
            // Said as it shows, wherever the keys are: why "Get started" did not go on.
            KelvoNoticeText {
                width: parent.width
                text: step.errorMessage
                wrapMode: Text.Wrap
                font.pixelSize: 14
                font.weight: Font.Medium
                color: KelvoOnboardingPalette.primaryText
            }
            Row {
                spacing: 16
                KelvoOnboardingTextLinkButton {
                    objectName: "tryAgainButton"
                    title: "Try Again"
                    textColor: KelvoOnboardingPalette.primaryText
                    underlined: false
                    onClicked: step.flow.completePreferences()
                }
                KelvoOnboardingTextLinkButton {
                    objectName: "continueWithoutOpenAtLoginButton"
                    title: "Continue without Open at Login"
                    underlined: false
                    onClicked: step.flow.continueWithoutOpenAtLogin()
                }
            }
        }
    }
    Item { width: 1; height: step.isShort ? 24 : 30 }
    KelvoOnboardingPrimaryButton {
        objectName: "getStartedButton"
        title: "Get started"
        minimumLabelWidth: 142
        labelHeight: 48
        isDefaultAction: true
        onClicked: step.flow.completePreferences()
    }
    Item { width: 1; height: step.isShort ? 22 : 28 }
}
