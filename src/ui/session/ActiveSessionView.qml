import QtQuick
import QtQuick.Controls.Basic
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Session

// What the Home tab shows while a session is active or paused: the clock, the
// two buttons, the segment bar with the blocked-app line under it, and the
// protection warnings along the bottom edge.
Item {
    KelvoSystemFont { id: fonts }
    id: view

    required property ActiveSessionViewModel model

    implicitWidth: 720
    implicitHeight: 560

    readonly property var controls: [pauseResume, endSession, segments.appSegment, segments.websiteSegment]

    // Focus follows the view-model's target, set by Tab or on appearing. A new
    // view takes it at once: the target may already name Pause from before.
    function takeFocus() {
        if (view.clockOnShow) return
        const t = view.model.focusTarget
        if (t >= 0 && !view.controls[t].activeFocus) view.controls[t].forceActiveFocus(Qt.TabFocusReason)
    }
    Connections {
        target: view.model
        function onFocusTargetChanged() { view.takeFocus() }
        // Off every control: a Return or Space meant for the app just taken away does nothing here.
        // Not from under a card or from a page on its way out: the keys stay where the user sees them.
        function onKeysParked() { if (view.model.keyboardNavigationIsActive && view.enabled) clockView.forceActiveFocus(Qt.OtherFocusReason) }
        // Back from another tab or a dialog: the target's control takes the keys again.
        function onKeyboardNavigationIsActiveChanged() { if (view.model.keyboardNavigationIsActive) Qt.callLater(view.takeFocus) }
    }
    // Made while the window is closed (a schedule, the status menu): the keys
    // go to the clock as the window shows again, and it says the time left,
    // not a button that was never in sight. Nothing takes them before: a
    // window just hidden may still count as active, and a screen reader
    // would follow the clock's every second there.
    property bool clockOnShow: false
    Connections {
        target: view.clockOnShow ? view.Window.window : null
        function onVisibleChanged() {
            if (!view.Window.window.visible) return
            view.clockOnShow = false
            clockView.forceActiveFocus(Qt.OtherFocusReason)
        }
    }
    Component.onCompleted: {
        const window = view.Window.window
        if (window && !window.visible) {
            view.clockOnShow = true
            return
        }
        // Shown but in the back: the keys wait on the clock at once.
        if (window && !view.Window.active) {
            clockView.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        takeFocus()
        model.focusPauseResumeIfNeeded()
    }

    // What each browser's warning said last, by its bundle id: a row made
    // anew for the same browser with other words says them (pausing turns
    // "Pause to fix" into "Open Settings" with a new sentence), where the keys
    // stay on Pause or Resume, which says only its own title.
    property var warningsShown: ({})
    function warningChanged(bundleID, words) {
        const before = warningsShown[bundleID]
        warningsShown[bundleID] = words
        return before !== undefined && before !== words
    }

    Keys.onPressed: event => { event.accepted = view.model.handleKey(event.key, event.modifiers) }
    Keys.priority: Keys.BeforeItem
    // Tab and Shift+Tab from wherever the ring has put the keys: a warning's
    // button or the library under the session, which forward nothing here.
    SessionKeyboardNavigationMonitor {
        isActive: view.visible && view.model.keyboardNavigationIsActive && !view.model.isScopePopoverPresented
        handler: function(command) { return view.model.handleCommand(command) }
    }

    Column {
        id: main
        anchors.centerIn: parent
        spacing: 0

        FlipDiscClockView {
            id: clockView
            objectName: "clock"
            width: Math.min(view.width - 96, 700)
            height: width / aspectRatio
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.model.clockText
            isPaused: view.model.isPaused
            accessibleMeaning: view.model.clockMeaning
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
            enabled: view.model.keyboardNavigationIsActive
            appsTitle: view.model.appsTitle
            websitesTitle: view.model.websitesTitle
            appsCount: view.model.appsCount
            websitesCount: view.model.websitesCount
            appsCountText: view.model.appsCountText
            websitesCountText: view.model.websitesCountText
            appsAccessibleName: view.model.appsAccessibleName
            websitesAccessibleName: view.model.websitesAccessibleName
            accessibleHint: view.model.scopeAccessibleHint
            appIconIDs: view.model.appIconIDs
            appIconSources: view.model.appIconSources
            websiteIconDomains: view.model.websiteIconDomains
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
                // What the engine says now; the line keeps showing the last
                // notice while it fades out.
                readonly property string liveText: view.model.blockedAppText
                readonly property string liveIcon: view.model.blockedAppIconSource
                property string shownText
                property string shownIcon
                function follow() {
                    if (liveText.length === 0) return
                    // Another app's notice takes the place of the shown one with a cross-fade.
                    if (shownText.length > 0 && liveText !== shownText && opacity > 0) {
                        swap.restart()
                        return
                    }
                    if (swap.running) return
                    shownText = liveText
                    shownIcon = liveIcon
                }
                onLiveTextChanged: follow()
                onLiveIconChanged: follow()
                Component.onCompleted: follow()
                opacity: liveText.length > 0 ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: KelvoMotion.valueMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeInOutCurve } }
                property real swapFade: 1
                SequentialAnimation {
                    id: swap
                    NumberAnimation { target: blockedAppLine; property: "swapFade"; to: 0; duration: 100; easing.type: Easing.InOutQuad }
                    ScriptAction {
                        script: {
                            blockedAppLine.shownText = blockedAppLine.liveText
                            blockedAppLine.shownIcon = blockedAppLine.liveIcon
                        }
                    }
                    NumberAnimation { target: blockedAppLine; property: "swapFade"; to: 1; duration: 100; easing.type: Easing.InOutQuad }
                }
                Accessible.role: Accessible.StaticText
                Accessible.name: lineText.text
                Accessible.ignored: liveText.length === 0
                Item {
                    width: 18; height: 18
                    anchors.verticalCenter: parent.verticalCenter
                    opacity: blockedAppLine.swapFade
                    Image {
                        id: lineIcon
                        anchors.fill: parent
                        sourceSize: Qt.size(36, 36)
                        source: blockedAppLine.shownIcon
                    }
                    KelvoLineIcon {
                        anchors.centerIn: parent
                        visible: lineIcon.status !== Image.Ready
                        symbolName: "app"; size: 14; color: KelvoUI.productSubtle
                    }
                }
                KelvoText {
                    decorative: true
                    id: lineText
                    objectName: "blockedAppText"
                    opacity: blockedAppLine.swapFade
                    text: blockedAppLine.shownText
                    textFormat: Text.PlainText
                    font.pointSize: fonts.pointSize(13.5)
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
                objectName: "refusedBrowser"
                width: warnings.width
                text: modelData.text
                iconSource: modelData.iconSource
                opensSettings: modelData.opensSettings
                buttonTitle: modelData.buttonTitle
                tooltip: modelData.tooltip
                hasKeys: view.model.warningFocus === modelData.bundleID
                onOpenSettings: view.model.openAutomationSettings()
                onFocusWanted: view.model.focusWarningByClick(modelData.bundleID)
                Component.onCompleted: if (view.warningChanged(modelData.bundleID, spokenWords)) sayChange()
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
        KelvoText {
            id: message
            width: parent.width - 18 - 9 - 4
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: fonts.pointSize(13.5)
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
