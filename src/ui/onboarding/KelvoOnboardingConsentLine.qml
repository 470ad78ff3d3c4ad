import QtQuick
import Kelvo.Kit
import Kelvo.Onboarding

// "By continuing, you accept the Terms and Privacy Policy." with both links.
Row {
    KelvoSystemFont { id: fonts }
    id: line
    property color foreground: KelvoOnboardingPalette.secondaryText
    property real fontSize: 13
    KelvoText { text: "By continuing, you accept the "; Accessible.role: Accessible.StaticText; Accessible.name: text; font.pointSize: fonts.pointSize(line.fontSize); font.weight: Font.Medium; color: line.foreground }
    KelvoOnboardingInlineLink { objectName: "termsLink"; text: "Terms"; url: KelvoOnboardingLinks.termsURL; font.pointSize: fonts.pointSize(line.fontSize); font.weight: Font.Medium; color: line.foreground }
    KelvoText { text: " and "; Accessible.role: Accessible.StaticText; Accessible.name: text; font.pointSize: fonts.pointSize(line.fontSize); font.weight: Font.Medium; color: line.foreground }
    KelvoOnboardingInlineLink { objectName: "privacyLink"; text: "Privacy Policy"; url: KelvoOnboardingLinks.privacyURL; font.pointSize: fonts.pointSize(line.fontSize); font.weight: Font.Medium; color: line.foreground }
    KelvoText { text: "."; Accessible.ignored: true; font.pointSize: fonts.pointSize(line.fontSize); font.weight: Font.Medium; color: line.foreground }
}
