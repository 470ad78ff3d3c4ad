import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// The first page of the onboarding: the pitch on the left, "Let's go", the
// consent line when no account is asked for, a way in for existing users,
// and the picture on the right.
Item {
    id: welcome
    objectName: "welcomeStep"
    property var flow
    property point pointerLocation
    property bool isPointerActive: false
    property double pointerMovedAt: 0

    readonly property bool narrow: KelvoOnboardingLayout.isNarrow(width)
    readonly property var split: KelvoOnboardingLayout.splitLayout(width, height, narrow ? 410 : 430, 300)
    readonly property real titleSize: narrow ? 40 : 44
    readonly property bool large: titleSize >= 44
    // Said when the flow comes back to this step.
    readonly property string heading: "Welcome to Kelvo"

    Row {
        id: columns
        anchors.fill: parent
        anchors.leftMargin: welcome.narrow ? 34 : 46
        anchors.rightMargin: welcome.narrow ? 34 : 46
        anchors.topMargin: welcome.narrow ? 28 : 34
        anchors.bottomMargin: welcome.narrow ? 34 : 42
        spacing: welcome.split.gutter

        Item {
            width: welcome.split.leftColumnWidth
            height: columns.height
            Column {
                id: copy
                width: welcome.split.leftContentWidth
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0

                KelvoText {
                    objectName: "welcomeTitle"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    width: parent.width
                    text: welcome.heading
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    font.pixelSize: welcome.titleSize
                    color: KelvoOnboardingPalette.primaryText
                }
                Item { width: 1; height: welcome.large ? 20 : 16 }
                FontMetrics { id: pitchMetrics; font: pitch.font }
                KelvoText {
                    id: pitch
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    text: "Kelvo is a focus app allowing you to stay focused on what matters:"
                    wrapMode: Text.Wrap
                    // The font's own line height, and 4 more between lines.
                    lineHeightMode: Text.FixedHeight
                    lineHeight: pitchMetrics.lineSpacing + 4
                    font.pixelSize: welcome.narrow ? 15 : 16
                    color: KelvoOnboardingPalette.secondaryText
                }
                Item { width: 1; height: welcome.large ? 38 : 30 }
                Column {
                    width: parent.width
                    spacing: 18
                    Repeater {
                        model: welcome.flow ? welcome.flow.bullets : []
                        delegate: KelvoOnboardingBulletRow {
                            required property var modelData
                            width: copy.width
                            bullet: modelData
                            textSize: welcome.narrow ? 14 : 15
                        }
                    }
                }
                Item { width: 1; height: welcome.large ? 50 : 36 }
                KelvoOnboardingPrimaryButton {
                    objectName: "letsGoButton"
                    title: "Let's go"
                    minimumLabelWidth: 148
                    labelHeight: 48
                    isDefaultAction: true
                    onClicked: welcome.flow.letsGo()
                }
                Item { width: 1; height: 14; visible: consent.visible }
                KelvoOnboardingConsentLine {
                    id: consent
                    visible: welcome.flow ? !welcome.flow.isEmailSignUp : false
                    foreground: KelvoOnboardingPalette.secondaryText
                    fontSize: 13
                }
                Item { width: 1; height: 18 }
                KelvoOnboardingTextLinkButton {
                    objectName: "signInLink"
                    title: "Already have an account? Sign in"
                    onClicked: welcome.flow.signInFromWelcome()
                }
            }
        }

        Item {
            width: Math.max(0, columns.width - welcome.split.leftColumnWidth - columns.spacing)
            height: columns.height
            KelvoOnboardingMascotSkyPreview {
                anchors.centerIn: parent
                width: welcome.split.previewWidth
                height: Math.min(welcome.split.previewHeight, parent.height)
                pointerLocation: mapFromItem(welcome, welcome.pointerLocation.x, welcome.pointerLocation.y)
                isPointerActive: welcome.isPointerActive
                pointerMovedAt: welcome.pointerMovedAt
            }
        }
    }
}
