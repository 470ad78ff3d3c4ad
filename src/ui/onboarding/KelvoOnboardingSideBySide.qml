import QtQuick
import Kelvo.Onboarding

// The frame of the permissions and preferences steps: the column of the step
// on the left, the picture on the right.
Item {
    id: frame
    property point pointerLocation
    property bool isPointerActive: false
    property double pointerMovedAt: 0
    default property alias menu: menuColumn.data

    readonly property bool narrow: KelvoOnboardingLayout.isNarrow(width)
    readonly property bool isShort: KelvoOnboardingLayout.isShort(height)
    readonly property var split: KelvoOnboardingLayout.splitLayout(width, height, narrow ? 520 : 560, 390)

    Row {
        id: columns
        anchors.fill: parent
        anchors.leftMargin: frame.narrow ? 34 : 46
        anchors.rightMargin: frame.narrow ? 34 : 46
        anchors.topMargin: frame.narrow ? 28 : 34
        anchors.bottomMargin: frame.narrow ? 28 : 36
        spacing: frame.split.gutter

        Item {
            width: frame.split.leftColumnWidth
            height: columns.height
            Column {
                id: menuColumn
                width: frame.split.leftContentWidth
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0
            }
        }
        Item {
            width: Math.max(0, columns.width - frame.split.leftColumnWidth - columns.spacing)
            height: columns.height
            KelvoOnboardingMascotSkyPreview {
                anchors.centerIn: parent
                width: frame.split.previewWidth
                height: Math.min(frame.split.previewHeight, parent.height)
                pointerLocation: mapFromItem(frame, frame.pointerLocation.x, frame.pointerLocation.y)
                isPointerActive: frame.isPointerActive
                pointerMovedAt: frame.pointerMovedAt
            }
        }
    }
}
