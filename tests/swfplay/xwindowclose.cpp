// Asking an X window to close as a window manager does; kept apart from the tests because Xlib's
// macros (None, Status, ...) clash with GoogleTest's names.
#include <X11/Xlib.h>

bool sendWindowClose(const char *display, unsigned long window) {
    Display *d = XOpenDisplay(display);
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    Status ok = XSendEvent(d, window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return ok != 0;
}
