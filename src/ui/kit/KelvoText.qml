import QtQuick

// The text of every screen: a screen reader reads it as a text element named
// by what it shows (Qt makes no element of a plain Text). `decorative` leaves
// it out where an element around it already says the words (a button's
// label, a row read as one line) or where it says nothing (a separator).
Text {
    property bool decorative: false

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: decorative || text.length === 0
}
