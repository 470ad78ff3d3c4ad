#include "app/onboarding/OnboardingFlowWindow.h"

#include "ui/kit/KelvoQml.h"
#include "ui/onboarding/OnboardingQml.h"
#include "ui/session/AppIconProvider.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickView>
#include <QScreen>

OnboardingFlowScreen::OnboardingFlowScreen(Options options, KelvoOnboardingAccount account, Clock& clock,
                                           KelvoOnboardingSystem system) {
  const bool authOnly = options.mode == KelvoOnboardingPresentationMode::authOnly;
  flow_ = std::make_unique<KelvoOnboardingFlowView>(
      KelvoOnboardingFlowView::Config{options.mode, options.accountSetup,
                                      authOnly ? options.signInPrompt : std::nullopt, sharedAuthenticationAuthority(),
                                      options.displayName.isEmpty() ? QStringLiteral("Kelvo") : options.displayName},
      std::move(account), std::move(system), clock);
  // The flow never keeps its screen alive: a screen gone means nothing to tell.
  QPointer<OnboardingFlowScreen> self(this);
  flow_->onCompleteAuth = [self] {
    if (self && self->onFinished) self->onFinished();
  };
  flow_->onCancel = [self] {
    if (self && self->onCancelled) self->onCancelled();
  };
  if (authOnly) setView(signInCardPage());
}

OnboardingFlowScreen::~OnboardingFlowScreen() {
  // A request still running speaks for nobody once the screen is gone.
  flow_->disappeared();
}

QUrl OnboardingFlowScreen::signInCardPage() {
  return QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Onboarding/KelvoSignInCardView.qml"));
}

OnboardingFlowWindow::OnboardingFlowWindow(const QString& displayName, KelvoOnboardingAccount account, Clock& clock,
                                           KelvoOnboardingSystem system, QQmlEngine* engine)
    : screen_({KelvoOnboardingPresentationMode::fullOnboarding, KelvoOnboardingAccountSetup::accountless,
               std::nullopt, displayName},
              std::move(account), clock, std::move(system)),
      view_(engine ? std::make_unique<QQuickView>(engine, nullptr) : std::make_unique<QQuickView>()) {
  KelvoQml::prepareEngine(*view_->engine());
  // The browser rows' icons ("image://appicon/…").
  if (!view_->engine()->imageProvider(QLatin1String(AppIconProvider::kName)))
    view_->engine()->addImageProvider(QLatin1String(AppIconProvider::kName), new AppIconProvider());
  view_->setFlags(Qt::Window | Qt::FramelessWindowHint);
  view_->setTitle(QStringLiteral("Welcome to ") + displayName);
  view_->setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
  view_->setColor(KelvoOnboardingPalette::background());
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->setInitialProperties({{QStringLiteral("flow"), QVariant::fromValue<QObject*>(&screen_.flow())}});
  view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Onboarding/KelvoOnboardingFlowScreen.qml")));
  // Closing the window gives up the account request in flight; showing it
  // again picks the intro up where it stopped.
  QObject::connect(view_.get(), &QWindow::visibleChanged, &screen_, [this](bool visible) {
    if (visible) screen_.flow().appeared();
    else screen_.flow().disappeared();
  });
}

OnboardingFlowWindow::~OnboardingFlowWindow() = default;

QWindow* OnboardingFlowWindow::window() { return view_.get(); }

void OnboardingFlowWindow::showCentered() {
  QScreen* screen = view_->screen() ? view_->screen() : QGuiApplication::primaryScreen();
  const QPoint center = screen ? screen->availableGeometry().center() : QPoint(0, 0);
  QRect frame(0, 0, kWidth, kHeight);
  frame.moveCenter(center);
  view_->setGeometry(frame);
  view_->show();
  view_->raise();
  view_->requestActivate();
}

void OnboardingFlowWindow::close() { view_->close(); }
