import QtQuick
import Kelvo.Onboarding

// "By continuing, you accept the Terms and Privacy Policy." with both links.
Row {
    id: line
    property color foreground: KelvoOnboardingPalette.secondaryText
    property real fontSize: 13
    Text { text: "By continuing, you accept the "; font.pixelSize: line.fontSize; font.weight: Font.Medium; color: line.foreground }
    KelvoOnboardingInlineLink { text: "Terms"; url: KelvoOnboardingLinks.termsURL; font.pixelSize: line.fontSize; font.weight: Font.Medium; color: line.foreground }
    Text { text: " and "; font.pixelSize: line.fontSize; font.weight: Font.Medium; color: line.foreground }
    KelvoOnboardingInlineLink { text: "Privacy Policy"; url: KelvoOnboardingLinks.privacyURL; font.pixelSize: line.fontSize; font.weight: Font.Medium; color: line.foreground }
    Text { text: "."; font.pixelSize: line.fontSize; font.weight: Font.Medium; color: line.foreground }
}
