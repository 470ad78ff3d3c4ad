#pragma once
// Which scene graph draws the program's windows. Where OpenGL is a software
// rasteriser (a virtual machine, a remote desktop, no driver), every OpenGL
// frame redraws the whole window on the CPU; Qt Quick's software scene graph
// redraws only what changed. Chosen once, after the application object and
// before the first window; a backend the user set in the environment holds.
#include <QByteArray>

namespace KelvoSceneGraph {

// Whether an OpenGL renderer string names a rasteriser that runs on the CPU.
bool isSoftwareRasterizer(const QByteArray& glRenderer);

// Asks OpenGL for its renderer (a throw-away context on an offscreen surface)
// and picks the software scene graph for a software rasteriser or no OpenGL.
// Returns whether the software scene graph was picked.
bool chooseForThisDisplay();

}  // namespace KelvoSceneGraph
