import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// The one-line privacy consent of the e-mail step.
Row {
    KelvoText { text: "By continuing, I accept the "; Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 14; font.weight: Font.Medium; color: KelvoOnboardingPalette.secondaryText }
    KelvoOnboardingInlineLink { text: "Privacy Policy"; url: KelvoOnboardingLinks.privacyURL; font.pixelSize: 14; font.weight: Font.Medium; color: KelvoOnboardingPalette.secondaryText }
    KelvoText { text: "."; Accessible.ignored: true; font.pixelSize: 14; font.weight: Font.Medium; color: KelvoOnboardingPalette.secondaryText }
}
