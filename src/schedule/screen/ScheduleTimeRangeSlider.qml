import QtQuick
import Kelvo.Kit
import Kelvo.Schedule

// The two-handle time range. Everything it shows comes from its model; the
// view only turns presses, drags and arrow keys into the model's calls.
Item {
    KelvoSystemFont { id: fonts }
    id: slider

    required property ScheduleTimeRangeSliderModel model
    readonly property color accent: KelvoUI.logoBlue
    // Moves after a release or a refusal animate; drags and steps follow at once.
    readonly property bool animatesMoves: !KelvoMotion.reduceMotion && !model.isDragging
                                          && (model.lastMotion === "snap" || model.lastMotion === "refused")

    implicitWidth: 320
    implicitHeight: trackArea.height + 6 + labelRow.height

    onWidthChanged: model.width = width
    Component.onCompleted: model.width = width

    Item {
        id: trackArea
        width: parent.width
        height: 28

        Rectangle {
            id: track
            width: parent.width
            height: 6
            y: 11
            radius: 3
            color: KelvoUI.productLightBorder
        }

        Rectangle {
            id: selectedRange
            x: startThumb.x + 16
            width: Math.max(endThumb.x - startThumb.x, 0)
            height: 6
            y: 11
            radius: 3
            color: slider.accent
        }

        MouseArea {
            id: dragArea
            anchors.fill: parent
            preventStealing: true
            property real pressX: 0
            onPressed: mouse => {
                pressX = mouse.x
                slider.model.dragChanged(pressX, mouse.x)
            }
            onPositionChanged: mouse => slider.model.dragChanged(pressX, mouse.x)
            onReleased: slider.model.dragEnded()
            onCanceled: slider.model.dragEnded()
        }

        ScheduleThumb {
            id: startThumb
            objectName: "startThumb"
            thumbIndex: 0
            centreX: slider.model.startX
            isActive: slider.model.activeThumb === 0
            animatesMoves: slider.animatesMoves
            refused: slider.model.lastMotion === "refused"
            accent: slider.accent
            label: qsTr("Start time")
            shownValue: slider.model.draftStartMinuteOfDay
            onMoveRequested: minute => slider.model.moveTo(0, minute)
            valueText: slider.model.startLabel
            onStep: increment => slider.model.adjust(0, increment)
        }

        ScheduleThumb {
            id: endThumb
            objectName: "endThumb"
            thumbIndex: 1
            centreX: slider.model.endX
            isActive: slider.model.activeThumb === 1
            animatesMoves: slider.animatesMoves
            refused: slider.model.lastMotion === "refused"
            accent: slider.accent
            label: qsTr("End time")
            shownValue: slider.model.draftEndMinuteOfDay
            onMoveRequested: minute => slider.model.moveTo(1, minute)
            valueText: slider.model.endLabel
            onStep: increment => slider.model.adjust(1, increment)
        }
    }

    Item {
        id: labelRow
        y: trackArea.height + 6
        width: parent.width
        height: 18

        KelvoText {
            objectName: "startLabel"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: 66
            x: slider.model.startLabelX - width / 2
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: slider.model.startLabel
            textFormat: Text.PlainText
            font.pointSize: fonts.pointSize(12.5)
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: fonts.pointSize(12.5 * 0.9)
        }
        KelvoText {
            objectName: "durationLabel"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: slider.model.showsDuration
            width: 84
            x: (slider.model.startLabelX + slider.model.endLabelX) / 2 - width / 2
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: slider.model.durationLabel
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: KelvoUI.productSubtle
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
        }
        KelvoText {
            objectName: "endLabel"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: 66
            x: slider.model.endLabelX - width / 2
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: slider.model.endLabel
            textFormat: Text.PlainText
            font.pointSize: fonts.pointSize(12.5)
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: fonts.pointSize(12.5 * 0.9)
        }
    }
}
