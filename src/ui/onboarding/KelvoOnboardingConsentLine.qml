import QtQuick
import Kelvo.Onboarding

// "By continuing, you accept the Terms and Privacy Policy." with both links.
Row {
    id: line
    property color foreground: KelvoOnboardingPalette.secondaryText
    property real fontSize: 13
    Text { text: "By continuing, you accept the "; font.pixelSize: Math.round(line.fontSize); font.weight: Font.Medium; color: line.foreground }
    KelvoOnboardingInlineLink { text: "Terms"; url: KelvoOnboardingLinks.termsURL; font.pixelSize: Math.round(line.fontSize); font.weight: Font.Medium; color: line.foreground }
    Text { text: " and "; font.pixelSize: Math.round(line.fontSize); font.weight: Font.Medium; color: line.foreground }
    KelvoOnboardingInlineLink { text: "Privacy Policy"; url: KelvoOnboardingLinks.privacyURL; font.pixelSize: Math.round(line.fontSize); font.weight: Font.Medium; color: line.foreground }
    Text { text: "."; font.pixelSize: Math.round(line.fontSize); font.weight: Font.Medium; color: line.foreground }
}
