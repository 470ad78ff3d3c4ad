import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// The account steps of the full onboarding: the form on the left (title,
// fields, message, the step's block, the action row, and the resend row on
// the code steps), the picture on the right.
Item {
    id: screen
    objectName: "accountStep"
    property var flow
    property point pointerLocation
    property bool isPointerActive: false
    property double pointerMovedAt: 0

    readonly property int step: flow ? flow.step : -1
    // Said as the form comes, and as one of its steps takes the place of
    // another, after the control that takes the keys.
    readonly property string heading: flow ? flow.authTitle : ""
    readonly property bool narrow: KelvoOnboardingLayout.isNarrow(width)
    readonly property bool isShort: KelvoOnboardingLayout.isShort(height)
    readonly property var split: KelvoOnboardingLayout.splitLayout(width, height, narrow ? 500 : 540, 390)
    readonly property bool isCodeStep: step === KelvoOnboardingFlowView.Otp || step === KelvoOnboardingFlowView.SignInCode
                                       || step === KelvoOnboardingFlowView.ResetOTP
    function pick(shortValue, regular) { return isShort ? shortValue : regular }
    readonly property real fieldsTop: {
        switch (step) {
        case KelvoOnboardingFlowView.Email: return pick(44, 54)
        case KelvoOnboardingFlowView.Otp:
        case KelvoOnboardingFlowView.SignInCode:
        case KelvoOnboardingFlowView.ResetOTP: return pick(26, 32)
        default: return pick(36, 42)
        }
    }
    readonly property real actionTop: {
        switch (step) {
        case KelvoOnboardingFlowView.Email: return pick(34, 42)
        case KelvoOnboardingFlowView.Otp:
        case KelvoOnboardingFlowView.SignInCode:
        case KelvoOnboardingFlowView.ResetOTP: return pick(30, 36)
        default: return pick(24, 30)
        }
    }
    readonly property real actionMinimumWidth: {
        switch (step) {
        case KelvoOnboardingFlowView.Email: return 106
        case KelvoOnboardingFlowView.LoginPassword: return 118
        case KelvoOnboardingFlowView.Password: return 122
        case KelvoOnboardingFlowView.ResetPassword: return 166
        default: return 128
        }
    }

    Row {
        id: columns
        anchors.fill: parent
        anchors.leftMargin: screen.narrow ? 34 : 46
        anchors.rightMargin: screen.narrow ? 34 : 46
        anchors.topMargin: screen.narrow ? 28 : 34
        anchors.bottomMargin: screen.narrow ? 28 : 36
        spacing: screen.split.gutter

        Item {
            id: left
            width: screen.split.leftColumnWidth
            height: columns.height

            Column {
                id: form
                width: screen.split.leftContentWidth
                anchors.verticalCenter: screen.isCodeStep ? undefined : parent.verticalCenter
                anchors.top: screen.isCodeStep ? parent.top : undefined
                spacing: 0

                KelvoText {
                    objectName: "authTitle"
                    width: parent.width
                    text: screen.flow ? screen.flow.authTitle : ""
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    font.pixelSize: screen.pick(31, 36)
                    color: KelvoOnboardingPalette.primaryText
                }
                Item { width: 1; height: screen.pick(22, 28); visible: screen.isCodeStep }
                Column {
                    visible: screen.isCodeStep
                    width: parent.width
                    spacing: 10
                    KelvoText {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: "Enter a 6-digit code."
                        font.pixelSize: screen.pick(18, 20)
                        color: KelvoOnboardingPalette.secondaryText
                    }
                    KelvoText {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: parent.width
                        text: screen.flow ? screen.flow.codeSubtitle : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: screen.pick(18, 20)
                        color: KelvoOnboardingPalette.secondaryText
                    }
                }
                Item { width: 1; height: screen.fieldsTop }
                Loader {
                    width: parent.width
                    sourceComponent: {
                        switch (screen.step) {
                        case KelvoOnboardingFlowView.Email: return emailFields
                        case KelvoOnboardingFlowView.LoginPassword: return loginFields
                        case KelvoOnboardingFlowView.Password: return passwordFields
                        case KelvoOnboardingFlowView.ResetPassword: return resetFields
                        default: return screen.isCodeStep ? codeFields : null
                        }
                    }
                }
                Item { width: 1; height: 8; visible: message.visible }
                KelvoOnboardingAuthMessage {
                    id: message
                    objectName: "authMessage"
                    width: parent.width
                    visible: screen.flow ? screen.flow.hasAuthMessage : false
                    text: screen.flow ? screen.flow.authMessageText : ""
                    isError: screen.flow ? screen.flow.authMessageIsError : false
                }
                // The step's own block; a step without one takes no room (a
                // Loader set to nothing keeps the height of what it held).
                Loader {
                    objectName: "stepBlock"
                    width: parent.width
                    height: item ? item.implicitHeight : 0
                    visible: item !== null
                    sourceComponent: screen.step === KelvoOnboardingFlowView.Password ? termsBlock
                                   : screen.step === KelvoOnboardingFlowView.Email ? (screen.flow.isCodeRoute ? codeRouteBlock : signUpBlock)
                                   : null
                }
                Item { width: 1; height: screen.actionTop }
                Column {
                    spacing: 14
                    KelvoOnboardingPrimaryButton {
                        objectName: "primaryAction"
                        title: screen.flow ? screen.flow.primaryAuthTitle : ""
                        busy: screen.flow ? screen.flow.isAuthRequestInFlight : false
                        enabled: screen.flow ? screen.flow.canSubmit : false
                        opacity: enabled ? 1 : 0.56
                        minimumLabelWidth: screen.actionMinimumWidth
                        labelHeight: 48
                        isDefaultAction: true
                        onClicked: screen.flow.primaryAuthAction()
                    }
                    KelvoOnboardingTextLinkButton {
                        objectName: "forgotPasswordLink"
                        visible: screen.step === KelvoOnboardingFlowView.LoginPassword
                        title: "Forgot password"
                        onClicked: screen.flow.startPasswordReset()
                    }
                    KelvoOnboardingTextLinkButton {
                        objectName: "usePasswordLink"
                        visible: screen.step === KelvoOnboardingFlowView.SignInCode
                        title: "Use password instead"
                        onClicked: screen.flow.goToLoginPassword()
                    }
                    KelvoOnboardingTextLinkButton {
                        objectName: "differentEmailLink"
                        visible: screen.step >= KelvoOnboardingFlowView.LoginPassword && screen.step <= KelvoOnboardingFlowView.ResetPassword
                        title: "Use a different email"
                        systemImage: "arrow.left"
                        onClicked: screen.flow.goToEmail()
                    }
                    KelvoOnboardingTextLinkButton {
                        objectName: "backLink"
                        visible: screen.step === KelvoOnboardingFlowView.Email && screen.flow.isCodeRoute
                        title: "Back"
                        systemImage: "arrow.left"
                        onClicked: screen.flow.backToWelcome()
                    }
                }
            }

            Row {
                objectName: "resendRow"
                visible: screen.isCodeStep
                anchors.bottom: parent.bottom
                spacing: 5
                Accessible.role: Accessible.StaticText
                Accessible.name: "Didn't receive the code? " + (screen.flow ? screen.flow.resendTitle : "")
                KelvoText {
                    decorative: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Didn't receive the code?"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: KelvoOnboardingPalette.secondaryText
                }
                KelvoText {
                    decorative: true
                    anchors.verticalCenter: parent.verticalCenter
                    visible: screen.flow ? !screen.flow.resendEnabled : false
                    text: screen.flow ? screen.flow.resendTitle : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: KelvoOnboardingPalette.mutedText
                }
                KelvoOnboardingTextLinkButton {
                    objectName: "resendLink"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: screen.flow ? screen.flow.resendEnabled : false
                    title: screen.flow ? screen.flow.resendTitle : ""
                    onClicked: screen.flow.resendAuthCode()
                }
            }
        }

        Item {
            width: Math.max(0, columns.width - screen.split.leftColumnWidth - columns.spacing)
            height: columns.height
            KelvoOnboardingMascotSkyPreview {
                anchors.centerIn: parent
                width: screen.split.previewWidth
                height: Math.min(screen.split.previewHeight, parent.height)
                pointerLocation: mapFromItem(screen, screen.pointerLocation.x, screen.pointerLocation.y)
                isPointerActive: screen.isPointerActive
                pointerMovedAt: screen.pointerMovedAt
            }
        }
    }

    Component {
        id: emailFields
        KelvoOnboardingFormField {
            objectName: "emailField"
            title: "Email"
            placeholder: "name@example.com"
            text: screen.flow.email
            focusedField: screen.flow.focusedField
            fieldId: KelvoOnboardingFlowView.EmailField
            onEdited: (t) => screen.flow.email = t
            onFocusReported: (f, has) => screen.flow.controlFocusChanged(f, has)
        }
    }
    Component {
        id: readOnlyEmail
        KelvoOnboardingReadOnlyField {
            title: "Email"
            placeholder: "name@example.com"
            value: screen.flow.trimmedEmail
        }
    }
    Component {
        id: loginFields
        Column {
            spacing: screen.pick(14, 18)
            Loader { width: parent.width; sourceComponent: readOnlyEmail }
            KelvoOnboardingFormField {
                objectName: "passwordField"
                width: parent.width
                title: "Password"
                placeholder: "Password"
                text: screen.flow.loginPassword
                focusedField: screen.flow.focusedField
                fieldId: KelvoOnboardingFlowView.PasswordField
                isSecure: !screen.flow.isLoginPasswordVisible
                passwordVisibility: screen.flow.isLoginPasswordVisible ? 1 : 0
                onEdited: (t) => screen.flow.loginPassword = t
                onFocusReported: (f, has) => screen.flow.controlFocusChanged(f, has)
                onVisibilityToggled: screen.flow.isLoginPasswordVisible = !screen.flow.isLoginPasswordVisible
            }
        }
    }
    Component {
        id: passwordFields
        Column {
            spacing: screen.pick(14, 18)
            Loader { width: parent.width; sourceComponent: readOnlyEmail }
            KelvoOnboardingFormField {
                objectName: "passwordField"
                width: parent.width
                title: "Password"
                placeholder: "Password"
                text: screen.flow.password
                focusedField: screen.flow.focusedField
                fieldId: KelvoOnboardingFlowView.PasswordField
                isSecure: !screen.flow.isPasswordVisible
                passwordVisibility: screen.flow.isPasswordVisible ? 1 : 0
                showsInfoIcon: true
                onEdited: (t) => screen.flow.password = t
                onFocusReported: (f, has) => screen.flow.controlFocusChanged(f, has)
                onVisibilityToggled: screen.flow.isPasswordVisible = !screen.flow.isPasswordVisible
            }
        }
    }
    Component {
        id: codeFields
        Column {
            spacing: screen.pick(14, 18)
            Loader { width: parent.width; sourceComponent: readOnlyEmail }
            KelvoOnboardingOTPField {
                objectName: "codeField"
                width: parent.width
                title: "Code"
                code: screen.flow.otpCode
                focusedField: screen.flow.focusedField
                fieldId: KelvoOnboardingFlowView.OtpField
                onEdited: (c) => screen.flow.otpCode = c
                onFocusReported: (f, has) => screen.flow.controlFocusChanged(f, has)
            }
        }
    }
    Component {
        id: resetFields
        Column {
            spacing: screen.pick(14, 18)
            Loader { width: parent.width; sourceComponent: readOnlyEmail }
            KelvoOnboardingFormField {
                objectName: "newPasswordField"
                width: parent.width
                title: "New password"
                placeholder: "New password"
                text: screen.flow.resetPassword
                focusedField: screen.flow.focusedField
                fieldId: KelvoOnboardingFlowView.PasswordField
                isSecure: !screen.flow.isResetPasswordVisible
                passwordVisibility: screen.flow.isResetPasswordVisible ? 1 : 0
                showsInfoIcon: true
                onEdited: (t) => screen.flow.resetPassword = t
                onFocusReported: (f, has) => screen.flow.controlFocusChanged(f, has)
                onVisibilityToggled: screen.flow.isResetPasswordVisible = !screen.flow.isResetPasswordVisible
            }
        }
    }
    Component {
        id: termsBlock
        Column {
            Item { width: 1; height: screen.pick(18, 24) }
            KelvoOnboardingTermsCheckbox {
                objectName: "termsCheckbox"
                isAccepted: screen.flow.acceptedTerms
                onToggled: screen.flow.acceptedTerms = !screen.flow.acceptedTerms
            }
        }
    }
    Component {
        id: signUpBlock
        Column {
            Item { width: 1; height: screen.pick(20, 24) }
            KelvoOnboardingPrivacyLine {}
            Item { width: 1; height: screen.pick(16, 18) }
            KelvoOnboardingTextLinkButton {
                objectName: "haveAccountLink"
                title: "I already have an account"
                onClicked: screen.flow.goToLoginPasswordIfReady()
            }
        }
    }
    Component {
        id: codeRouteBlock
        Column {
            width: parent ? parent.width : 0
            Item { width: 1; height: screen.pick(20, 24) }
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: "Enter the email address of your account. We'll send a 6-digit code to it."
                wrapMode: Text.Wrap
                font.pixelSize: 14
                font.weight: Font.Medium
                color: KelvoOnboardingPalette.secondaryText
            }
            Item { width: 1; height: screen.pick(10, 12) }
            KelvoOnboardingPrivacyLine {}
            Item { width: 1; height: screen.pick(16, 18) }
            KelvoOnboardingTextLinkButton {
                objectName: "usePasswordLink"
                title: "Use password instead"
                onClicked: screen.flow.goToLoginPasswordIfReady()
            }
        }
    }
}
