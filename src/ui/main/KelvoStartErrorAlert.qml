import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Main

// "Can't start session": in the window, over everything but the sign-in card.
// The first button is the default (Return); Escape and a click outside dismiss.
Popup {
    id: alert

    property KelvoRootViewModel viewModel

    modal: true
    dim: true
    // The window behind is out of assistive technologies' reach too.
    KelvoModal.active: visible
    anchors.centerIn: Overlay.overlay
    width: 360
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Under the sign-in card it waits, hidden (a pop-up would be drawn over the
    // card), and shows again once the card is gone.
    visible: viewModel ? viewModel.hasStartError && !viewModel.isSignInShown : false
    onClosed: {
        if (viewModel && viewModel.hasStartError && !viewModel.isSignInShown) viewModel.answerStartError(-1)
        Qt.callLater(alert.giveKeysBack)
    }
    // Closed, it gives the keys back to the control that had them (a screen
    // reader says it); where that is gone, the window places them.
    property Item keysBefore: null
    signal keysLeftNowhere()
    function giveKeysBack() {
        if (alert.visible) return
        const before = alert.keysBefore
        alert.keysBefore = null
        if (!KelvoAccessibility.giveKeysBack(alert, before)) alert.keysLeftNowhere()
    }
    onAboutToShow: {
        tabbed = false
        keysBefore = KelvoAccessibility.keysBeforeAlert(alert)
        if (viewModel) KelvoAccessibility.describePopup(alert, viewModel.startErrorTitle, viewModel.startErrorMessage)
    }
    // The default button holds the keys from the start, so a screen reader
    // lands on it and Return or Space answers it; the rings wait for Tab.
    property bool tabbed: false
    onOpened: firstButton.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.1)
    }

    contentItem: Column {
        spacing: 10
        KelvoText {
            // The dialog is named by it.
            decorative: true
            width: parent.width
            text: alert.viewModel ? alert.viewModel.startErrorTitle : ""
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
            wrapMode: Text.Wrap
        }
        KelvoText {
            objectName: "startErrorMessage"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: alert.viewModel ? alert.viewModel.startErrorMessage : ""
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: KelvoUI.productDefault
            wrapMode: Text.Wrap
        }
        Row {
            id: buttons
            anchors.right: parent.right
            spacing: 8
            layoutDirection: Qt.RightToLeft
            focus: true
            Keys.onReturnPressed: alert.viewModel.answerStartError(0)
            // Tab and Backtab go on round the buttons; the rings show from then on.
            Keys.onTabPressed: (event) => { alert.tabbed = true; event.accepted = false }
            Keys.onBacktabPressed: (event) => { alert.tabbed = true; event.accepted = false }
            Keys.onEnterPressed: alert.viewModel.answerStartError(0)
            readonly property var titles: alert.viewModel ? alert.viewModel.startErrorButtons : []
            KelvoPrimaryButton {
                id: firstButton
                objectName: "startErrorButton0"
                visible: buttons.titles.length > 0
                text: buttons.titles.length > 0 ? buttons.titles[0] : ""
                onClicked: alert.viewModel.answerStartError(0)
                KelvoFocusRing { shown: firstButton.visualFocus || (firstButton.activeFocus && alert.tabbed) }
            }
            KelvoSecondaryButton {
                id: secondButton
                objectName: "startErrorButton1"
                visible: buttons.titles.length > 1
                text: buttons.titles.length > 1 ? buttons.titles[1] : ""
                onClicked: alert.viewModel.answerStartError(1)
                KelvoFocusRing { shown: secondButton.visualFocus || (secondButton.activeFocus && alert.tabbed) }
            }
        }
    }
}
