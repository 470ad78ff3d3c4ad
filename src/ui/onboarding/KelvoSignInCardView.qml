import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import Kelvo.Kit

// The sign-in over the main window: the account steps of the flow on the
// white card. The main window hands it the screen's controller, whose flow
// holds every value and action.
Item {
    KelvoSystemFont { id: fonts }
    id: root
    objectName: "signInCardView"

    property QtObject controller
    property QtObject navigationModel
    readonly property var flow: controller ? controller.flow : null
    readonly property int step: flow ? flow.step : -1
    readonly property bool busy: flow ? flow.isAuthRequestInFlight : false
    readonly property bool isCodeStep: step === KelvoOnboardingFlowView.Otp || step === KelvoOnboardingFlowView.SignInCode
                                       || step === KelvoOnboardingFlowView.ResetOTP

    onFlowChanged: if (flow) flow.appeared()

    // A new step's card rises 8 points as it fades in, while the card it
    // replaces (as it was last shown) sinks 8 points as it fades out; with
    // reduced motion the new card just appears.
    property int previousStep: -1
    property real leavingFrom: 0
    Connections {
        target: root.flow
        function onStepAboutToChange() {
            if (KelvoMotion.reduceMotion || root.previousStep === -1) return
            root.leavingFrom = card.y
            leaving.y = card.y
            leaving.capture(card)
            // A change to the step already shown leaves nothing to fade.
            Qt.callLater(function() { if (!arrival.running) leaving.clear() })
        }
    }
    // The card as it opens, and each new step, says its title after the
    // control that takes the keys: its field takes them on the next turn, and
    // a screen reader stops speaking as the focus moves, so the turn after that.
    KelvoAnnouncer { id: titleSaid; objectName: "signInStepTitleSaid" }
    KelvoAnnouncer { id: waitSaid; objectName: "resendWaitSaid" }
    onStepChanged: {
        const first = previousStep === -1
        previousStep = step
        const title = flow ? flow.signInCardTitle : ""
        if (title !== "") Qt.callLater(function() { Qt.callLater(function() { titleSaid.say(title) }) })
        if (first || KelvoMotion.reduceMotion) {
            leaving.clear()
            return
        }
        arrival.stop()
        leaving.opacity = 1
        card.opacity = 0
        card.y = 8
        arrival.start()
    }
    ParallelAnimation {
        id: arrival
        NumberAnimation { target: card; property: "opacity"; to: 1; duration: 380; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "y"; to: 0; duration: 380; easing.type: Easing.OutCubic }
        NumberAnimation { target: leaving; property: "opacity"; to: 0; duration: 380; easing.type: Easing.OutCubic }
        NumberAnimation { target: leaving; property: "y"; to: root.leavingFrom + 8; duration: 380; easing.type: Easing.OutCubic }
        onFinished: leaving.clear()
    }

    KelvoSignInCard {
        id: card
        objectName: "signInCard"
        width: root.width
        height: root.height
        visible: root.flow !== null
        title: root.flow ? root.flow.signInCardTitle : ""
        instruction: root.flow ? root.flow.signInCardInstruction : ""
        actionTitle: root.flow ? root.flow.signInCardActionTitle : ""
        isBusy: root.busy
        canSubmit: root.flow ? root.flow.canSubmit : false
        hasMessage: root.flow ? root.flow.hasAuthMessage : false
        messageText: root.flow ? root.flow.authMessageText : ""
        messageIsError: root.flow ? root.flow.authMessageIsError : false
        onSubmit: root.flow.primaryAuthAction()
        onClose: root.flow.dismiss()

        fields: {
            switch (root.step) {
            case KelvoOnboardingFlowView.Email: return emailFields
            case KelvoOnboardingFlowView.LoginPassword: return loginPasswordFields
            case KelvoOnboardingFlowView.Otp:
            case KelvoOnboardingFlowView.SignInCode:
            case KelvoOnboardingFlowView.ResetOTP: return codeFields
            case KelvoOnboardingFlowView.ResetPassword: return resetPasswordFields
            default: return null
            }
        }
        footer: footerComponent
    }
    KelvoSnapshot {
        id: leaving
        objectName: "leavingCard"
        width: card.width
        height: card.height
        visible: hasImage
        opacity: 0
    }

    Component {
        id: emailFields
        Column {
            spacing: 10
            KelvoOnboardingFormField {
                objectName: "emailField"
                width: parent.width
                title: "Email"
                placeholder: "name@example.com"
                text: root.flow.email
                focusedField: root.flow.focusedField
                fieldId: KelvoOnboardingFlowView.EmailField
                isDisabled: root.busy
                isLightStyle: true
                showsTitle: false
                submitAction: function() { root.flow.primaryAuthAction() }
                onEdited: (t) => root.flow.email = t
                onFocusReported: (f, has) => root.flow.controlFocusChanged(f, has)
            }
            KelvoSignInTextLink {
                objectName: "usePasswordLink"
                title: "Use password instead"
                isEnabled: !root.busy && root.flow.isEmailValid
                disabledHelp: "Enter your email first"
                onClicked: root.flow.goToLoginPasswordIfReady()
            }
        }
    }
    Component {
        id: loginPasswordFields
        KelvoOnboardingFormField {
            objectName: "passwordField"
            title: "Password"
            placeholder: "Password"
            text: root.flow.loginPassword
            focusedField: root.flow.focusedField
            fieldId: KelvoOnboardingFlowView.PasswordField
            isSecure: !root.flow.isLoginPasswordVisible
            passwordVisibility: root.flow.isLoginPasswordVisible ? 1 : 0
            isDisabled: root.busy
            isLightStyle: true
            showsTitle: false
            submitAction: function() { root.flow.primaryAuthAction() }
            onEdited: (t) => root.flow.loginPassword = t
            onFocusReported: (f, has) => root.flow.controlFocusChanged(f, has)
            onVisibilityToggled: root.flow.isLoginPasswordVisible = !root.flow.isLoginPasswordVisible
        }
    }
    Component {
        id: codeFields
        KelvoOnboardingOTPField {
            objectName: "codeField"
            title: "Code"
            code: root.flow.otpCode
            focusedField: root.flow.focusedField
            fieldId: KelvoOnboardingFlowView.OtpField
            isDisabled: root.busy
            isLightStyle: true
            showsTitle: false
            submitAction: function() { root.flow.primaryAuthAction() }
            onEdited: (c) => root.flow.otpCode = c
            onFocusReported: (f, has) => root.flow.controlFocusChanged(f, has)
        }
    }
    Component {
        id: resetPasswordFields
        KelvoOnboardingFormField {
            objectName: "newPasswordField"
            title: "New password"
            placeholder: "New password"
            text: root.flow.resetPassword
            focusedField: root.flow.focusedField
            fieldId: KelvoOnboardingFlowView.PasswordField
            isSecure: !root.flow.isResetPasswordVisible
            passwordVisibility: root.flow.isResetPasswordVisible ? 1 : 0
            isDisabled: root.busy
            isLightStyle: true
            showsTitle: false
            submitAction: function() { root.flow.primaryAuthAction() }
            onEdited: (t) => root.flow.resetPassword = t
            onFocusReported: (f, has) => root.flow.controlFocusChanged(f, has)
            onVisibilityToggled: root.flow.isResetPasswordVisible = !root.flow.isResetPasswordVisible
        }
    }
    Component {
        id: footerComponent
        Column {
            spacing: 12
            KelvoOnboardingConsentLine {
                visible: root.step === KelvoOnboardingFlowView.Email
                foreground: KelvoUI.productDefault
                fontSize: 12.5
            }
            KelvoText {
                id: resendWaiting
                objectName: "resendWaiting"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: root.isCodeStep && root.flow && !root.flow.resendEnabled
                text: root.flow ? root.flow.resendTitle : ""
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(12.5)
                color: KelvoUI.productSubtle
            }
            KelvoSignInFooterButton {
                objectName: "resendButton"
                visible: root.isCodeStep && root.flow && root.flow.resendEnabled
                title: root.flow ? root.flow.resendTitle : ""
                // The wait for the next code shows in its place: said once the
                // keys have gone on to the field (a screen reader stops
                // speaking as the focus moves).
                onClicked: {
                    root.flow.resendAuthCode()
                    Qt.callLater(function() { Qt.callLater(function() {
                        if (resendWaiting.visible) waitSaid.say(resendWaiting.text)
                    }) })
                }
            }
            KelvoSignInFooterButton {
                objectName: "differentEmailButton"
                visible: root.step !== KelvoOnboardingFlowView.Email
                enabled: !root.busy
                title: "Use a different email"
                onClicked: root.flow.goToEmail()
            }
            KelvoSignInFooterButton {
                objectName: "forgotPasswordButton"
                visible: root.step === KelvoOnboardingFlowView.LoginPassword
                enabled: !root.busy
                title: "Forgot password"
                onClicked: root.flow.startPasswordReset()
            }
        }
    }
}
