import QtQuick
import Kelvo.Kit

// The session clock as a flip-disc board, kept at the proportions of "00:00"
// (at most 700 wide) within the space it is given.
Item {
    id: clock

    property string text
    property bool isPaused: false
    // Said after the running time, so that it is heard as what it is ("left");
    // paused, the clock is "Paused at" its time and nothing more.
    property string accessibleMeaning: ""
    readonly property real aspectRatio: 26.46 / 6.86

    implicitWidth: 320
    implicitHeight: implicitWidth / aspectRatio

    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleMeaning === "" || isPaused ? board.accessibleLabel
                                                          : board.accessibleLabel + " " + accessibleMeaning

    FlipDiscBoard {
        id: board
        anchors.centerIn: parent
        width: Math.min(clock.width, clock.height * clock.aspectRatio, 700)
        height: width / clock.aspectRatio
        text: clock.text
        paused: clock.isPaused
        reduceMotion: KelvoMotion.reduceMotion
    }
}
