// Keyboard translation: X key symbols to Windows virtual-key codes.
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include "platform/linux/GtkInternal.h"

namespace platform::linuxos {

namespace {

struct KeyPair {
  unsigned keysym;
  int vk;
};

// Keys with a fixed code; letters, digits and function keys are computed.
constexpr KeyPair kKeys[] = {
    {GDK_KEY_BackSpace, 8},    {GDK_KEY_Tab, 9},          {GDK_KEY_ISO_Left_Tab, 9},
    {GDK_KEY_Return, 13},      {GDK_KEY_KP_Enter, 13},    {GDK_KEY_Shift_L, 16},
    {GDK_KEY_Shift_R, 16},     {GDK_KEY_Control_L, 17},   {GDK_KEY_Control_R, 17},
    {GDK_KEY_Alt_L, 18},       {GDK_KEY_Alt_R, 18},       {GDK_KEY_ISO_Level3_Shift, 18},
    {GDK_KEY_Pause, 19},       {GDK_KEY_Break, 19},       {GDK_KEY_Caps_Lock, 20},
    {GDK_KEY_Escape, 27},      {GDK_KEY_space, 32},       {GDK_KEY_Page_Up, 33},
    {GDK_KEY_KP_Page_Up, 33},  {GDK_KEY_Page_Down, 34},   {GDK_KEY_KP_Page_Down, 34},
    {GDK_KEY_End, 35},         {GDK_KEY_KP_End, 35},      {GDK_KEY_Home, 36},
    {GDK_KEY_KP_Home, 36},     {GDK_KEY_KP_Begin, 12},    {GDK_KEY_Left, 37},        {GDK_KEY_KP_Left, 37},
    {GDK_KEY_Up, 38},          {GDK_KEY_KP_Up, 38},       {GDK_KEY_Right, 39},
    {GDK_KEY_KP_Right, 39},    {GDK_KEY_Down, 40},        {GDK_KEY_KP_Down, 40},
    {GDK_KEY_Print, 44},       {GDK_KEY_Insert, 45},      {GDK_KEY_KP_Insert, 45},
    {GDK_KEY_Delete, 46},      {GDK_KEY_KP_Delete, 46},   {GDK_KEY_Super_L, 91},
    {GDK_KEY_Super_R, 92},     {GDK_KEY_Menu, 93},        {GDK_KEY_KP_Multiply, 106},
    {GDK_KEY_KP_Add, 107},     {GDK_KEY_KP_Subtract, 109}, {GDK_KEY_KP_Decimal, 110},
    {GDK_KEY_KP_Divide, 111},  {GDK_KEY_Num_Lock, 144},   {GDK_KEY_Scroll_Lock, 145},
    {GDK_KEY_semicolon, 186},  {GDK_KEY_equal, 187},      {GDK_KEY_plus, 187},
    {GDK_KEY_comma, 188},      {GDK_KEY_minus, 189},      {GDK_KEY_period, 190},
    {GDK_KEY_slash, 191},      {GDK_KEY_grave, 192},      {GDK_KEY_bracketleft, 219},
    {GDK_KEY_backslash, 220},  {GDK_KEY_bracketright, 221}, {GDK_KEY_apostrophe, 222},
};

int VirtualKeyOfKeysym(unsigned keysym) {
  if (keysym >= GDK_KEY_a && keysym <= GDK_KEY_z) return int('A' + (keysym - GDK_KEY_a));
  if (keysym >= GDK_KEY_A && keysym <= GDK_KEY_Z) return int('A' + (keysym - GDK_KEY_A));
  if (keysym >= GDK_KEY_0 && keysym <= GDK_KEY_9) return int('0' + (keysym - GDK_KEY_0));
  if (keysym >= GDK_KEY_KP_0 && keysym <= GDK_KEY_KP_9) return int(96 + (keysym - GDK_KEY_KP_0));
  if (keysym >= GDK_KEY_F1 && keysym <= GDK_KEY_F24) return int(112 + (keysym - GDK_KEY_F1));
  for (const KeyPair& k : kKeys) {
    if (k.keysym == keysym) return k.vk;
  }
  return 0;
}

}  // namespace

int VirtualKeyOfKey(GdkKeymap* keymap, guint keycode, guint state, gint group) {
  guint symbol = 0, base = 0;
  const bool translated = gdk_keymap_translate_keyboard_state(keymap, keycode, GdkModifierType(state), group,
                                                              &symbol, nullptr, nullptr, nullptr);
  // The keypad as Windows reads it: with NumLock on its keys are digits and
  // the decimal point, and Shift makes them navigation keys while it is
  // held; X gives the same symbols for the same state.
  if (translated && symbol >= GDK_KEY_KP_Space && symbol <= GDK_KEY_KP_9) {
    if (const int vk = VirtualKeyOfKeysym(symbol)) return vk;
  }
  // Every other key by its symbol without modifiers: Shift+"=" is still the
  // plus key, Shift+"1" still the key "1".
  if (!gdk_keymap_translate_keyboard_state(keymap, keycode, GdkModifierType(0), group, &base, nullptr, nullptr,
                                           nullptr))
    base = symbol;
  int vk = VirtualKeyOfKeysym(base);
  if (vk == 0 && translated) vk = VirtualKeyOfKeysym(symbol);
  return vk == 0 ? 0xFF : vk;
}

int VirtualKeyOf(const GdkEventKey* event) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  return VirtualKeyOfKey(keymap, event->hardware_keycode, event->state, event->group);
}

unsigned long KeysymOfVirtualKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return GDK_KEY_0 + (vk - '0');
  if (vk >= 96 && vk <= 105) return GDK_KEY_KP_0 + (vk - 96);
  if (vk >= 112 && vk <= 135) return GDK_KEY_F1 + (vk - 112);
  for (const KeyPair& k : kKeys) {
    if (k.vk == vk) return k.keysym;
  }
  return 0;
}

bool X11IsKeyDown(int virtualKey) {
  if (!EnsureGtk()) return false;
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  char keys[32];
  XQueryKeymap(dpy, keys);
  // Every key that produces a symbol of this virtual key counts (left and
  // right Shift are both VK 16).
  for (const KeyPair& k : kKeys) {
    if (k.vk != virtualKey) continue;
    KeyCode code = XKeysymToKeycode(dpy, k.keysym);
    if (code && (keys[code / 8] & (1 << (code % 8)))) return true;
  }
  unsigned long sym = KeysymOfVirtualKey(virtualKey);
  if (!sym) return false;
  KeyCode code = XKeysymToKeycode(dpy, sym);
  return code && (keys[code / 8] & (1 << (code % 8)));
}

}  // namespace platform::linuxos
