#include "platform/HotKeyCodes.h"

#include <utility>

namespace {
// Virtual key code, keysym. The first row of a key code wins when reading a
// keysym back, so each keysym appears once.
constexpr std::pair<quint32, quint32> kTable[] = {
    // Letters (lower-case keysyms; the upper-case ones are read back too).
    {0, 0x61}, {11, 0x62}, {8, 0x63}, {2, 0x64}, {14, 0x65}, {3, 0x66}, {5, 0x67}, {4, 0x68}, {34, 0x69},
    {38, 0x6a}, {40, 0x6b}, {37, 0x6c}, {46, 0x6d}, {45, 0x6e}, {31, 0x6f}, {35, 0x70}, {12, 0x71}, {15, 0x72},
    {1, 0x73}, {17, 0x74}, {32, 0x75}, {9, 0x76}, {13, 0x77}, {7, 0x78}, {16, 0x79}, {6, 0x7a},
    // Digits.
    {29, 0x30}, {18, 0x31}, {19, 0x32}, {20, 0x33}, {21, 0x34}, {23, 0x35}, {22, 0x36}, {26, 0x37}, {28, 0x38},
    {25, 0x39},
    // Punctuation of a US layout.
    {27, 0x2d}, {24, 0x3d}, {33, 0x5b}, {30, 0x5d}, {42, 0x5c}, {41, 0x3b}, {39, 0x27}, {43, 0x2c}, {47, 0x2e},
    {44, 0x2f}, {50, 0x60},
    // Keypad.
    {82, 0xffb0}, {83, 0xffb1}, {84, 0xffb2}, {85, 0xffb3}, {86, 0xffb4}, {87, 0xffb5}, {88, 0xffb6},
    {89, 0xffb7}, {91, 0xffb8}, {92, 0xffb9}, {65, 0xffae}, {67, 0xffaa}, {69, 0xffab}, {71, 0xff0b},
    {75, 0xffaf}, {76, 0xff8d}, {78, 0xffad}, {81, 0xffbd},
    // Named keys.
    {36, 0xff0d}, {48, 0xff09}, {49, 0x20}, {51, 0xff08}, {53, 0xff1b}, {117, 0xffff},
    {115, 0xff50}, {119, 0xff57}, {116, 0xff55}, {121, 0xff56},
    {123, 0xff51}, {124, 0xff53}, {125, 0xff54}, {126, 0xff52},
    {122, 0xffbe}, {120, 0xffbf}, {99, 0xffc0}, {118, 0xffc1}, {96, 0xffc2}, {97, 0xffc3}, {98, 0xffc4},
    {100, 0xffc5}, {101, 0xffc6}, {109, 0xffc7}, {103, 0xffc8}, {111, 0xffc9},
    // Modifier keys, as the modifier bits map them: Command is Ctrl, Control
    // is Super, Option is Alt.
    {55, 0xffe3}, {54, 0xffe4}, {56, 0xffe1}, {60, 0xffe2}, {57, 0xffe5}, {58, 0xffe9}, {61, 0xffea},
    {59, 0xffeb}, {62, 0xffec},
};

// Qt keys whose value is not the keysym of their key: the shifted symbols of a
// US layout, the keypad, and the named and modifier keys.
constexpr std::pair<int, quint32> kShiftedSymbols[] = {
    {Qt::Key_Exclam, 18},      {Qt::Key_At, 19},         {Qt::Key_NumberSign, 20}, {Qt::Key_Dollar, 21},
    {Qt::Key_Percent, 23},     {Qt::Key_AsciiCircum, 22}, {Qt::Key_Ampersand, 26}, {Qt::Key_Asterisk, 28},
    {Qt::Key_ParenLeft, 25},   {Qt::Key_ParenRight, 29}, {Qt::Key_Underscore, 27}, {Qt::Key_Plus, 24},
    {Qt::Key_BraceLeft, 33},   {Qt::Key_BraceRight, 30}, {Qt::Key_Bar, 42},        {Qt::Key_Colon, 41},
    {Qt::Key_QuoteDbl, 39},    {Qt::Key_Less, 43},       {Qt::Key_Greater, 47},    {Qt::Key_Question, 44},
    {Qt::Key_AsciiTilde, 50},
};
constexpr std::pair<int, quint32> kKeypad[] = {
    {Qt::Key_0, 82},      {Qt::Key_1, 83},     {Qt::Key_2, 84},        {Qt::Key_3, 85},     {Qt::Key_4, 86},
    {Qt::Key_5, 87},      {Qt::Key_6, 88},     {Qt::Key_7, 89},        {Qt::Key_8, 91},     {Qt::Key_9, 92},
    {Qt::Key_Period, 65}, {Qt::Key_Comma, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69},  {Qt::Key_Clear, 71},
    {Qt::Key_Slash, 75},  {Qt::Key_Enter, 76}, {Qt::Key_Minus, 78},    {Qt::Key_Equal, 81},
};
constexpr std::pair<int, quint32> kNamedKeys[] = {
    {Qt::Key_Return, 36},   {Qt::Key_Enter, 76},    {Qt::Key_Tab, 48},      {Qt::Key_Backtab, 48},
    {Qt::Key_Space, 49},    {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53},  {Qt::Key_Delete, 117},
    {Qt::Key_Home, 115},    {Qt::Key_End, 119},     {Qt::Key_PageUp, 116},  {Qt::Key_PageDown, 121},
    {Qt::Key_Left, 123},    {Qt::Key_Right, 124},   {Qt::Key_Down, 125},    {Qt::Key_Up, 126},
    {Qt::Key_F1, 122},      {Qt::Key_F2, 120},      {Qt::Key_F3, 99},       {Qt::Key_F4, 118},
    {Qt::Key_F5, 96},       {Qt::Key_F6, 97},       {Qt::Key_F7, 98},       {Qt::Key_F8, 100},
    {Qt::Key_F9, 101},      {Qt::Key_F10, 109},     {Qt::Key_F11, 103},     {Qt::Key_F12, 111},
    // Modifier keys: Ctrl is Command, Super is Control, Alt is Option.
    {Qt::Key_Control, 55},  {Qt::Key_Shift, 56},    {Qt::Key_CapsLock, 57}, {Qt::Key_Alt, 58},
    {Qt::Key_Meta, 59},     {Qt::Key_Super_L, 59},  {Qt::Key_Super_R, 62},  {Qt::Key_AltGr, 61},
};

template <std::size_t N>
std::optional<quint32> lookUp(const std::pair<int, quint32> (&table)[N], int key) {
  for (const auto& [qtKey, code] : table)
    if (qtKey == key) return code;
  return std::nullopt;
}
}  // namespace

namespace HotKeyCodes {

std::optional<quint32> keyCodeForQtKey(int qtKey, bool keypad) {
  if (keypad)
    if (const auto code = lookUp(kKeypad, qtKey)) return code;
  if (const auto code = lookUp(kNamedKeys, qtKey)) return code;
  if (const auto code = lookUp(kShiftedSymbols, qtKey)) return code;
  // Printable ASCII keys carry their keysym's value.
  if (qtKey >= 0x21 && qtKey <= 0x7e) return keyCodeForKeysym(quint32(qtKey));
  return std::nullopt;
}

quint32 hotKeyModifiersForQt(Qt::KeyboardModifiers modifiers) {
  quint32 bits = 0;
  if (modifiers & Qt::ControlModifier) bits |= kCommandKey;
  if (modifiers & Qt::ShiftModifier) bits |= kShiftKey;
  if (modifiers & Qt::AltModifier) bits |= kOptionKey;
  if (modifiers & Qt::MetaModifier) bits |= kControlKey;
  return bits;
}

std::optional<quint32> keysymForKeyCode(quint32 keyCode) {
  for (const auto& [code, sym] : kTable)
    if (code == keyCode) return sym;
  return std::nullopt;
}

std::optional<quint32> keyCodeForKeysym(quint32 keysym) {
  if (keysym >= 0x41 && keysym <= 0x5a) keysym += 0x20;  // A-Z read as a-z
  for (const auto& [code, sym] : kTable)
    if (sym == keysym) return code;
  return std::nullopt;
}

quint16 xModifiers(quint32 modifiers) {
  quint16 mask = 0;
  if (modifiers & kCommandKey) mask |= kXControlMask;
  if (modifiers & kShiftKey) mask |= kXShiftMask;
  if (modifiers & kOptionKey) mask |= kXMod1Mask;
  if (modifiers & kControlKey) mask |= kXMod4Mask;
  return mask;
}

quint32 hotKeyModifiers(quint16 mask) {
  quint32 modifiers = 0;
  if (mask & kXControlMask) modifiers |= kCommandKey;
  if (mask & kXShiftMask) modifiers |= kShiftKey;
  if (mask & kXMod1Mask) modifiers |= kOptionKey;
  if (mask & kXMod4Mask) modifiers |= kControlKey;
  return modifiers;
}

}  // namespace HotKeyCodes
