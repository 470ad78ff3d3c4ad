import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Settings

// Account: who is signed in, and a way back in when the saved sign-in was unreadable.
Column {
    id: page
    required property SettingsViewModel model
    spacing: 0

    SettingsPanelHeader { title: "Account" }

    // Nothing on the account card takes the keys, so a screen reader would
    // not reach its lines: they are said once the page shows, on the turn
    // after the sidebar row took the keys (a screen reader stops as the
    // focus moves), and again when they change.
    Item {
        width: 1
        height: 0
        KelvoAnnouncer { id: cardSaid; objectName: "accountCardSaid" }
    }
    property string cardSaidLast
    // As the page shows, only where the keys are on the settings' sidebar
    // (the user went to the page): keys that come into the card from
    // elsewhere (the program opened the page) bring its lines with it, as a
    // screen reader reads a dialog's texts as the keys enter it.
    function keysOnSidebar() {
        const keys = page.Window.activeFocusItem
        return keys !== null && keys.objectName.startsWith("navRow_")
    }
    function sayCard(speaks) {
        const words = []
        // The failure card's title says again what its message says.
        if (page.model.showsReadFailureCard) words.push(page.model.readFailureMessage)
        words.push("Account & access")
        if (page.model.hasAccountStatusLine) words.push(page.model.accountStatusLine)
        if (page.model.accountStorageNote.length > 0) words.push(page.model.accountStorageNote)
        const text = words.map(w => /[.!?…]$/.test(w) ? w : w + ".").join(" ")
        if (text === cardSaidLast) return
        cardSaidLast = text
        if (speaks) cardSaid.say(text)
    }
    Component.onCompleted: Qt.callLater(function() { page.sayCard(page.keysOnSidebar()) })
    Connections {
        target: page.model
        function onAccountChanged() { Qt.callLater(page.sayCard, true) }
    }

    SettingsGroupCard {
        objectName: "readFailureCard"
        visible: page.model.showsReadFailureCard
        height: visible ? implicitHeight : 0
        Item {
            width: parent.width
            height: failure.implicitHeight + 30
            ColumnLayout {
                id: failure
                x: 16
                y: 15
                width: parent.width - 32
                spacing: 13
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    KelvoLineIcon {
                        symbolName: "exclamationmark.triangle.fill"
                        size: 15
                        frameWidth: 24
                        color: "#FF9500"
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 15
                    }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        KelvoText {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: "Sign in again"
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: KelvoUI.productStrong
                        }
                        KelvoText {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: page.model.readFailureMessage
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: KelvoUI.productDefault
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }
                KelvoPrimaryButton {
                    id: signInButton
                    objectName: "readFailureSignIn"
                    text: "Sign In"
                    onClicked: page.model.requestSignIn()
                    KelvoFocusRing { shown: signInButton.activeFocus }
                }
            }
        }
    }
    SettingsGroupCard {
        objectName: "accountCard"
        Item {
            width: parent.width
            height: account.implicitHeight + 36
            ColumnLayout {
                id: account
                x: 18
                y: 18
                width: parent.width - 36
                spacing: 13
                KelvoText {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "Account & access"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: KelvoUI.logoBlue
                    Layout.fillWidth: true
                }
                KelvoText {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: page.model.hasAccountStatusLine
                    topPadding: 2
                    text: page.model.accountStatusLine
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: KelvoUI.productSubtle
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                KelvoText {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "accountStorageNote"
                    visible: page.model.accountStorageNote.length > 0
                    text: page.model.accountStorageNote
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: KelvoUI.productDefault
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }
    }
}
