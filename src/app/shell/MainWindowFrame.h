#pragma once
// Where the main window goes: its default frame, centred on a screen, and the
// repair of a remembered frame that lies on no screen any more. Screens are
// given by their visible areas (the screen less panels), the primary one first.
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace MainWindowFrame {

inline constexpr int kMinimumWidth = 820;
inline constexpr int kMinimumHeight = 700;
inline constexpr int kMaximumWidth = 1050;
inline constexpr int kMaximumHeight = 800;

// 64 less than the primary screen's visible area, within the limits above,
// centred on it; with no screen, the same taken from 1050 by 800 at the origin.
QRect defaultCenteredFrame(const QList<QRect>& visibleFrames);

// The frame when it meets at least one screen's visible area, else the default.
QRect visibleFrame(const QRect& frame, const QList<QRect>& visibleFrames);

// The remembered frame as the defaults store it ("x y width height").
QString encode(const QRect& frame);
std::optional<QRect> decode(const QString& text);

}  // namespace MainWindowFrame
