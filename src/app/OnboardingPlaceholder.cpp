/*
 * Loads one QML page into a view in the constructor, then shows and closes that same view as often
 * as asked. The page holds a raw pointer to screen_, which is declared before view_ and so
 * outlives it.
 */
#include "app/OnboardingPlaceholder.h"

#include "ui/kit/KelvoQml.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

OnboardingPlaceholderWindow::OnboardingPlaceholderWindow(const QString& displayName)
    : view_(std::make_unique<QQuickView>()) {
  KelvoQml::prepareEngine(*view_->engine());
  view_->setFlags(Qt::Window | Qt::FramelessWindowHint);
  view_->setTitle(QStringLiteral("Welcome to ") + displayName);
  view_->setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
  view_->setColor(QColor(242, 244, 250));
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  // Initial properties reach the root object only if they are set before setSource() creates it.
  view_->setInitialProperties({{QStringLiteral("flow"), QVariant::fromValue<QObject*>(&screen_)},
                               {QStringLiteral("displayName"), displayName}});
  view_->setSource(QUrl(QStringLiteral("qrc:/kelvo/app/OnboardingPlaceholder.qml")));
}

OnboardingPlaceholderWindow::~OnboardingPlaceholderWindow() = default;

QWindow* OnboardingPlaceholderWindow::window() { return view_.get(); }

void OnboardingPlaceholderWindow::showCentered() {
  // Without any screen the frame is centred on (0, 0), so half of it lies at negative coordinates.
  QScreen* screen = view_->screen() ? view_->screen() : QGuiApplication::primaryScreen();
  const QPoint center = screen ? screen->availableGeometry().center() : QPoint(0, 0);
  QRect frame(0, 0, kWidth, kHeight);
  frame.moveCenter(center);
  view_->setGeometry(frame);
  view_->show();
  view_->raise();
  view_->requestActivate();
}

void OnboardingPlaceholderWindow::close() { view_->close(); }
