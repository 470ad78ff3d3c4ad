import QtQuick
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Main

// The chooser's two tabs with a sliding selection pill. It keeps no state:
// the selected tab and the focused control are the picker's.
Item {
    id: strip
    KelvoSystemFont { id: fonts }

    required property KelvoAddAppsModel picker
    readonly property var tabs: [{ key: "apps", title: "Installed Apps", target: "appsTab" },
                                 { key: "systemApps", title: "System Apps", target: "systemAppsTab" }]
    readonly property real tabWidth: (width - 8 - 4) / 2
    // A change of tab: the spring (an ease-out cubic of its settling time),
    // or a 0.14 s ease-out with reduce motion; the pill and the titles alike.
    readonly property int tabMs: KelvoMotion.reduceMotion ? 140 : KelvoMotion.spring(0.32)
    // A Bezier curve set on an animation makes it that curve, whatever its
    // type: only the ease-out sets one.
    readonly property int tabEasing: KelvoMotion.reduceMotion ? Easing.Bezier : Easing.OutCubic

    implicitHeight: 42 + 8

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.045)
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.07)
    }

    // The pill slides and resizes from one tab to the other, its shadow with it.
    // The shadow's shape, drawn under the pill, is in the pill's colour.
    Rectangle {
        id: pillShadowShape
        x: pill.x
        y: pill.y
        width: pill.width
        height: pill.height
        radius: 12
        color: "white"
        visible: false
    }
    KelvoDropShadow {
        objectName: "tabPillShadow"
        anchors.fill: pillShadowShape
        source: pillShadowShape
        transparentBorder: true
        verticalOffset: 3
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.08)
        cached: true
    }
    Rectangle {
        id: pill
        objectName: "tabSelectionPill"
        y: 4
        x: 4 + (strip.picker.selectedTab === "apps" ? 0 : strip.tabWidth + 4)
        width: strip.tabWidth
        height: 42
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.98)
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.09)
        Behavior on x {
            NumberAnimation {
                duration: strip.tabMs
                easing.type: strip.tabEasing
                easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : []
            }
        }
    }

    Row {
        x: 4
        y: 4
        spacing: 4
        Repeater {
            model: strip.tabs
            Item {
                id: tab
                required property var modelData
                required property int index
                readonly property bool selected: strip.picker.selectedTab === modelData.key
                objectName: "tab-" + modelData.key
                width: strip.tabWidth
                height: 42
                scale: press.pressed && !KelvoMotion.reduceMotion ? 0.985 : 1
                opacity: press.pressed ? 0.84 : 1
                Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
                Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
                activeFocusOnTab: false
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: selected
                Accessible.onPressAction: strip.picker.selectTab(modelData.key)

                // Space and Return reach the card, which presses the focused tab.
                // Left and Right go to the next tab and open it, as in any row of tabs.
                Keys.onPressed: (event) => {
                    const step = event.key === Qt.Key_Right ? 1 : event.key === Qt.Key_Left ? -1 : 0
                    const next = strip.tabs[tab.index + step]
                    if (step === 0 || event.modifiers !== Qt.NoModifier || !next) return
                    event.accepted = true
                    strip.picker.selectTab(next.key)
                    strip.picker.focusedTarget = next.target
                }
                KelvoKeyboardFocus { id: tabFocus; isTarget: strip.picker.focusedTarget === tab.modelData.target }
                KelvoFocusRing { objectName: "tabFocusRing"; shown: tabFocus.ringShown; cornerRadius: 12; anchors.margins: -1 }
                KelvoText {
                    decorative: true
                    objectName: "tabTitle"
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: tab.modelData.title
                    font.pointSize: fonts.pointSize(14.5)
                    font.weight: Font.DemiBold
                    color: tab.selected ? KelvoUI.productStrong : KelvoUI.productDefault
                    Behavior on color { ColorAnimation { duration: strip.tabMs; easing.type: strip.tabEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] } }
                }
                MouseArea {
                    id: press
                    anchors.fill: parent
                    containmentMask: KelvoRoundedHitMask { target: press; radius: 12 }
                    onClicked: strip.picker.selectTab(tab.modelData.key)
                }
            }
        }
    }
}
