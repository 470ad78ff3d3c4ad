import QtQuick
import Kelvo.Kit

// The figures of one range: stat cards, goals beside the chart, application
// usage and recent sessions. Rows that do not fit the width stack.
Column {
    id: content

    property var texts: ({})
    // The range the figures are of: a new one replaces the lists, a history change updates them row by row.
    property var scope
    // Where the application icons of the rendering come from.
    property var viewModel: null
    property var statCards: []
    property var goalRows: []
    property var buckets: []
    property string appsRangeTitle
    property var appItems: []
    property string appsFooterText
    property var recentSessions: []
    signal adjustDailyGoal(int step)
    signal adjustWeeklyGoal(int step)

    spacing: 16

    KelvoRowsModel {
        id: statCardRows
        objectName: "statCardRows"
        idKey: "title"
        scope: content.scope
        rows: content.statCards
    }

    // statsRow: side by side in equal shares while the cards' natural widths fit.
    Item {
        id: statsRow
        objectName: "statsRow"
        width: content.width
        readonly property real naturalWidth: {
            let total = 16 * 2
            for (let i = 0; i < cards.count; ++i)
                total += cards.itemAt(i) ? cards.itemAt(i).naturalWidth : 0
            return total
        }
        readonly property bool fitsRow: naturalWidth <= width
        readonly property real cardWidth: fitsRow ? (width - 32) / 3 : width
        height: {
            let h = 0
            for (let i = 0; i < cards.count; ++i) {
                const card = cards.itemAt(i)
                if (!card) continue
                h = fitsRow ? Math.max(h, card.height) : h + card.height + (i > 0 ? 16 : 0)
            }
            return h
        }

        Repeater {
            id: cards
            model: statCardRows
            delegate: AnalyticsStatCard {
                required property int index
                required property var row
                objectName: "statCard" + index
                title: row.title
                value: row.value
                detail: row.detail
                icon: row.icon
                width: statsRow.cardWidth
                x: statsRow.fitsRow ? index * (statsRow.cardWidth + 16) : 0
                y: {
                    if (statsRow.fitsRow)
                        return (statsRow.height - height) / 2
                    let top = 0
                    for (let i = 0; i < index; ++i)
                        top += cards.itemAt(i) ? cards.itemAt(i).height + 16 : 0
                    return top
                }
            }
        }
    }

    // analyticsOverview: goals beside the chart, top-aligned, or stacked.
    Item {
        id: overview
        objectName: "analyticsOverview"
        width: content.width
        readonly property bool fitsRow: goals.naturalWidth + 16 + chart.naturalWidth <= width
        readonly property real cardWidth: fitsRow ? (width - 16) / 2 : width
        height: fitsRow ? Math.max(goals.height, chart.height) : goals.height + 16 + chart.height

        GoalsCard {
            id: goals
            objectName: "goalsCard"
            width: overview.cardWidth
            rows: content.goalRows
            texts: content.texts
            onAdjustDailyGoal: (step) => content.adjustDailyGoal(step)
            onAdjustWeeklyGoal: (step) => content.adjustWeeklyGoal(step)
        }
        ChartCard {
            id: chart
            objectName: "chartCard"
            width: overview.cardWidth
            x: overview.fitsRow ? overview.cardWidth + 16 : 0
            y: overview.fitsRow ? 0 : goals.height + 16
            buckets: content.buckets
            scope: content.scope
            accessibleName: content.texts.chartAccessibleName
        }
    }

    AppSplitCard {
        objectName: "appAnalyticsGrid"
        width: content.width
        title: content.texts.appsTitle
        rangeTitle: content.appsRangeTitle
        items: content.appItems
        scope: content.scope
        viewModel: content.viewModel
        footerText: content.appsFooterText
        emptyTitle: content.texts.appsEmptyTitle
        emptySubtitle: content.texts.appsEmptySubtitle
    }

    RecentSessionsSection {
        objectName: "recentSessions"
        width: content.width
        title: content.texts.recentTitle
        emptyText: content.texts.recentEmpty
        sessions: content.recentSessions
        scope: content.scope
    }
}
