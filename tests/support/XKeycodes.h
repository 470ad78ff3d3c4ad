#pragma once
// The keycode the X server's current keyboard map gives a keysym (0 when no
// key makes it): what a test types with XTest or grabs.
#include <xcb/xcb.h>

#include <cstdlib>

inline xcb_keycode_t keycodeOf(xcb_connection_t* c, xcb_keysym_t sym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
  if (!reply) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  xcb_keycode_t found = 0;
  for (int k = 0; k < count && !found; ++k)
    for (int col = 0; col < reply->keysyms_per_keycode && !found; ++col)
      if (syms[k * reply->keysyms_per_keycode + col] == sym) found = xcb_keycode_t(setup->min_keycode + k);
  std::free(reply);
  return found;
}
