import QtQuick
import Kelvo.Kit
import Kelvo.Stats

// The statistics screen: title and range picker over the figures of the
// chosen range. Every figure and text comes from the model; a change of range
// slides the new column in while the old one leaves.
Item {
    id: screen

    required property KelvoAnalyticsViewModel viewModel
    readonly property var texts: viewModel.texts
    // The screen's column: at most 1200 wide with its padding, centred.
    readonly property real columnWidth: Math.min(width, 1200) - 28 - 28

    // Page Up and Page Down, Home and End scroll the screen from the keys, as a
    // screen reader's review reads only what shows.
    Keys.onPressed: (event) => {
        if (event.modifiers !== Qt.NoModifier) return
        const bottom = Math.max(0, scroller.contentHeight - scroller.height)
        const page = scroller.height * 0.9
        const to = event.key === Qt.Key_PageDown ? scroller.contentY + page
                 : event.key === Qt.Key_PageUp ? scroller.contentY - page
                 : event.key === Qt.Key_End ? bottom
                 : event.key === Qt.Key_Home ? 0 : NaN
        if (isNaN(to)) return
        scroller.contentY = Math.max(0, Math.min(bottom, to))
        event.accepted = true
    }
    // The control the keys move to is scrolled into view.
    function reveal(item) {
        let inside = false
        for (let up = item; up && !inside; up = up.parent) inside = up === scroller.contentItem
        if (!inside) return
        const r = item.mapToItem(scroller.contentItem, 0, 0, item.width, item.height)
        const bottom = Math.max(0, scroller.contentHeight - scroller.height)
        if (r.y < scroller.contentY) scroller.contentY = Math.max(0, r.y - 16)
        else if (r.y + r.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(bottom, r.y + r.height - scroller.height + 16)
    }
    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() { screen.reveal(screen.Window.window.activeFocusItem) }
    }

    Flickable {
        id: scroller
        objectName: "analyticsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.y + column.height + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: (scroller.width - Math.min(scroller.width, 1200)) / 2 + 28
            y: 24
            width: screen.columnWidth
            spacing: 0

            // The header: a row while title and picker fit beside each other.
            Item {
                id: header
                width: parent.width
                readonly property bool fitsRow: title.implicitWidth + 20 + 320 <= width
                height: fitsRow ? Math.max(title.implicitHeight, picker.height)
                                : title.implicitHeight + 12 + picker.height

                KelvoText {
                    id: title
                    objectName: "analyticsTitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    text: screen.texts.title
                    font.pixelSize: 28
                    font.weight: Font.DemiBold
                    color: KelvoUI.productStrong
                    y: header.fitsRow ? (header.height - implicitHeight) / 2 : 0
                }

                AnalyticsRangePicker {
                    id: picker
                    objectName: "rangeSelector"
                    labels: screen.viewModel.rangeLabels
                    accessibleName: screen.texts.rangeAccessibleName
                    currentIndex: screen.viewModel.range
                    width: header.fitsRow ? 320 : header.width
                    x: header.fitsRow ? header.width - width : 0
                    y: header.fitsRow ? (header.height - height) / 2 : title.implicitHeight + 12
                    onChosen: (index) => rangeArea.choose(index)
                }
            }

            Item { width: 1; height: 20 }

            // The range-dependent column; a change of range replaces it.
            Item {
                id: rangeArea
                width: parent.width
                height: current.height

                function choose(index) {
                    if (index === screen.viewModel.range)
                        return
                    // The old column leaves with the figures it showed, the same
                    // with reduced motion.
                    const leaving = contentComponent.createObject(rangeArea, {
                        "scope": current.scope, "statCards": current.statCards, "goalRows": current.goalRows,
                        "buckets": current.buckets, "appsRangeTitle": current.appsRangeTitle,
                        "appItems": current.appItems, "appsFooterText": current.appsFooterText,
                        "recentSessions": current.recentSessions, "enabled": false, "z": -1 })
                    leaving.leave()
                    current.opacity = 0
                    current.y = 7
                    arrive.restart()
                    screen.viewModel.range = index
                }

                Component {
                    id: contentComponent
                    AnalyticsRangeContent {
                        id: leavingContent
                        width: rangeArea.width
                        texts: screen.texts
                        viewModel: screen.viewModel
                        function leave() { leaveAnimation.start() }
                        ParallelAnimation {
                            id: leaveAnimation
                            NumberAnimation { target: leavingContent; property: "opacity"; to: 0; duration: 336; easing.type: Easing.OutCubic }
                            NumberAnimation { target: leavingContent; property: "y"; to: -3; duration: 336; easing.type: Easing.OutCubic }
                            onFinished: leavingContent.destroy()
                        }
                    }
                }

                AnalyticsRangeContent {
                    id: current
                    objectName: "analyticsRangeContent"
                    width: rangeArea.width
                    texts: screen.texts
                    viewModel: screen.viewModel
                    scope: screen.viewModel.range
                    statCards: screen.viewModel.statCards
                    goalRows: screen.viewModel.goalRows
                    buckets: screen.viewModel.buckets
                    appsRangeTitle: screen.viewModel.appsRangeTitle
                    appItems: screen.viewModel.appItems
                    appsFooterText: screen.viewModel.appsFooterText
                    recentSessions: screen.viewModel.recentSessions
                    onAdjustDailyGoal: (step) => screen.viewModel.adjustDailyGoal(step)
                    onAdjustWeeklyGoal: (step) => screen.viewModel.adjustWeeklyGoal(step)
                }

                // A spring without bounce: about 1.2 times its response, easing out.
                ParallelAnimation {
                    id: arrive
                    NumberAnimation { target: current; property: "opacity"; to: 1; duration: 336; easing.type: Easing.OutCubic }
                    NumberAnimation { target: current; property: "y"; to: 0; duration: 336; easing.type: Easing.OutCubic }
                }
            }
        }
    }
}
