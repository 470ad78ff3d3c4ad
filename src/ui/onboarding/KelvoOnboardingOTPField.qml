import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// Six boxes for the e-mailed code over an invisible input that takes the
// keys, pastes and clicks. Whatever arrives is cut down to six digits; the
// caret sits in the first empty box (the sixth stays active when all are full).
Column {
    id: field

    property string title: "Code"
    property string code
    property int focusedField: -1
    property int fieldId: 2
    property bool isDisabled: false
    property bool isLightStyle: false
    property bool showsTitle: true
    property var submitAction: null
    signal edited(string code)
    signal focusReported(int fieldId, bool focused)

    readonly property bool isFocusTarget: focusedField === fieldId
    readonly property int activeBox: KelvoOnboardingLayout.activeCodeBox(code.length, isFocusTarget, isDisabled)

    spacing: 8

    // The code field below is named by it.
    KelvoText {
        Accessible.ignored: true
        visible: field.showsTitle
        text: field.title
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: field.isLightStyle ? KelvoUI.productDefault : KelvoOnboardingPalette.secondaryText
    }

    Item {
        id: stack
        width: field.width
        height: 58

        Row {
            id: boxes
            readonly property real boxSpacing: KelvoOnboardingLayout.codeBoxSpacing(stack.width)
            readonly property real boxWidth: KelvoOnboardingLayout.codeBoxWidth(stack.width)
            spacing: boxSpacing
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: 6
                delegate: Rectangle {
                    required property int index
                    readonly property bool active: field.activeBox === index
                    readonly property string digit: index < field.code.length ? field.code.charAt(index) : ""
                    objectName: "codeBox" + index
                    width: boxes.boxWidth
                    height: 58
                    radius: 14
                    color: field.isLightStyle ? KelvoUI.productShell : Qt.rgba(1, 1, 1, field.isDisabled ? 0.075 : 0.1)
                    // The box with the caret is where the keys go: its border is drawn wider than the others'.
                    border.width: active ? 2 : 1
                    border.color: active ? (field.isLightStyle ? Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.55) : KelvoOnboardingPalette.focusBorder)
                                         : (field.isLightStyle ? KelvoUI.productLightBorder : Qt.rgba(1, 1, 1, 0.045))
                    KelvoText {
                        decorative: true
                        anchors.centerIn: parent
                        text: parent.digit
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: field.isLightStyle ? Qt.rgba(KelvoUI.productStrong.r, KelvoUI.productStrong.g, KelvoUI.productStrong.b, field.isDisabled ? 0.46 : 1)
                                                  : Qt.rgba(1, 1, 1, field.isDisabled ? 0.46 : 0.9)
                    }
                    KelvoOnboardingOTPCaret {
                        anchors.centerIn: parent
                        visible: parent.active && parent.digit.length === 0
                        isLightStyle: field.isLightStyle
                    }
                }
            }
        }

        KelvoTextInput {
            id: capture
            objectName: "codeCapture"
            anchors.fill: parent
            color: "transparent"
            selectionColor: "transparent"
            selectedTextColor: "transparent"
            cursorDelegate: Item {}
            readOnly: field.isDisabled
            selectByMouse: false
            activeFocusOnTab: true
            inputMethodHints: Qt.ImhDigitsOnly
            font.pixelSize: 22
            // The one element of the boxes: the code it holds is also said
            // digit by digit.
            Accessible.name: field.title
            Accessible.description: KelvoOnboardingLayout.spokenCode(field.code)

            Binding on text {
                value: field.code
                when: !capture.activeFocus
                restoreMode: Binding.RestoreNone
            }
            onTextEdited: {
                const clean = KelvoOnboardingLayout.sanitizeCode(text)
                if (clean !== text) text = clean
                cursorPosition = text.length
                field.edited(clean)
            }
            onCursorPositionChanged: if (cursorPosition !== text.length) cursorPosition = text.length
            onActiveFocusChanged: {
                if (activeFocus) cursorPosition = text.length
                field.focusReported(field.fieldId, activeFocus)
            }
            function pullFocus() {
                if (field.isFocusTarget && !capture.activeFocus && capture.visible && !field.isDisabled) capture.forceActiveFocus()
            }
            Connections {
                target: field
                function onIsFocusTargetChanged() { Qt.callLater(capture.pullFocus) }
                function onCodeChanged() {
                    // A code cleared by the flow (a resend) reaches the input while it edits too.
                    if (capture.text !== field.code) { capture.text = field.code; capture.cursorPosition = capture.text.length }
                }
            }
            Component.onCompleted: Qt.callLater(pullFocus)
            // Chosen while it could not take the keys: it takes them once it can.
            onVisibleChanged: Qt.callLater(pullFocus)
            Connections {
                target: field
                function onIsDisabledChanged() { Qt.callLater(capture.pullFocus) }
            }
            Keys.onReturnPressed: (event) => {
                if (field.submitAction) { field.submitAction(); event.accepted = true } else { event.accepted = false }
            }
            Keys.onEnterPressed: (event) => {
                if (field.submitAction) { field.submitAction(); event.accepted = true } else { event.accepted = false }
            }
        }
    }
}
