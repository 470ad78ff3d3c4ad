import QtQuick
import Kelvo.Schedule

// The main window's ear for the schedule engine: a scheduled session that did
// not start is handed to `say`, which says it wherever the user is.
Item {
    property var say: null

    KelvoScheduleRefusals {
        onRefused: (text) => { if (typeof say === "function") say(text) }
    }
}
