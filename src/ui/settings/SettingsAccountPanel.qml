import QtQuick
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Settings

// Account: who is signed in, and a way back in when the saved sign-in was unreadable.
Column {
    id: page
    required property SettingsViewModel model
    spacing: 0

    SettingsPanelHeader { title: "Account" }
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
