/* The desktop back end: the blitter and window services of dive.h and pmwin.h with windows on the
 * real desktop, through SDL2. Usable from C and C++.
 *
 * Top-level windows are made, pumped and destroyed on the thread that called SdlScreenInit (the
 * desktop wants its window calls on one thread); that is the window thread, which runs the
 * message loop (WinGetMsg / WinDispatchMsg). Blits, painting, pointer changes and the other
 * services may come from any thread: a blit lands in the window's pixel store and is shown at the
 * next SdlScreenDispatchEvents (or SdlScreenPump); a pointer set with WinSetPointer is applied
 * there too. The binding of blitter
 * instances to windows is that of the memory back end (the window whose presentation space was
 * obtained last before DiveOpen, or the one a setup names in hwndTarget).
 *
 * A host's window thread, in short:
 *   SdlScreenInit(); page = SdlScreenCreateWindow(title, w, h);
 *   child = WinCreateWindow(page, NULL, NULL, WS_VISIBLE, x, y, cx, cy, NULL, HWND_TOP, ...);
 *   while (WinGetMsg(hab, &msg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &msg);
 *   SdlScreenQuit();
 * WinGetMsg shows what changed and turns desktop events into messages while it waits. */
#ifndef SWF_PLATFORM_SDLSCREEN_H
#define SWF_PLATFORM_SDLSCREEN_H

#include "pmwin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the desktop's video. The screen then reports 32 bits, "BGR4" (the desktop's own
 * layout). Returns 1, or 0 when there is no desktop to show windows on. */
int SdlScreenInit(void);
/* Destroys every window and stops the desktop's video. */
void SdlScreenQuit(void);
/* Makes the screen report another depth and encoding, as MemScreenConfigure does, to see on the
 * desktop what such a screen would show. Windows made later keep their pixels in it. */
int SdlScreenConfigure(int bitsPerPixel, FOURCC encoding);

/* A top-level desktop window of the given client size in pixels (held within the screen's usable
 * area: the desktop window never grows past it, its picture is then cut at its edges), or NULL.
 * Child windows made in it with WinCreateWindow (the plug-in windows of a page) are composed into
 * it: the desktop shows the window's own pixels with each shown child drawn over them within the
 * child's visible region. Its procedure is WinDefWindowProc until subclassed. */
HWND SdlScreenCreateWindow(const char *title, int width, int height);
/* Destroys the window with its children. */
void SdlScreenDestroyWindow(HWND window);
/* Sets the desktop window's title (on the thread of SdlScreenInit). */
int SdlScreenSetTitle(HWND window, const char *title);
/* Shows the desktop window over the whole screen (1) or as a window again (0); the window takes
 * the new size (WM_SIZE follows). SdlScreenIsFullscreen answers which it is. */
int SdlScreenSetFullscreen(HWND window, int fullscreen);
int SdlScreenIsFullscreen(HWND window);
/* Lets the user resize the desktop window (WM_SIZE and visible-region changes follow). */
int SdlScreenSetResizable(HWND window, int resizable);

/* Sent (WinSendMsg) to a top-level window when a file is dropped on it: param1 is the file's path
 * as a NUL-terminated string, valid during the call only. */
#define SDLSCREEN_WM_DROPFILE (WM_USER + 0x0100u)

/* Shows every window blitted or painted since the last call, then turns the desktop's events
 * into window messages in the queue (waiting up to timeoutMs milliseconds for one when none is
 * pending; 0: no wait):
 * - pointer motion and left-button presses and releases: WM_MOUSEMOVE, WM_BUTTON1DOWN,
 *   WM_BUTTON1UP to the deepest shown window under the pointer, in that window's coordinates
 *   (y = height - 1 - row, counting up from its lower-left corner); a press also gives the window
 *   the focus;
 * - keys: WM_CHAR to the focus window (see pmwin.h for the parameters): typed ASCII characters
 *   with KC_CHAR on the press and KC_KEYUP (no KC_CHAR) on the release; arrows, Home, End, Page
 * Up/Down, Insert, Delete and F1 to F12 as virtual keys (KC_VIRTUALKEY, with KC_KEYUP on the
 * release and KC_PREVDOWN on repeats); Return, Escape, Backspace and Tab as virtual keys that also
 * carry their character; KC_SHIFT, KC_CTRL, KC_ALT from the modifiers held;
 * - exposure: every window in the desktop window is invalidated (WM_PAINT follows);
 * - resizing: the top-level window takes the new size (WM_SIZE, visible-region messages);
 *   minimising hides it and restoring shows it again, with their visible-region messages;
 * - closing the window: WM_CLOSE posted to it; the application's quit: WM_QUIT posted to the
 *   queue; a dropped file: SDLSCREEN_WM_DROPFILE sent to the window.
 * Returns the number of desktop events handled. WinGetMsg calls it while it waits, on the thread
 * of SdlScreenInit. */
int SdlScreenDispatchEvents(int timeoutMs);

/* Messages of SdlScreenEvent, numbered as the window system the engine was written for numbers
 * them. */
#define SDLSCREEN_PAINT 0x23u
#define SDLSCREEN_QUIT 0x2Au
#define SDLSCREEN_MOUSEMOVE 0x70u
#define SDLSCREEN_BUTTON1DOWN 0x71u
#define SDLSCREEN_BUTTON1UP 0x72u
#define SDLSCREEN_CHAR 0x7Au

/* Key flags and virtual keys of SDLSCREEN_CHAR. */
#define SDLSCREEN_KC_CHAR 0x0001u
#define SDLSCREEN_KC_VIRTUALKEY 0x0002u
#define SDLSCREEN_KC_KEYUP 0x0040u
#define SDLSCREEN_VK_LEFT 0x15u
#define SDLSCREEN_VK_UP 0x16u
#define SDLSCREEN_VK_RIGHT 0x17u
#define SDLSCREEN_VK_DOWN 0x18u

typedef struct {
    HWND window;      /* NULL for a quit of the whole application */
    ULONG message;    /* one of the SDLSCREEN_ messages */
    LONG x;           /* pointer position in window pixels, row 0 at the top */
    LONG y;           /* (mouse messages only) */
    ULONG keyFlags;   /* SDLSCREEN_KC_ bits (SDLSCREEN_CHAR only) */
    ULONG character;  /* the character typed, with SDLSCREEN_KC_CHAR */
    ULONG virtualKey; /* an SDLSCREEN_VK_ key, with SDLSCREEN_KC_VIRTUALKEY */
} SdlScreenEvent;

/* The older form of SdlScreenDispatchEvents, for a host without a message loop: shows every
 * window blitted since the last call and applies the pointers set since, then hands back up to
 * max events of the desktop for top-level windows, rows counting from the top. With none pending it
 * waits up to timeoutMs milliseconds for one (0: no wait). Returns the number of events written. */
int SdlScreenPump(SdlScreenEvent *events, int max, int timeoutMs);

/* What the desktop window shows now, as 8-bit R, G, B triples (width * height * 3 bytes, rows
 * packed). Returns 1, or 0 when the window is unknown or cannot be read. */
int SdlScreenReadShown(HWND window, BYTE *rgb);

#ifdef __cplusplus
}
#endif

#endif
