// kelvo-browser-host: the native-messaging host that Chromium-family browsers
// start for the program's extension.
#include "platform/linux/NativeMessagingHost.h"

int main(int argc, char** argv) { return NativeMessagingHost::run(argc, argv); }
