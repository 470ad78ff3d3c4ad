import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// The code field's caret: on and off every 0.55 s, in step with the clock.
Rectangle {
    id: caret
    property bool isLightStyle: false
    width: 2
    height: 24
    radius: 1
    color: isLightStyle ? KelvoUI.logoBlue : Qt.rgba(1, 1, 1, 0.72)
    opacity: shown ? 1 : 0
    property bool shown: KelvoOnboardingLayout.isCaretVisibleNow()
    Timer {
        interval: 50
        repeat: true
        running: caret.visible
        onTriggered: caret.shown = KelvoOnboardingLayout.isCaretVisibleNow()
    }
}
