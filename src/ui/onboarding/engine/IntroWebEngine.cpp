// The intro's web engine, as a library the program loads only when the intro
// shows (see IntroWebEngine.h).
#include "ui/onboarding/IntroWebEngine.h"

#include <QPointer>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QtWebEngineQuick/qquickwebengineprofile.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace {
// Adds the Referer and Origin headers to the one awaited main-frame request.
class OneRequestHeaders : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  QUrl pending;
  QByteArray referrer;
  QByteArray origin;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (pending.isEmpty() || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
        info.requestUrl() != pending)
      return;
    pending.clear();
    info.setHttpHeader(QByteArrayLiteral("Referer"), referrer);
    info.setHttpHeader(QByteArrayLiteral("Origin"), origin);
  }
};

void initialize() { QtWebEngineQuick::initialize(); }

QObject* installRequestHeaders(QObject* profile) {
  auto* p = qobject_cast<QQuickWebEngineProfile*>(profile);
  if (!p) return nullptr;
  auto* headers = new OneRequestHeaders(p);
  p->setUrlRequestInterceptor(headers);
  return headers;
}

void awaitRequest(QObject* interceptor, const QUrl& url, const QByteArray& referrer, const QByteArray& origin) {
  auto* headers = dynamic_cast<OneRequestHeaders*>(interceptor);
  if (!headers) return;
  headers->pending = url;
  headers->referrer = referrer;
  headers->origin = origin;
}

const KelvoIntroWebEngine kEngine{&initialize, &installRequestHeaders, &awaitRequest};
}  // namespace

extern "C" Q_DECL_EXPORT const KelvoIntroWebEngine* kelvoIntroWebEngine() { return &kEngine; }
