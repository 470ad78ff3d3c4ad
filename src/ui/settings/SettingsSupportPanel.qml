import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Settings

// Support: a message to the team from the signed-in account, or a card that
// asks to sign in. The form starts again whenever another account signs in.
Column {
    id: page
    required property SettingsSupportModel model
    spacing: 0
    KelvoSystemFont { id: fonts }

    // Where the keys wait while the form, disabled as it sends, cannot hold them.
    property var keysWhileSending: null

    function sendOnCtrlReturn(event) {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
            event.accepted = true
            page.send()
        }
    }
    // The keys leave the form before it is disabled: a screen reader hears
    // where they went first, then "Sending…". Moved after it, they would make
    // it drop the notice among the form's changes.
    function send() {
        if (!page.model.canSend) return
        let up = page.Window.activeFocusItem
        while (up && up !== form.item) up = up.parent
        if (up && typeof page.keysWhileSending === "function") page.keysWhileSending()
        page.model.send()
    }

    SettingsPanelHeader { title: "Support" }

    SettingsGroupCard {
        objectName: "supportSignedOutCard"
        visible: !page.model.isAuthenticated
        height: visible ? implicitHeight : 0
        SettingsRow {
            icon: "envelope"
            label: "Sign in to write to us"
            subtitle: "Choose where we should reply when you write to us."
            KelvoGlassButton {
                objectName: "supportSignIn"
                text: "Sign In"
                onClicked: page.model.signIn()
            }
        }
    }

    Loader {
        id: form
        width: parent.width
        active: page.model.isAuthenticated
        visible: active
        // A new account gets a new form.
        property int generation: page.model.formGeneration
        onGenerationChanged: { active = false; active = Qt.binding(function() { return page.model.isAuthenticated }) }
        sourceComponent: composeForm
    }

    Component {
        id: composeForm
        Column {
            width: form.width
            spacing: 0
            SettingsGroupCard {
                objectName: "supportComposeCard"
                SettingsRow {
                    label: "Topic"
                    showsDivider: true
                    KelvoSpokenComboBox {
                        id: topicPicker
                        objectName: "supportTopicPicker"
                        model: page.model.topicTitles
                        currentIndex: page.model.topic
                        enabled: !page.model.isBusy
                        implicitContentWidthPolicy: ComboBox.WidestText
                        Accessible.name: "Topic"
                        listName: "Topic"
                        listSummary: "Topics: " + page.model.topicTitles.join(", ")
                        onActivated: function(index) { page.model.topic = index }
                    }
                }
                // Reply to.
                Item {
                    width: parent.width
                    height: replyColumn.implicitHeight + 26
                    ColumnLayout {
                        id: replyColumn
                        x: 16
                        y: 13
                        width: parent.width - 32
                        spacing: 10
                        ColumnLayout {
                            spacing: 3
                            Layout.fillWidth: true
                            // The field below is named by it.
                            KelvoText {
                                Accessible.ignored: true
                                text: "Reply to"
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                color: KelvoUI.productStrong
                            }
                            KelvoText {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: "We'll answer at this address. It is used only for this reply."
                                textFormat: Text.PlainText
                                font.pointSize: fonts.pointSize(13.5)
                                font.weight: Font.Medium
                                color: KelvoUI.productDefault
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                        }
                        TextField {
                            id: replyField
                            objectName: "supportReplyField"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 34
                            leftPadding: 11
                            rightPadding: 11
                            text: page.model.replyEmail
                            placeholderText: "you@example.com"
                            placeholderTextColor: KelvoUI.productSubtle
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                            font.pointSize: fonts.pointSize(13.5)
                            font.weight: Font.Medium
                            color: KelvoUI.productStrong
                            enabled: !page.model.isBusy
                            selectByMouse: true
                            Accessible.name: "Reply to"
                            onTextEdited: page.model.editReplyEmail(text)
                            Keys.onPressed: function(event) { page.sendOnCtrlReturn(event) }
                            onActiveFocusChanged: page.model.replyEmailFocused = activeFocus
                            background: Rectangle {
                                radius: 8
                                color: KelvoUI.productPanelRaised
                                border.width: 1
                                border.color: replyField.activeFocus ? KelvoUI.logoBlue : KelvoUI.productLightBorder
                            }
                        }
                        KelvoNoticeText {
                            objectName: "supportReplyError"
                            visible: page.model.replyEmailError.length > 0
                            text: page.model.replyEmailError
                            textFormat: Text.PlainText
                            font.pointSize: fonts.pointSize(12.5)
                            font.weight: Font.Medium
                            color: KelvoUI.r600
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                    Rectangle {
                        height: 1
                        color: KelvoUI.productLightBorder
                        anchors.bottom: parent.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                    }
                }
                // Message.
                Item {
                    width: parent.width
                    height: messageColumn.implicitHeight + 26
                    ColumnLayout {
                        id: messageColumn
                        x: 16
                        y: 13
                        width: parent.width - 32
                        spacing: 10
                        // The text area is named by it.
                        KelvoText {
                            Accessible.ignored: true
                            text: "Message"
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: KelvoUI.productStrong
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.max(120, Math.min(260, messageArea.implicitHeight))
                            radius: 8
                            color: KelvoUI.productPanelRaised
                            border.width: 1
                            border.color: messageArea.activeFocus ? KelvoUI.logoBlue : KelvoUI.productLightBorder
                            clip: true
                            ScrollView {
                                anchors.fill: parent
                                TextArea {
                                    id: messageArea
                                    objectName: "supportMessageArea"
                                    text: page.model.message
                                    leftPadding: 6
                                    rightPadding: 6
                                    topPadding: 8
                                    bottomPadding: 8
                                    wrapMode: TextEdit.Wrap
                                    font.pointSize: fonts.pointSize(13.5)
                                    color: KelvoUI.productStrong
                                    enabled: !page.model.isBusy
                                    selectByMouse: true
                                    background: null
                                    Accessible.name: "Message"
                                    onTextChanged: if (text !== page.model.message) page.model.message = text
                                    // Ctrl+Return sends from the text too, instead of a new line.
                                    Keys.onPressed: function(event) { page.sendOnCtrlReturn(event) }
                                    // Tab leaves the message, as it leaves any field, instead of
                                    // typing a tab: the controls below stay in reach of the keys.
                                    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                                    Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                                }
                            }
                            KelvoText {
                                visible: page.model.message.length === 0
                                x: 11
                                y: 8
                                width: parent.width - 22
                                text: page.model.messagePlaceholder
                                textFormat: Text.PlainText
                                font.pointSize: fonts.pointSize(13.5)
                                color: KelvoUI.productSubtle
                                wrapMode: Text.WordWrap
                                Accessible.ignored: true
                            }
                        }
                    }
                    Rectangle {
                        height: 1
                        color: KelvoUI.productLightBorder
                        anchors.bottom: parent.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                    }
                }
                SettingsToggleRow {
                    label: page.model.diagnosticsSwitchLabel
                    subtitle: page.model.diagnosticsLine
                    isOn: page.model.includesDiagnostics
                    enabled: !page.model.isBusy
                    onToggledByUser: function(value) { page.model.includesDiagnostics = value }
                }
            }
            // The status line and the send button.
            Item {
                width: parent.width
                height: footer.implicitHeight + 24
                RowLayout {
                    id: footer
                    x: 16
                    y: 4
                    width: parent.width - 32
                    spacing: 16
                    RowLayout {
                        visible: page.model.isSending
                        spacing: 8
                        BusyIndicator {
                            running: parent.visible
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                        }
                        KelvoNoticeText {
                            // Its own showing is what a screen reader hears.
                            visible: page.model.isSending
                            text: "Sending…"
                            textFormat: Text.PlainText
                            font.pointSize: fonts.pointSize(12.5)
                            font.weight: Font.Medium
                            color: KelvoUI.productDefault
                        }
                    }
                    KelvoNoticeText {
                        objectName: "supportSentLine"
                        visible: page.model.isSent
                        text: page.model.statusText
                        textFormat: Text.PlainText
                        font.pointSize: fonts.pointSize(12.5)
                        font.weight: Font.Medium
                        color: KelvoUI.productDefault
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    ColumnLayout {
                        visible: page.model.isFailure
                        spacing: 3
                        Layout.fillWidth: true
                        KelvoNoticeText {
                            objectName: "supportFailureLine"
                            text: page.model.statusText
                            textFormat: Text.PlainText
                            font.pointSize: fonts.pointSize(12.5)
                            font.weight: Font.Medium
                            color: KelvoUI.r600
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                        // A link that Tab reaches: Space or Return opens the mail.
                        Item {
                            id: mailLink
                            objectName: "supportMailLink"
                            visible: page.model.hasFallbackMail
                            implicitWidth: mailLabel.implicitWidth
                            implicitHeight: mailLabel.implicitHeight
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Link
                            Accessible.name: mailLabel.text
                            function accessiblePressAction() { page.model.openFallbackMail() }
                            Keys.onSpacePressed: page.model.openFallbackMail()
                            Keys.onReturnPressed: page.model.openFallbackMail()
                            Keys.onEnterPressed: page.model.openFallbackMail()
                            KelvoText {
                                id: mailLabel
                                text: "Email us instead"
                                textFormat: Text.PlainText
                                font.pointSize: fonts.pointSize(12.5)
                                font.weight: Font.DemiBold
                                font.underline: mailTap.containsMouse
                                color: KelvoUI.logoBlue
                                Accessible.ignored: true
                            }
                            MouseArea {
                                id: mailTap
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: page.model.openFallbackMail()
                            }
                            ToolTip.visible: mailTap.containsMouse
                            ToolTip.delay: 800
                            ToolTip.text: page.model.supportAddress
                            // The keys came by Tab: a click never gives them to the link.
                            KelvoFocusRing { shown: mailLink.activeFocus; cornerRadius: 4 }
                        }
                    }
                    Item {
                        Layout.fillWidth: !page.model.isSent && !page.model.isFailure
                        Layout.minimumWidth: 12
                    }
                    KelvoPrimaryButton {
                        id: sendButton
                        objectName: "supportSendButton"
                        text: page.model.sendButtonTitle
                        enabled: page.model.canSend
                        onClicked: page.send()
                        ToolTip.visible: hovered
                        ToolTip.delay: 800
                        ToolTip.text: "Send (" + KelvoWording.shortcut("Ctrl+Return") + ")"
                        KelvoFocusRing { shown: sendButton.activeFocus }
                    }
                }
            }
            Shortcut {
                sequences: ["Ctrl+Return", "Ctrl+Enter"]
                enabled: page.model.canSend
                onActivated: page.send()
            }
        }
    }

    // The main menu's Help and About, where a pointer reaches them.
    SettingsGroupCard {
        objectName: "supportAboutCard"
        SettingsRow {
            objectName: "helpRow"
            icon: "book"
            label: page.model.helpTitle
            subtitle: "Guides and answers on the Kelvo website."
            showsDivider: true
            KelvoGlassButton {
                objectName: "openHelpButton"
                text: "Open Help"
                onClicked: page.model.openHelp()
            }
        }
        SettingsRow {
            objectName: "aboutRow"
            icon: "info.circle"
            label: page.model.aboutTitle
            subtitle: page.model.aboutLine
        }
    }
}
