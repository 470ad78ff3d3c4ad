import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// One status or error line under the account form; long text wraps. It is
// spoken as it shows.
KelvoNoticeText {
    property bool isError: false
    wrapMode: Text.Wrap
    font.pixelSize: 13
    font.weight: Font.DemiBold
    color: isError ? KelvoOnboardingPalette.errorText : KelvoOnboardingPalette.secondaryText
}
