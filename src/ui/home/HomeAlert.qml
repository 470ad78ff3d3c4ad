import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Presets

// An alert or confirmation of the home screen, over the window. `buttons`:
// [{title, destructive, cancel}] in order, the first the default unless it is
// destructive (then Return answers the cancel button); Escape and a click
// outside answer like the cancel button (or just close).
Popup {
    id: alert

    property string title
    property string message
    property var buttons: [{ title: "OK" }]
    property bool shown: false
    signal answered(int index)
    signal dismissed()

    // The button Return answers: a destructive one never is.
    readonly property int defaultIndex: {
        if (buttons.length === 0 || !buttons[0].destructive) return 0
        for (let i = 0; i < buttons.length; ++i)
            if (buttons[i].cancel) return i
        return -1
    }
    function answerDefault() {
        if (defaultIndex >= 0) alert.answer(defaultIndex)
        else alert.close()
    }
    // Closed before it is answered: the keys have left it by the time the
    // owner, told, unmakes it, and go back where they were.
    property bool answering: false
    function answer(index) {
        answering = true
        close()
        answering = false
        alert.answered(index)
    }

    modal: true
    dim: true
    // The window behind is out of assistive technologies' reach too.
    KelvoModal.active: visible
    anchors.centerIn: Overlay.overlay
    width: 380
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    visible: shown
    onClosed: {
        if (shown && !answering) alert.dismissed()
        if (keysOwner) keysOwner.alertClosed()
    }
    // The screen that keeps the keys' place round its alerts: told as one
    // opens and as it closes or is unmade (alertOpens, alertClosed).
    property Item keysOwner: null
    Component.onDestruction: if (keysOwner) keysOwner.alertClosed()
    // A screen reader meets a dialog named by the title that says the message.
    onAboutToShow: {
        if (keysOwner) keysOwner.alertOpens()
        KelvoAccessibility.describePopup(alert, alert.title, alert.message)
    }
    // The default button (else the row) holds the keys from the start, so a
    // screen reader lands on it; Return answers the default wherever the keys
    // are, and the rings wait for Tab.
    property bool tabbed: false
    onAboutToHide: tabbed = false
    onOpened: {
        const keys = defaultIndex >= 0 ? buttonRepeater.itemAt(defaultIndex) : null
        if (keys && keys.item) keys.item.forceActiveFocus()
        else row.forceActiveFocus()
        // A tool tip of a control behind would stay above the dim.
        if (row.ToolTip.toolTip) row.ToolTip.toolTip.close()
    }

    background: Rectangle {
        radius: 12
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.1)
    }

    contentItem: Column {
        spacing: 10
        KelvoText {
            objectName: "alertTitle"
            // The dialog is named by it.
            decorative: true
            width: parent.width
            text: alert.title
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
            wrapMode: Text.Wrap
        }
        KelvoText {
            objectName: "alertMessage"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            visible: text.length > 0
            text: alert.message
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: KelvoUI.productDefault
            wrapMode: Text.Wrap
        }
        Row {
            id: row
            anchors.right: parent.right
            spacing: 8
            layoutDirection: Qt.RightToLeft
            focus: true
            Keys.onReturnPressed: alert.answerDefault()
            Keys.onEnterPressed: alert.answerDefault()
            Keys.onTabPressed: (event) => { alert.tabbed = true; event.accepted = false }
            Keys.onBacktabPressed: (event) => { alert.tabbed = true; event.accepted = false }
            Repeater {
                id: buttonRepeater
                model: alert.buttons
                delegate: Loader {
                    required property var modelData
                    required property int index
                    sourceComponent: index === 0 && !modelData.destructive ? primary : secondary
                    Component {
                        id: primary
                        KelvoPrimaryButton {
                            id: primaryButton
                            objectName: "alertButton" + index
                            text: modelData.title
                            onClicked: alert.answer(index)
                            KelvoFocusRing { shown: primaryButton.visualFocus || (primaryButton.activeFocus && alert.tabbed) }
                        }
                    }
                    Component {
                        id: secondary
                        KelvoSecondaryButton {
                            id: secondaryButton
                            objectName: "alertButton" + index
                            text: modelData.title
                            contentItem: KelvoText {
                                decorative: true
                                text: modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: modelData.destructive ? Font.DemiBold : Font.Medium
                                color: modelData.destructive ? "#D93025" : KelvoUI.productDefault
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            onClicked: alert.answer(index)
                            KelvoFocusRing { shown: secondaryButton.visualFocus || (secondaryButton.activeFocus && alert.tabbed) }
                        }
                    }
                }
            }
        }
    }
}
