// Key events of the X server as the show receives them: Windows virtual-key
// codes for real key codes and modifier states. Runs on a display of its own
// (see CMakeLists.txt), with the server's default keyboard map.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "platform/linux/GtkInternal.h"

namespace {

using platform::linuxos::VirtualKeyOfKey;

TEST(X11KeyTranslation, KeysGiveTheCodesWindowsGivesForTheSameState) {
  ASSERT_TRUE(platform::linuxos::EnsureGtk()) << "no display";
  GdkDisplay* display = gdk_display_get_default();
  Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  const guint numLock = XkbKeysymToModifiers(dpy, XK_Num_Lock);
  ASSERT_NE(numLock, 0u) << "the keyboard map has no NumLock modifier";
  const guint shift = GDK_SHIFT_MASK;

  struct Case {
    KeySym key;  // finds the key code
    guint state;
    int vk;
  };
  const Case cases[] = {
      // The keypad with NumLock on: digits and the decimal point.
      {XK_KP_Insert, numLock, 96}, {XK_KP_End, numLock, 97},   {XK_KP_Down, numLock, 98},
      {XK_KP_Begin, numLock, 101}, {XK_KP_Up, numLock, 104},   {XK_KP_Prior, numLock, 105},
      {XK_KP_Delete, numLock, 110},
      // ... with NumLock off: navigation keys.
      {XK_KP_Insert, 0, 45},       {XK_KP_End, 0, 35},         {XK_KP_Down, 0, 40},
      {XK_KP_Begin, 0, 12},        {XK_KP_Prior, 0, 33},       {XK_KP_Delete, 0, 46},
      // ... with NumLock on and Shift held: navigation keys again.
      {XK_KP_End, numLock | shift, 35}, {XK_KP_Delete, numLock | shift, 46},
      // Keypad keys that NumLock does not change.
      {XK_KP_Add, numLock, 107},   {XK_KP_Subtract, 0, 109},  {XK_KP_Enter, numLock, 13},
      {XK_KP_Multiply, 0, 106},    {XK_KP_Divide, numLock, 111},
      // The main keyboard, whatever the modifiers.
      {XK_equal, shift, 187},      {XK_equal, numLock, 187},  {XK_minus, 0, 189},
      {XK_1, shift, '1'},          {XK_a, shift | numLock, 'A'}, {XK_Escape, numLock, 27},
      {XK_F1, 0, 112},             {XK_Next, numLock, 34},    {XK_Delete, numLock, 46},
      {XK_Insert, 0, 45},          {XK_space, numLock, 32},
  };
  for (const Case& c : cases) {
    const KeyCode code = XKeysymToKeycode(dpy, c.key);
    ASSERT_NE(code, 0) << XKeysymToString(c.key);
    EXPECT_EQ(VirtualKeyOfKey(keymap, code, c.state, 0), c.vk)
        << XKeysymToString(c.key) << " with state 0x" << std::hex << c.state;
  }
}

}  // namespace
