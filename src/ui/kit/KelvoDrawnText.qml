import QtQuick

// Text that is only drawn: no element for a screen reader, where one around
// it already says the words (a count's rolling glyphs, a chart's ticks, a
// card read as one line). A KelvoText marked decorative is left out of a
// screen reader's walk, yet as an element it still raises an event each time
// it shows, hides or changes: on a page that is built or goes, a burst that
// holds back what a screen reader has to say.
Text {
    // Its words are often outside data (a preset's or an app's name): never markup.
    textFormat: Text.PlainText
}
