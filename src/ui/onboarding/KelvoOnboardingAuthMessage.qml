import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// One status or error line under the account form; long text wraps.
KelvoText {
    property bool isError: false
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 13
    font.weight: Font.DemiBold
    color: isError ? KelvoOnboardingPalette.errorText : KelvoOnboardingPalette.secondaryText
    Accessible.name: text
}
