import QtQuick
import Kelvo.Kit

// Says a result that shows in place (a website added, a new length), wherever
// the keys are: a notification, which a screen reader speaks as it shows.
// Nothing is shown; it is out of the tree until it has something to say.
// Put it inside the dialog or pop-over it speaks for, so that it stays in reach.
Item {
    id: announcer
    width: 1
    height: 1
    Accessible.role: Accessible.Notification
    Accessible.name: ""
    Accessible.ignored: Accessible.name === ""
    // Said once: shown again (its pop-over opened anew), it has nothing to say.
    onVisibleChanged: if (!visible) announcer.Accessible.name = ""

    function say(text) {
        if (!text) return
        announcer.Accessible.name = text
        KelvoAccessibility.showAgain(announcer)
    }
}
