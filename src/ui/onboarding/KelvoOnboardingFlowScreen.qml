import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Kelvo.Onboarding
import Kelvo.Kit

// The onboarding window's content: the dark background, the progress bar
// (every step but the intro), and the current step's page, which cross-fades
// with the one before over 0.18 s when the step changes.
Rectangle {
    id: root
    objectName: "onboardingFlowScreen"
    color: KelvoOnboardingPalette.background

    required property var flow
    readonly property int step: flow ? flow.step : -1
    readonly property bool narrow: KelvoOnboardingLayout.isNarrow(width)
    readonly property bool hasProgress: flow ? flow.progress >= 0 : false

    // The pointer over the window, for the mascot's eyes: where it was last
    // seen (kept when it leaves), whether it is over the window, and when it
    // last moved (milliseconds since 1970; 0 before it was ever seen).
    property point pointerLocation
    property bool isPointerActive: hover.hovered
    property double pointerMovedAt: 0
    KelvoHover {
        id: hover
        onPositionChanged: {
            if (!hovered) return
            root.pointerLocation = position
            root.pointerMovedAt = Date.now()
        }
    }

    // The window has no frame: a press on the background (under everything
    // else, so controls keep their presses) lets the window manager move it.
    MouseArea {
        objectName: "windowMoveArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: if (root.Window.window) root.Window.window.startSystemMove()
    }

    KelvoOnboardingProgressBar {
        id: progressBar
        objectName: "progressBar"
        visible: root.hasProgress
        anchors.top: parent.top
        anchors.topMargin: 28
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: root.narrow ? 34 : 46
        anchors.rightMargin: root.narrow ? 34 : 46
        progress: root.hasProgress ? root.flow.progress : 0
    }

    KelvoAnnouncer { id: headingSaid; objectName: "stepHeadingSaid" }
    // A step that takes the place of another on the same page (the account
    // form's) says its heading too, once: its field takes the keys on the
    // next turn, and a screen reader stops speaking as the focus moves, so
    // the turn after that.
    KelvoAnnouncer { id: samePageHeadingSaid; objectName: "samePageHeadingSaid" }
    property int headingSaidFor: -1
    function sayHeadingOnSamePage() {
        const loads = page.loads
        const item = page.item
        Qt.callLater(function() { Qt.callLater(function() {
            if (page.loads !== loads || page.item !== item || !item || root.headingSaidFor === root.step) return
            if (typeof item.heading !== "string" || item.heading === "") return
            root.headingSaidFor = root.step
            samePageHeadingSaid.say(item.heading)
            root.sayKeysIn = item
            root.sayArrivedKeys()
        }) })
    }
    // Then the control that takes the keys for the new step (its field): a
    // screen reader lets a focus that moves while it still handles the key
    // (the link pressed) pass unsaid. Once, where the keys first land.
    property Item sayKeysIn: null
    property Item keysAtStepChange: null
    function sayArrivedKeys() {
        const page = root.sayKeysIn
        const focused = root.Window.activeFocusItem
        if (!page || !focused || focused === root.keysAtStepChange || !focused.visible) return
        root.sayKeysIn = null
        for (let up = focused; up; up = up.parent)
            if (up === page) {
                KelvoAccessibility.sayAgain(focused)
                return
            }
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { if (root.sayKeysIn) Qt.callLater(root.sayArrivedKeys) }
    }

    Item {
        id: content
        objectName: "stepContent"
        anchors.top: root.hasProgress ? progressBar.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Loader {
            id: page
            anchors.fill: parent
            // A new step takes the keys at its first control, unless it gave
            // them to one of its own (a field) as it was made: the control
            // that had them went with the step before. The first step waits
            // for the first Tab, as the window opens.
            property int loads: 0
            // A screen reader says only the control the keys land on: the
            // step's heading, where it has one, is said after it.
            onLoaded: if (++loads > 1) Qt.callLater(function() {
                const step = page.item
                if (!step) return
                page.takeKeys(step)
                if (typeof step.heading === "string") headingSaid.say(step.heading)
                root.headingSaidFor = root.step
            })
            function takeKeys(step) {
                const focused = root.Window.activeFocusItem
                for (let up = focused; up; up = up.parent)
                    if (up === step) return
                const first = step.nextItemInFocusChain(true)
                for (let up = first; up; up = up.parent)
                    if (up === step) {
                        first.forceActiveFocus(Qt.TabFocusReason)
                        return
                    }
            }
            sourceComponent: {
                switch (root.step) {
                case KelvoOnboardingFlowView.Welcome: return welcomePage
                case KelvoOnboardingFlowView.Permissions: return permissionsPage
                case KelvoOnboardingFlowView.Preferences: return preferencesPage
                case KelvoOnboardingFlowView.Intro:
                case KelvoOnboardingFlowView.Video: return introPage
                case -1: return null
                default: return accountPage
                }
            }
        }
    }

    // The step it leaves, as it was last shown, fades out while the new one
    // fades in (with reduced motion too: the change is short and still).
    KelvoSnapshot {
        id: leaving
        objectName: "leavingStep"
        x: content.x
        y: content.y
        width: content.width
        height: content.height
        visible: hasImage
        opacity: 0
    }
    Connections {
        target: root.flow
        function onStepAboutToChange() {
            leaving.capture(content)
            // A change to the step already shown leaves nothing to fade.
            Qt.callLater(function() { if (!fade.running) leaving.clear() })
        }
    }
    onStepChanged: {
        sayKeysIn = null
        keysAtStepChange = root.Window.activeFocusItem
        sayHeadingOnSamePage()
        fade.stop()
        leaving.opacity = 1
        content.opacity = 0
        fade.start()
    }
    ParallelAnimation {
        id: fade
        NumberAnimation { target: content; property: "opacity"; to: 1; duration: 180; easing.type: Easing.InOutQuad }
        NumberAnimation { target: leaving; property: "opacity"; to: 0; duration: 180; easing.type: Easing.InOutQuad }
        onFinished: leaving.clear()
    }

    Component {
        id: welcomePage
        KelvoOnboardingWelcome {
            flow: root.flow
            pointerLocation: root.pointerLocation
            isPointerActive: root.isPointerActive
            pointerMovedAt: root.pointerMovedAt
        }
    }
    Component {
        id: accountPage
        KelvoOnboardingAccountForm {
            flow: root.flow
            pointerLocation: root.pointerLocation
            isPointerActive: root.isPointerActive
            pointerMovedAt: root.pointerMovedAt
        }
    }
    Component {
        id: permissionsPage
        KelvoOnboardingPermissionsStep {
            flow: root.flow
            pointerLocation: root.pointerLocation
            isPointerActive: root.isPointerActive
            pointerMovedAt: root.pointerMovedAt
        }
    }
    Component {
        id: preferencesPage
        KelvoOnboardingPreferencesStep {
            flow: root.flow
            pointerLocation: root.pointerLocation
            isPointerActive: root.isPointerActive
            pointerMovedAt: root.pointerMovedAt
        }
    }
    Component {
        id: introPage
        KelvoOnboardingIntroStage {
            flow: root.flow
            pointerLocation: root.pointerLocation
            isPointerActive: root.isPointerActive
            pointerMovedAt: root.pointerMovedAt
        }
    }

    // Closes the window (the program keeps running and opens it again on the
    // next launch or reopen); above every page, so the intro's too.
    T.AbstractButton {
        id: closeControl
        function accessiblePressAction() { KelvoAccessibility.press(closeControl) }
        objectName: "onboardingCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 12
        anchors.rightMargin: 12
        implicitWidth: 28
        implicitHeight: 28
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: "Close"
        // Focused, Return closes too: the page's default button is not pressed.
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
        Keys.onReturnPressed: closeControl.clicked()
        Keys.onEnterPressed: closeControl.clicked()
        onClicked: if (root.Window.window) root.Window.window.close()
        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(1, 1, 1, closeControl.pressed ? 0.16 : closeControl.hovered ? 0.11 : 0.06)
        }
        contentItem: KelvoLineIcon {
            symbolName: "xmark"
            size: 12
            frameWidth: 28
            color: KelvoOnboardingPalette.secondaryText
        }
        // Tab shows where Space lands; a click takes the focus without a ring.
        Rectangle {
            objectName: "keyboardFocusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.7)
            visible: closeControl.visualFocus
        }
    }
    Shortcut {
        sequences: [StandardKey.Close]
        onActivated: if (root.Window.window) root.Window.window.close()
    }
}
