// A small X client for the desktop tests: shows windows with the class, title,
// size, type and state asked for on the command line, prints "ready" once the
// server has mapped them (or passed the maps to a window manager), and runs
// until it is closed or killed.
//
//   kelvo_x11client [--class instance,Class] [--title T] [--size WxH]
//                   [--windows N] [--type normal|utility|dialog]
//                   [--skip-taskbar] [--opacity 0..1] [--no-pid]
//                   [--show-when PATH] [--icon SIDE:AARRGGBB[,SIDE:AARRGGBB...]]
//
// --show-when: a slow start. The client writes its pid to PATH.started and opens its
// windows only once PATH exists.
// --icon: _NET_WM_ICON with one square picture per item, of that side and filled
// with that colour.
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
  std::string instance = "kelvo-client";
  std::string className = "KelvoClient";
  std::string title = "Kelvo test client";
  uint16_t width = 320, height = 200;
  int windows = 1;
  std::string type = "normal";
  bool skipTaskbar = false;
  double opacity = -1;
  bool setPid = true;
  std::string showWhen;
  std::vector<uint32_t> icon;  // the _NET_WM_ICON value
  std::string role;             // WM_WINDOW_ROLE of every window but a last dialog
  bool lastIsDialog = false;    // the last window: a dialog of the first
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--class" && hasValue) {
      const std::string v = argv[++i];
      const auto comma = v.find(',');
      if (comma == std::string::npos) return false;
      o.instance = v.substr(0, comma);
      o.className = v.substr(comma + 1);
    } else if (a == "--title" && hasValue) {
      o.title = argv[++i];
    } else if (a == "--size" && hasValue) {
      unsigned w = 0, h = 0;
      if (std::sscanf(argv[++i], "%ux%u", &w, &h) != 2 || w == 0 || h == 0) return false;
      o.width = uint16_t(w);
      o.height = uint16_t(h);
    } else if (a == "--windows" && hasValue) {
      o.windows = std::atoi(argv[++i]);
      if (o.windows < 1) return false;
    } else if (a == "--type" && hasValue) {
      o.type = argv[++i];
    } else if (a == "--skip-taskbar") {
      o.skipTaskbar = true;
    } else if (a == "--opacity" && hasValue) {
      o.opacity = std::atof(argv[++i]);
    } else if (a == "--role" && hasValue) {
      o.role = argv[++i];
    } else if (a == "--last-dialog") {
      o.lastIsDialog = true;
    } else if (a == "--no-pid") {
      o.setPid = false;
    } else if (a == "--show-when" && hasValue) {
      o.showWhen = argv[++i];
    } else if (a == "--icon" && hasValue) {
      std::string list = argv[++i];
      for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        unsigned side = 0, argb = 0;
        if (std::sscanf(list.substr(start, end - start).c_str(), "%u:%x", &side, &argb) != 2 || side == 0 ||
            side > 512)
          return false;
        o.icon.push_back(side);
        o.icon.push_back(side);
        o.icon.insert(o.icon.end(), size_t(side) * side, argb);
        start = end + 1;
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "kelvo_x11client: bad arguments\n");
    return 2;
  }
  if (!o.showWhen.empty()) {
    if (FILE* started = std::fopen((o.showWhen + ".started").c_str(), "w")) {
      std::fprintf(started, "%d\n", int(getpid()));
      std::fclose(started);
    }
    while (access(o.showWhen.c_str(), F_OK) != 0) usleep(20'000);
  }
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "kelvo_x11client: cannot open the display\n");
    return 1;
  }
  xcb_ewmh_connection_t ewmh;
  if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr)) return 1;
  xcb_screen_t* screen = ewmh.screens[screenNumber];

  auto intern = [c](const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : XCB_NONE;
    std::free(r);
    return atom;
  };
  xcb_atom_t deleteWindow = intern("WM_DELETE_WINDOW");
  const xcb_atom_t opacityAtom = intern("_NET_WM_WINDOW_OPACITY");

  xcb_atom_t type = ewmh._NET_WM_WINDOW_TYPE_NORMAL;
  if (o.type == "utility") type = ewmh._NET_WM_WINDOW_TYPE_UTILITY;
  else if (o.type == "dialog") type = ewmh._NET_WM_WINDOW_TYPE_DIALOG;

  std::string wmClass = o.instance;
  wmClass.push_back('\0');
  wmClass += o.className;
  wmClass.push_back('\0');

  std::vector<xcb_window_t> windows;
  for (int n = 0; n < o.windows; ++n) {
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(40 + 30 * n), int16_t(40 + 30 * n), o.width,
                      o.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_icccm_set_wm_class(c, w, uint32_t(wmClass.size()), wmClass.data());
    xcb_icccm_set_wm_name(c, w, XCB_ATOM_STRING, 8, uint32_t(o.title.size()), o.title.c_str());
    xcb_ewmh_set_wm_name(&ewmh, w, uint32_t(o.title.size()), o.title.c_str());
    if (o.setPid) xcb_ewmh_set_wm_pid(&ewmh, w, uint32_t(getpid()));
    const bool dialog = o.lastIsDialog && n > 0 && n == o.windows - 1;
    xcb_ewmh_set_wm_window_type(&ewmh, w, 1, dialog ? &ewmh._NET_WM_WINDOW_TYPE_DIALOG : &type);
    if (dialog) xcb_icccm_set_wm_transient_for(c, w, windows.front());
    else if (!o.role.empty())
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("WM_WINDOW_ROLE"), XCB_ATOM_STRING, 8,
                          uint32_t(o.role.size()), o.role.data());
    if (o.skipTaskbar) xcb_ewmh_set_wm_state(&ewmh, w, 1, &ewmh._NET_WM_STATE_SKIP_TASKBAR);
    if (o.opacity >= 0) {
      const uint32_t value = uint32_t(o.opacity * 4294967295.0);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, opacityAtom, XCB_ATOM_CARDINAL, 32, 1, &value);
    }
    if (!o.icon.empty())
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, 32,
                          uint32_t(o.icon.size()), o.icon.data());
    xcb_icccm_wm_hints_t hints{};
    xcb_icccm_wm_hints_set_input(&hints, 1);
    xcb_icccm_wm_hints_set_normal(&hints);
    xcb_icccm_set_wm_hints(c, w, &hints);
    xcb_icccm_set_wm_protocols(c, w, ewmh.WM_PROTOCOLS, 1, &deleteWindow);
    xcb_map_window(c, w);
    windows.push_back(w);
  }
  // Once the server has handled the maps, say so: a test may wait for it.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::printf("ready\n");
  std::fflush(stdout);

  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    const uint8_t kind = e->response_type & 0x7f;
    bool quit = false;
    if (kind == XCB_CLIENT_MESSAGE) {
      const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      quit = m->type == ewmh.WM_PROTOCOLS && m->data.data32[0] == deleteWindow;
    }
    std::free(e);
    if (quit) break;
  }
  xcb_ewmh_connection_wipe(&ewmh);
  xcb_disconnect(c);
  return 0;
}
