// Linked into every test: before main, the test moves into a session of its
// own, so that run inside a desktop session it neither reads nor changes
// anything of that session (its home, autostart folder and browser profiles,
// its bus, keyring and tray, its display).
//  - HOME is a fresh folder, removed when the test exits; the XDG folders
//    are named in it (Mesa's shader cache, for one, follows the user's entry
//    in the password file, not HOME, when XDG_CACHE_HOME is unset), and
//    XDG_RUNTIME_DIR is a fresh private folder beside it, and so is TMPDIR:
//    what a test or a program it starts leaves in its temporary folder (a
//    browser killed before it could remove its socket folder) goes with it.
//  - The session bus address leads nowhere: a test that needs a bus starts
//    its own (support/PrivateSessionBus.h).
//  - No display, unless the test runs on one on purpose (QT_QPA_PLATFORM=xcb,
//    as under xvfb-run); without a platform named, the test runs offscreen.
//  - None of the desktop's own settings: its name, session manager, theme,
//    input method and scaling.
// What a test starts inherits this session, unless the test gives it another;
// a test program started by a test keeps the session it was given.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kMarker = "KELVO_TEST_SESSION";
// The process that made the session, which removes it when it exits.
constexpr const char* kOwner = "KELVO_TEST_SESSION_OWNER";

constexpr const char* kDesktopVariables[] = {
    // The system's folders as the session extends them: the defaults instead.
    "XDG_CONFIG_DIRS", "XDG_DATA_DIRS",
    // Which desktop this is, and its session manager.
    "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
    "GDMSESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "SESSION_MANAGER",
    // Its services reached by address rather than by the bus.
    "AT_SPI_BUS_ADDRESS", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK", "GPG_AGENT_INFO",
    // Its look and input for Qt programs.
    "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_QUICK_CONTROLS_STYLE", "QT_IM_MODULE", "XMODIFIERS",
    "GTK_IM_MODULE", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI",
};

std::string& sessionRoot() {
  static std::string root;
  return root;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "test session: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

pid_t sessionOwner = 0;

void removeSession() {
  // Not from a forked copy of the test that exits on its own.
  if (sessionRoot().empty() || getpid() != sessionOwner) return;
  std::error_code ignored;
  std::filesystem::remove_all(sessionRoot(), ignored);
}

__attribute__((constructor(101))) void enterTestSession() {
  if (const char* given = std::getenv(kMarker)) {
    // The owner itself, started again in place (a restart), still removes it.
    const char* owner = std::getenv(kOwner);
    if (owner && std::to_string(getpid()) == owner) {
      sessionRoot() = given;
      sessionOwner = getpid();
      std::atexit(removeSession);
    }
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvo-test-session-XXXXXX";
  if (!mkdtemp(root.data())) fail("cannot make a folder for the test's session");
  sessionRoot() = root;
  sessionOwner = getpid();
  setenv(kMarker, root.c_str(), 1);
  setenv(kOwner, std::to_string(getpid()).c_str(), 1);
  std::atexit(removeSession);
  const std::string home = root + "/home", runtime = root + "/runtime", temporary = root + "/tmp";
  if (mkdir(home.c_str(), 0700) != 0 || mkdir(runtime.c_str(), 0700) != 0 || mkdir(temporary.c_str(), 0700) != 0)
    fail("cannot make the session's folders");

  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("TMPDIR", temporary.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/no-session-bus").c_str(), 1);
  for (const char* name : kDesktopVariables) unsetenv(name);
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (std::strncmp(std::getenv("QT_QPA_PLATFORM"), "xcb", 3) != 0) {
    unsetenv("DISPLAY");
    unsetenv("XAUTHORITY");
  }
}

}  // namespace
