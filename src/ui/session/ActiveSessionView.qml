import QtQuick
import QtQuick.Controls.Basic
import Kelvo.Kit
import Kelvo.Session

// What the Home tab shows while a session is active or paused: the clock, the
// two buttons, the segment bar with the blocked-app line under it, and the
// protection warnings along the bottom edge.
Item {
    id: view

    required property ActiveSessionViewModel model

    implicitWidth: 720
    implicitHeight: 560

    readonly property var controls: [pauseResume, endSession, segments.appSegment, segments.websiteSegment]

    // Focus follows the view-model's target, set by Tab or on appearing.
    Connections {
        target: view.model
        function onFocusTargetChanged() {
            const t = view.model.focusTarget
            if (t >= 0) view.controls[t].forceActiveFocus(Qt.TabFocusReason)
        }
    }
    Component.onCompleted: model.focusPauseResumeIfNeeded()

    Keys.onPressed: event => { event.accepted = view.model.handleKey(event.key, event.modifiers) }
    Keys.priority: Keys.BeforeItem

    Column {
        id: main
        anchors.centerIn: parent
        spacing: 0

        FlipDiscClockView {
            objectName: "clock"
            width: Math.min(view.width - 96, 520)
            height: width / aspectRatio
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.model.clockText
            isPaused: view.model.isPaused
        }

        Item { width: 1; height: 48 }

        Row {
            spacing: 14
            anchors.horizontalCenter: parent.horizontalCenter
            SessionActionButton {
                id: pauseResume
                objectName: "pauseResume"
                text: view.model.pauseResumeTitle
                glyph: view.model.isPaused ? playGlyph : pauseGlyph
                Keys.forwardTo: [view]
                onClicked: view.model.pauseOrResume()
            }
            SessionActionButton {
                id: endSession
                objectName: "endSession"
                destructive: true
                text: view.model.endSessionTitle
                glyph: stopGlyph
                Keys.forwardTo: [view]
                onClicked: view.model.endSession()
            }
        }

        Item { width: 1; height: 36 }

        ScopeSegmentBar {
            id: segments
            objectName: "segments"
            anchors.horizontalCenter: parent.horizontalCenter
            appsCount: view.model.appsCount
            websitesCount: view.model.websitesCount
            appIconKeys: view.model.appIconKeys
            appSegment.Keys.forwardTo: [view]
            websiteSegment.Keys.forwardTo: [view]
            appsOpen: view.model.appsPopover.isOpen
            onAppsClicked: view.model.appsPopover.isOpen = !view.model.appsPopover.isOpen
            websitesOpen: view.model.websitesPopover.isPresented
            onWebsitesClicked: view.model.websitesPopover.togglePresented()

            // Hangs 16 below the bar and takes no room.
            Row {
                id: blockedAppLine
                objectName: "blockedAppLine"
                y: parent.height + 16
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 9
                opacity: view.model.blockedAppText.length > 0 ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                Accessible.role: Accessible.StaticText
                Accessible.name: lineText.text
                Item {
                    width: 18; height: 18
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        id: lineIcon
                        anchors.fill: parent
                        sourceSize: Qt.size(36, 36)
                        source: view.model.blockedAppIconKey.length > 0 ? "image://appicon/" + view.model.blockedAppIconKey : ""
                    }
                    KelvoLineIcon {
                        anchors.centerIn: parent
                        visible: lineIcon.status !== Image.Ready
                        symbolName: "app"; size: 14; color: KelvoUI.productSubtle
                    }
                }
                Text {
                    id: lineText
                    text: view.model.blockedAppText
                    textFormat: Text.PlainText
                    font.pixelSize: 14  // whole pixels only; the nearest to 13.5
                    font.weight: Font.Medium
                    color: KelvoUI.productDefault
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    width: Math.min(implicitWidth, view.width - 80)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    SessionAppsPopover {
        parent: segments.appSegment
        model: view.model.appsPopover
    }

    BlockedWebsitesPopover {
        parent: segments.websiteSegment
        model: view.model.websitesPopover
    }

    Column {
        id: warnings
        objectName: "protectionWarnings"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(520, view.width - 32)
        spacing: 8

        WarningRow {
            visible: text.length > 0
            icon: "exclamationmark.triangle"
            text: view.model.accessibilityWarning
        }
        Repeater {
            model: view.model.refusedBrowsers
            RefusedBrowserRow {
                width: warnings.width
                text: modelData.text
                iconKey: modelData.iconKey
                tooltip: view.model.openSettingsTooltip
                onOpenSettings: view.model.openAutomationSettings()
            }
        }
        WarningRow {
            visible: text.length > 0
            icon: "globe"
            text: view.model.websiteWarning
        }
    }

    component WarningRow: Row {
        property string icon
        property alias text: message.text
        width: warnings.width
        leftPadding: 2
        rightPadding: 2
        spacing: 9
        Item {
            width: 18; height: 18
            KelvoLineIcon { anchors.centerIn: parent; symbolName: parent.parent.icon; size: 13; color: KelvoUI.y600 }
        }
        Text {
            id: message
            width: parent.width - 18 - 9 - 4
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14  // whole pixels only; the nearest to 13.5
            font.weight: Font.Medium
            color: KelvoUI.productDefault
        }
    }

    Component {
        id: pauseGlyph
        Row {
            spacing: 3.5
            Repeater {
                model: 2
                Rectangle { width: 3.5; height: 13; radius: 1.2; color: parent.parent.ink }
            }
        }
    }
    Component {
        id: playGlyph
        Canvas {
            width: 11; height: 13
            property color ink: parent.ink
            onInkChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = ink
                ctx.beginPath(); ctx.moveTo(0, 0); ctx.lineTo(width, height / 2); ctx.lineTo(0, height); ctx.closePath()
                ctx.fill()
            }
        }
    }
    Component {
        id: stopGlyph
        Rectangle { width: 11; height: 11; radius: 2.5; color: parent.ink }
    }
}
