#pragma once
// Stored shortcut keys are the platform-neutral virtual key codes of the
// shortcut table (0 the A key, 3 the F key, 49 the space bar) with their
// modifier bits; this one table turns them into X keysyms and back. Command
// becomes Ctrl, Control becomes Meta (Super) and Option becomes Alt.
#include <QtGlobal>
#include <QtCore/qnamespace.h>
#include <optional>

namespace HotKeyCodes {

// Hot-key modifier bits, as the hot-key seam takes them.
inline constexpr quint32 kCommandKey = 0x100;
inline constexpr quint32 kShiftKey = 0x200;
inline constexpr quint32 kOptionKey = 0x800;
inline constexpr quint32 kControlKey = 0x1000;

// X core modifier masks.
inline constexpr quint16 kXShiftMask = 0x1;
inline constexpr quint16 kXLockMask = 0x2;
inline constexpr quint16 kXControlMask = 0x4;
inline constexpr quint16 kXMod1Mask = 0x8;  // Alt
inline constexpr quint16 kXMod4Mask = 0x40; // Super, Qt's Meta

// The keysym of a virtual key code; none for a code the table does not know.
std::optional<quint32> keysymForKeyCode(quint32 keyCode);
// The virtual key code of a keysym (either case of a letter); none when the
// key has no code, so a captured key can be refused.
std::optional<quint32> keyCodeForKeysym(quint32 keysym);

// The virtual key code of a key press as Qt reports it: the key, and whether
// it came from the keypad. A shifted symbol of a US layout ("!" on 1) reads as
// its key; none for a key the table does not know.
std::optional<quint32> keyCodeForQtKey(int qtKey, bool keypad);
// Qt's modifiers as hot-key modifier bits: Ctrl is Command, Meta (Super) is
// Control, Alt is Option; keypad and group-switch bits are dropped.
quint32 hotKeyModifiersForQt(Qt::KeyboardModifiers modifiers);

// Hot-key modifier bits to X modifier masks and back.
quint16 xModifiers(quint32 hotKeyModifiers);
quint32 hotKeyModifiers(quint16 xModifiers);

}  // namespace HotKeyCodes
