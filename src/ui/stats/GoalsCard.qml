import QtQuick
import Kelvo.Kit

// The daily and the weekly goal, each with its progress and a stepper.
KelvoCard {
    id: card

    property var rows: []
    property var texts: ({})
    signal adjustDailyGoal(int step)
    signal adjustWeeklyGoal(int step)
    readonly property real naturalWidth: 16 + (daily.naturalWidth) + 16

    isHoverable: false
    cornerRadius: 12
    padding: 16
    Accessible.role: Accessible.Grouping
    Accessible.name: texts.goalsAccessibleName || ""

    Item {
        width: parent.width
        height: Math.max(128, rowsColumn.implicitHeight)

        Column {
            id: rowsColumn
            width: parent.width
            spacing: 12
            anchors.verticalCenter: parent.verticalCenter

            GoalRowView {
                id: daily
                objectName: "dailyGoalRow"
                width: parent.width
                row: card.rows.length > 0 ? card.rows[0] : ({})
                decreaseGlyph: card.texts.decrease || ""
                increaseGlyph: card.texts.increase || ""
                onDecrease: card.adjustDailyGoal(-1)
                onIncrease: card.adjustDailyGoal(1)
            }
            Rectangle {
                width: parent.width
                height: 1
                color: KelvoUI.productLightBorder
            }
            GoalRowView {
                objectName: "weeklyGoalRow"
                width: parent.width
                row: card.rows.length > 1 ? card.rows[1] : ({})
                decreaseGlyph: card.texts.decrease || ""
                increaseGlyph: card.texts.increase || ""
                onDecrease: card.adjustWeeklyGoal(-1)
                onIncrease: card.adjustWeeklyGoal(1)
            }
        }
    }
}
