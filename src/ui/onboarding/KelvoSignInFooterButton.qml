import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import Kelvo.Kit

// A plain text button of the sign-in card's footer.
AbstractButton {
    KelvoSystemFont { id: fonts }
    id: button
    Accessible.onPressAction: KelvoAccessibility.press(button)
    property string title
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.name: title
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    background: Item {}
    contentItem: Text {
        id: label
        text: button.title
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(12.5)
        color: button.enabled ? KelvoUI.productDefault : KelvoUI.productSubtle
        opacity: button.pressed ? 0.7 : 1
    }
    KelvoHover { cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
