import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import Kelvo.Kit

// A small underlined link of the sign-in card; while disabled it says why.
AbstractButton {
    KelvoSystemFont { id: fonts }
    id: link
    Accessible.onPressAction: KelvoAccessibility.press(link)
    property string title
    property bool isEnabled: true
    property string disabledHelp
    enabled: isEnabled
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    background: Item {}
    contentItem: Text {
        id: label
        text: link.title
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(12.5)
        font.weight: Font.Medium
        font.underline: link.isEnabled
        color: link.isEnabled ? KelvoUI.productDefault : KelvoUI.productSubtle
        opacity: link.pressed ? 0.7 : 1
    }
    // A disabled button gets no hover: the help is watched for here.
    KelvoHover { id: hover }
    ToolTip.visible: !link.isEnabled && link.disabledHelp.length > 0 && hover.hovered
    ToolTip.text: link.disabledHelp
    ToolTip.delay: 500
}
