#include "ui/kit/KelvoSceneGraph.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// What Qt Quick would use without our choice: the environment decides, or
// OpenGL on the platforms that offer it.
bool backendChosenElsewhere() {
  return qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND") ||
         QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL ||
         !QQuickWindow::sceneGraphBackend().isEmpty();
}

QByteArray openGLRenderer(bool& available) {
  available = false;
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
  available = true;
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  QByteArray renderer(name ? name : "");
  context.doneCurrent();
  return renderer;
}

}  // namespace

bool KelvoSceneGraph::isSoftwareRasterizer(const QByteArray& glRenderer) {
  const QByteArray r = glRenderer.toLower();
  for (const char* name : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swiftshader", "lavapipe"})
    if (r.contains(name)) return true;
  return false;
}

bool KelvoSceneGraph::chooseForThisDisplay() {
  if (backendChosenElsewhere()) return false;
  // Platforms without OpenGL (offscreen, minimal) already draw in software.
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"))) return false;
  bool available = false;
  const QByteArray renderer = openGLRenderer(available);
  if (available && !isSoftwareRasterizer(renderer)) return false;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return true;
}
