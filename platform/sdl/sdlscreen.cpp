// The desktop back end: the shared screen model, with every top-level window mirrored by a
// desktop window. Blits and painting only write the windows' pixel stores (any thread, under the
// model's mutex); the pump, on the desktop thread, composes each top-level window that changed
// (its own pixels and its children's within their visible regions) straight into the desktop
// window's own surface when that has the model's layout (one conversion, at most, otherwise) and
// shows it, and turns desktop events into window messages. The picture is drawn in software, so
// no accelerated renderer (nor the GL driver it would load) is used for it.
#include "sdlscreen.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "pixelcodec.h"
#include "virtualscreen.h"

using namespace vscreen;

namespace {

// The desktop's texture layout: 32-bit words 0x00RRGGBB, in memory bytes B, G, R, x.
constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_RGB888;
constexpr FOURCC kTextureEncoding = FOURCC_BGR4;

struct DesktopWindow {
    SDL_Window *window = nullptr;
    int width = 0;  // of the picture composed
    int height = 0;
    std::vector<BYTE> staging;  // the picture, when the surface cannot take it directly
    bool fullscreen = false;
    SDL_Rect restore{};  // where the window was before full screen
    HPOINTER wantedPointer = nullptr;
    uint64_t underPointer = 0;  // the window the pointer was last over
};

// Touched only on the desktop thread.
struct Desktop {
    bool started = false;
    std::map<uint64_t, DesktopWindow> windows;  // by window handle
    SDL_Cursor *arrow = nullptr;
    SDL_Cursor *text = nullptr;
    HPOINTER shownPointer = nullptr;
    // The event a post from another thread pushes; read on that thread.
    std::atomic<Uint32> wakeEvent{0};
};

Desktop &desktop() {
    static Desktop d;
    return d;
}

// X errors. The X library's own handler ends the process at the first error, and a window that
// another program destroyed (a window manager's kill, "xdotool windowclose") gives one at the
// next picture shown in it. The back end answers every error itself: one about a window or
// drawable that is gone marks the desktop's windows lost, and the pump closes them as if the
// user had. The X library is the one SDL loaded; its calls are looked up, not linked.
struct XErrorRecord {
    int type;
    void *display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode;
    unsigned char requestCode;
    unsigned char minorCode;
};
constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kBadDrawable = 9;
std::atomic<bool> windowsLost{false};
// The connection an error came on, to wait there for the answers to what is still in flight.
std::atomic<void *> errorDisplay{nullptr};

int onXError(void *display, XErrorRecord *e) {
    if (e && (e->errorCode == kBadWindow || e->errorCode == kBadDrawable)) windowsLost = true;
    errorDisplay = display;
    return 0;
}

using XHandler = int (*)(void *, XErrorRecord *);
using XSetHandler = XHandler (*)(XHandler);
using XSyncCall = int (*)(void *, int);
XSetHandler setXHandler = nullptr;
XSyncCall syncX = nullptr;

// Before SDL starts, so that the handler SDL keeps as the one to fall back to (and puts back
// when it stops, before it closes its connections) is ours. The library stays loaded: it is the
// one SDL then loads too.
void answerXErrors() {
    const char *display = SDL_getenv("DISPLAY");
    if (!display || !*display) return;
    void *x11 = dlopen("libX11.so.6", RTLD_LAZY);
    if (!x11) return;
    setXHandler = reinterpret_cast<XSetHandler>(dlsym(x11, "XSetErrorHandler"));
    syncX = reinterpret_cast<XSyncCall>(dlsym(x11, "XSync"));
    if (setXHandler) setXHandler(onXError);
}

// SDL puts handlers of its own in place now and then and the X library's back at its end: ours
// is put back before each pump and before the windows go.
void keepAnsweringXErrors() {
    if (setXHandler) setXHandler(onXError);
}

// Waits for the server's answers to what was sent, errors included, while ours still answers.
void settleX() {
    void *display = errorDisplay.load();
    if (display && syncX && setXHandler) {
        keepAnsweringXErrors();
        syncX(display, 0);
    }
}

// Closes the desktop's windows after an X error said one is gone: what is left of them cannot
// be shown, and the application hears the close it would hear from the user.
void closeLostWindows() {
    if (!windowsLost.exchange(false)) return;
    for (auto &[id, w] : desktop().windows)
        WinPostMsg(toHandle<HWND>(id), WM_CLOSE, MPVOID, MPVOID);
}

void closeDesktopWindow(DesktopWindow &w) {
    if (w.window) SDL_DestroyWindow(w.window);
    w = DesktopWindow{};
}

// Shows the window's surface as it is.
void present(DesktopWindow &w) {
    if (w.window && SDL_GetWindowSurface(w.window)) SDL_UpdateWindowSurface(w.window);
}

// Whether the surface holds pixels of the model's layout (32-bit words 0x00RRGGBB).
bool sameLayout(const SDL_Surface *surface) {
    Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

// With the model's mutex held: the window's picture onto its surface, clipped to it.
void upload(State &s, DesktopWindow &d, uint64_t id) {
    SDL_Surface *surface = SDL_GetWindowSurface(d.window);
    if (!surface || d.width <= 0 || d.height <= 0) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto *pixels = static_cast<BYTE *>(surface->pixels);
    if (sameLayout(surface) && surface->w >= d.width && surface->h >= d.height) {
        compose(s, id, kTextureEncoding, pixels, static_cast<size_t>(surface->pitch));
    } else {
        const size_t pitch = static_cast<size_t>(d.width) * 4;
        d.staging.resize(pitch * static_cast<size_t>(d.height));
        if (compose(s, id, kTextureEncoding, d.staging.data(), pitch)) {
            int w = std::min(d.width, surface->w), h = std::min(d.height, surface->h);
            SDL_ConvertPixels(w, h, kTextureFormat, d.staging.data(), static_cast<int>(pitch),
                              surface->format->format, pixels, surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

uint64_t handleOfDesktopWindow(Uint32 windowId) {
    SDL_Window *window = SDL_GetWindowFromID(windowId);
    if (!window) return 0;
    for (auto &[id, d] : desktop().windows)
        if (d.window == window) return id;
    return 0;
}

SDL_Cursor *cursorFor(HPOINTER pointer) {
    Desktop &d = desktop();
    if (sysPointerId(pointer) == 2) {
        if (!d.text) d.text = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
        return d.text;
    }
    if (!d.arrow) d.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    return d.arrow;
}

// The pointer the window under the mouse asked for.
void applyPointer() {
    Desktop &d = desktop();
    SDL_Window *focus = SDL_GetMouseFocus();
    if (!focus) return;
    for (auto &[id, w] : d.windows) {
        if (w.window != focus || w.wantedPointer == d.shownPointer) continue;
        SDL_Cursor *cursor = cursorFor(w.wantedPointer);
        if (cursor) SDL_SetCursor(cursor);
        d.shownPointer = w.wantedPointer;
    }
}

// The desktop's height, to turn its rows (down from the top) into y counting up.
int desktopHeight(SDL_Window *window) {
    SDL_Rect bounds{};
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return 0;
    return bounds.h;
}

// A window size held within the screen's usable area (the display the window is on, or the
// first): a window larger than the screen would put part of itself, its title bar even, out of
// reach.
void fitScreen(SDL_Window *window, int &width, int &height) {
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_Rect usable{};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    if (usable.w > 0) width = std::min(width, usable.w);
    if (usable.h > 0) height = std::min(height, usable.h);
}

// The window's lower-left corner on the desktop, y up.
POINTL desktopPosition(const DesktopWindow &w) {
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_GetWindowSize(w.window, &width, &height);
    return POINTL{x, desktopHeight(w.window) - (y + height)};
}

// Shows what changed since the last call and applies the wanted pointers.
void showChanges() {
    Desktop &d = desktop();
    std::vector<uint64_t> changed;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        for (auto &[id, w] : d.windows) {
            auto found = s.windows.find(id);
            auto node = s.layout.find(id);
            if (found == s.windows.end() || node == s.layout.end()) continue;
            auto under = s.windows.find(w.underPointer);
            w.wantedPointer = under != s.windows.end() && topLevelOf(s.layout, w.underPointer) == id
                                  ? under->second.pointer
                                  : found->second.pointer;
            if (node->second.width != w.width || node->second.height != w.height) {
                // Resized: by the user (the desktop window has the size already) or by a call.
                w.width = node->second.width;
                w.height = node->second.height;
                int shownWidth = 0, shownHeight = 0;
                SDL_GetWindowSize(w.window, &shownWidth, &shownHeight);
                int fitWidth = std::max(w.width, 1), fitHeight = std::max(w.height, 1);
                if (!w.fullscreen) fitScreen(w.window, fitWidth, fitHeight);
                if (shownWidth != fitWidth || shownHeight != fitHeight)
                    SDL_SetWindowSize(w.window, fitWidth, fitHeight);
                found->second.dirty = true;
            }
            if (!found->second.dirty) continue;
            upload(s, w, id);
            found->second.dirty = false;
            changed.push_back(id);
        }
    }
    for (uint64_t id : changed) present(d.windows[id]);
    applyPointer();
}

ULONG virtualKeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_END:
            return VK_END;
        case SDLK_PAGEUP:
            return VK_PAGEUP;
        case SDLK_PAGEDOWN:
            return VK_PAGEDOWN;
        case SDLK_INSERT:
            return VK_INSERT;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_NEWLINE;
        case SDLK_ESCAPE:
            return VK_ESC;
        case SDLK_BACKSPACE:
            return VK_BACKSPACE;
        case SDLK_TAB:
            return VK_TAB;
        default:
            if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
            return 0;
    }
}

// The character a virtual key also types (Return, Escape, Backspace, Tab), or 0.
ULONG characterOfVirtualKey(ULONG key) {
    switch (key) {
        case VK_NEWLINE:
            return '\r';
        case VK_ESC:
            return 0x1B;
        case VK_BACKSPACE:
            return '\b';
        case VK_TAB:
            return '\t';
        default:
            return 0;
    }
}

ULONG modifierFlags(Uint16 mod) {
    ULONG flags = 0;
    if (mod & KMOD_SHIFT) flags |= KC_SHIFT;
    if (mod & KMOD_CTRL) flags |= KC_CTRL;
    if (mod & KMOD_ALT) flags |= KC_ALT;
    return flags;
}

// Turns one desktop event into ours for SdlScreenPump; false for events we do not pass on.
bool translate(const SDL_Event &e, SdlScreenEvent *out) {
    *out = SdlScreenEvent{};
    switch (e.type) {
        case SDL_QUIT:
            out->message = SDLSCREEN_QUIT;
            return true;
        case SDL_MOUSEMOTION:
            out->window = toHandle<HWND>(handleOfDesktopWindow(e.motion.windowID));
            out->message = SDLSCREEN_MOUSEMOVE;
            out->x = e.motion.x;
            out->y = e.motion.y;
            return out->window != nullptr;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) return false;
            out->window = toHandle<HWND>(handleOfDesktopWindow(e.button.windowID));
            out->message =
                e.type == SDL_MOUSEBUTTONDOWN ? SDLSCREEN_BUTTON1DOWN : SDLSCREEN_BUTTON1UP;
            out->x = e.button.x;
            out->y = e.button.y;
            return out->window != nullptr;
        case SDL_TEXTINPUT: {
            auto c = static_cast<unsigned char>(e.text.text[0]);
            if (c == 0 || c >= 0x80) return false;  // plain characters only
            out->window = toHandle<HWND>(handleOfDesktopWindow(e.text.windowID));
            out->message = SDLSCREEN_CHAR;
            out->keyFlags = SDLSCREEN_KC_CHAR;
            out->character = c;
            return out->window != nullptr;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            ULONG key = virtualKeyOf(e.key.keysym.sym);
            if (key < VK_LEFT || key > VK_DOWN) return false;  // the arrows only
            out->window = toHandle<HWND>(handleOfDesktopWindow(e.key.windowID));
            out->message = SDLSCREEN_CHAR;
            out->keyFlags =
                SDLSCREEN_KC_VIRTUALKEY | (e.type == SDL_KEYUP ? SDLSCREEN_KC_KEYUP : 0);
            out->virtualKey = key;
            return out->window != nullptr;
        }
        case SDL_WINDOWEVENT: {
            uint64_t id = handleOfDesktopWindow(e.window.windowID);
            if (!id) return false;
            out->window = toHandle<HWND>(id);
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                present(desktop().windows[id]);
                out->message = SDLSCREEN_PAINT;
                return true;
            }
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                out->message = SDLSCREEN_QUIT;
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

// The window under a desktop pointer position (rows down from the window's top) and the point in
// its coordinates; 0 when there is none.
uint64_t pointerTarget(uint64_t top, int column, int row, POINTL *local) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto node = s.layout.find(top);
    if (node == s.layout.end()) return 0;
    LONG x = column, y = node->second.height - 1 - row;
    uint64_t target = windowAt(s.layout, top, x, y);
    if (!target) return 0;
    POINTL o = originInTop(s.layout, target);
    *local = POINTL{x - o.x, y - o.y};
    return target;
}

// The focus window when it lies in `top`, else `top` itself.
HWND keyTarget(uint64_t top) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.focus && topLevelOf(s.layout, s.focus) == top) return toHandle<HWND>(s.focus);
    return toHandle<HWND>(top);
}

void postChar(uint64_t top, ULONG flags, ULONG character, ULONG virtualKey) {
    WinPostMsg(keyTarget(top), WM_CHAR, MPFROMSH2CH(flags, 1, 0),
               MPFROM2SHORT(character, virtualKey));
}

// Turns one desktop event into window messages.
void dispatch(const SDL_Event &e) {
    Desktop &d = desktop();
    switch (e.type) {
        case SDL_QUIT:
            WinPostMsg(nullptr, WM_QUIT, MPVOID, MPVOID);
            return;
        case SDL_MOUSEMOTION: {
            uint64_t top = handleOfDesktopWindow(e.motion.windowID);
            POINTL p{};
            uint64_t target = top ? pointerTarget(top, e.motion.x, e.motion.y, &p) : 0;
            if (top) d.windows[top].underPointer = target;
            if (target)
                WinPostMsg(toHandle<HWND>(target), WM_MOUSEMOVE, MPFROM2SHORT(p.x, p.y),
                           MPFROM2SHORT(0, modifierFlags(SDL_GetModState())));
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.button != SDL_BUTTON_LEFT) return;
            uint64_t top = handleOfDesktopWindow(e.button.windowID);
            POINTL p{};
            uint64_t target = top ? pointerTarget(top, e.button.x, e.button.y, &p) : 0;
            if (!target) return;
            HWND h = toHandle<HWND>(target);
            if (e.type == SDL_MOUSEBUTTONDOWN) WinSetFocus(HWND_DESKTOP, h);
            WinPostMsg(h, e.type == SDL_MOUSEBUTTONDOWN ? WM_BUTTON1DOWN : WM_BUTTON1UP,
                       MPFROM2SHORT(p.x, p.y), MPFROM2SHORT(0, modifierFlags(SDL_GetModState())));
            return;
        }
        case SDL_TEXTINPUT: {
            uint64_t top = handleOfDesktopWindow(e.text.windowID);
            if (!top) return;
            ULONG modifiers = modifierFlags(SDL_GetModState());
            for (const char *c = e.text.text; *c; ++c) {
                auto ch = static_cast<unsigned char>(*c);
                if (ch >= 0x80) return;  // plain characters only
                postChar(top, KC_CHAR | modifiers, ch, 0);
            }
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            uint64_t top = handleOfDesktopWindow(e.key.windowID);
            if (!top) return;
            bool up = e.type == SDL_KEYUP;
            ULONG flags = modifierFlags(e.key.keysym.mod) | (up ? KC_KEYUP : 0);
            if (e.key.repeat) flags |= KC_PREVDOWN;
            ULONG key = virtualKeyOf(e.key.keysym.sym);
            if (key) {
                ULONG character = up ? 0 : characterOfVirtualKey(key);
                postChar(top, flags | KC_VIRTUALKEY | (character ? KC_CHAR : 0), character, key);
            } else if (!up && (e.key.keysym.mod & KMOD_CTRL) && e.key.keysym.sym >= 0x20 &&
                       e.key.keysym.sym < 0x7F) {
                // With Ctrl held the desktop types nothing: the press comes with its key's
                // character.
                postChar(top, flags | KC_CHAR, static_cast<ULONG>(e.key.keysym.sym), 0);
            } else if (up && e.key.keysym.sym > 0 && e.key.keysym.sym < 0x80) {
                // The release of a key that typed a character (the press came as text).
                postChar(top, flags, static_cast<ULONG>(e.key.keysym.sym), 0);
            }
            return;
        }
        case SDL_DROPFILE: {
            uint64_t top = handleOfDesktopWindow(e.drop.windowID);
            if (!top && d.windows.size() == 1) top = d.windows.begin()->first;
            if (top && e.drop.file)
                WinSendMsg(toHandle<HWND>(top), SDLSCREEN_WM_DROPFILE, MPFROMP(e.drop.file),
                           MPVOID);
            SDL_free(e.drop.file);
            return;
        }
        case SDL_WINDOWEVENT: {
            uint64_t top = handleOfDesktopWindow(e.window.windowID);
            if (!top) return;
            HWND h = toHandle<HWND>(top);
            switch (e.window.event) {
                case SDL_WINDOWEVENT_EXPOSED: {
                    WinInvalidateRect(h, nullptr, TRUE);
                    State &s = state();
                    std::lock_guard lock(s.mutex);
                    markChanged(s, top);
                    return;
                }
                case SDL_WINDOWEVENT_CLOSE:
                    WinPostMsg(h, WM_CLOSE, MPVOID, MPVOID);
                    return;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    WinSetWindowPos(h, nullptr, 0, 0, e.window.data1, e.window.data2, SWP_SIZE);
                    return;
                case SDL_WINDOWEVENT_MOVED: {
                    POINTL p = desktopPosition(d.windows[top]);
                    WinSetWindowPos(h, nullptr, p.x, p.y, 0, 0, SWP_MOVE);
                    return;
                }
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    WinShowWindow(h, FALSE);
                    return;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    WinShowWindow(h, TRUE);
                    return;
                default:
                    return;
            }
        }
        default:
            return;
    }
}

int pumpForQueue(int timeoutMs) {
    return SdlScreenDispatchEvents(timeoutMs);
}

void wakeDesktop() {
    Uint32 type = desktop().wakeEvent.load();
    if (type == 0 || type == static_cast<Uint32>(-1)) return;
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

}  // namespace

extern "C" {

int SdlScreenInit(void) {
    Desktop &d = desktop();
    if (d.started) return 1;
    // The window surface is the X server's shared memory (or the driver's own frame buffer),
    // not a texture of an accelerated renderer: software-drawn pictures need no GL driver.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    answerXErrors();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    keepAnsweringXErrors();
    d.started = true;
    d.wakeEvent = SDL_RegisterEvents(1);
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.depth = 32;
    s.encoding = kTextureEncoding;
    s.pump = pumpForQueue;
    s.wakePump = wakeDesktop;
    s.pumpThread = std::this_thread::get_id();
    return 1;
}

void SdlScreenQuit(void) {
    Desktop &d = desktop();
    if (!d.started) return;
    std::vector<uint64_t> tops;
    for (auto &[id, w] : d.windows) tops.push_back(id);
    for (uint64_t id : tops) WinDestroyWindow(toHandle<HWND>(id));
    keepAnsweringXErrors();
    for (auto &[id, w] : d.windows) closeDesktopWindow(w);
    d.windows.clear();
    settleX();
    if (d.arrow) SDL_FreeCursor(d.arrow);
    if (d.text) SDL_FreeCursor(d.text);
    d.arrow = d.text = nullptr;
    d.shownPointer = nullptr;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.pump = nullptr;
        s.wakePump = nullptr;
        s.pumpThread = std::thread::id();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    d.wakeEvent = 0;
    d.started = false;
}

int SdlScreenConfigure(int bitsPerPixel, FOURCC encoding) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return configure(s, bitsPerPixel, encoding) ? 1 : 0;
}

HWND SdlScreenCreateWindow(const char *title, int width, int height) {
    Desktop &d = desktop();
    if (!d.started || width <= 0 || height <= 0) return nullptr;
    fitScreen(nullptr, width, height);
    HWND handle = nullptr;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        handle = createWindow(s, width, height);
        if (handle) findWindow(s, handle)->dirty = true;  // show the black window at once
    }
    if (!handle) return nullptr;
    DesktopWindow w;
    w.width = width;
    w.height = height;
    w.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED,
                                SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    State &s = state();
    if (!w.window || !SDL_GetWindowSurface(w.window)) {
        closeDesktopWindow(w);
        std::lock_guard lock(s.mutex);
        destroyWindow(s, fromHandle(handle));
        return nullptr;
    }
    POINTL position = desktopPosition(w);
    {
        std::lock_guard lock(s.mutex);
        Node &node = s.layout.at(fromHandle(handle));
        node.x = position.x;
        node.y = position.y;
        findWindow(s, handle)->lastOnDesktop = {
            RECTL{position.x, position.y, position.x + width, position.y + height}};
    }
    d.windows[fromHandle(handle)] = w;
    return handle;
}

void SdlScreenDestroyWindow(HWND window) {
    Desktop &d = desktop();
    auto it = d.windows.find(fromHandle(window));
    if (it == d.windows.end()) return;
    WinDestroyWindow(window);
    keepAnsweringXErrors();
    closeDesktopWindow(it->second);
    d.windows.erase(it);
    settleX();
}

int SdlScreenSetTitle(HWND window, const char *title) {
    Desktop &d = desktop();
    auto it = d.windows.find(fromHandle(window));
    if (it == d.windows.end() || !title) return 0;
    SDL_SetWindowTitle(it->second.window, title);
    return 1;
}

// Full screen is the window itself without its frame over the whole display, the place and
// size it had kept to come back to: this needs nothing of a window manager (one that knows the
// full-screen state is not always there).
int SdlScreenSetFullscreen(HWND window, int fullscreen) {
    Desktop &d = desktop();
    auto it = d.windows.find(fromHandle(window));
    if (it == d.windows.end()) return 0;
    DesktopWindow &w = it->second;
    if ((fullscreen != 0) == w.fullscreen) return 1;
    if (fullscreen) {
        SDL_Rect bounds{};
        int display = SDL_GetWindowDisplayIndex(w.window);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return 0;
        SDL_GetWindowPosition(w.window, &w.restore.x, &w.restore.y);
        SDL_GetWindowSize(w.window, &w.restore.w, &w.restore.h);
        w.fullscreen = true;
        SDL_SetWindowBordered(w.window, SDL_FALSE);
        SDL_SetWindowPosition(w.window, bounds.x, bounds.y);
        SDL_SetWindowSize(w.window, bounds.w, bounds.h);
        WinSetWindowPos(window, nullptr, 0, 0, bounds.w, bounds.h, SWP_SIZE);
    } else {
        w.fullscreen = false;
        SDL_SetWindowBordered(w.window, SDL_TRUE);
        SDL_SetWindowSize(w.window, w.restore.w, w.restore.h);
        SDL_SetWindowPosition(w.window, w.restore.x, w.restore.y);
        WinSetWindowPos(window, nullptr, 0, 0, w.restore.w, w.restore.h, SWP_SIZE);
    }
    return 1;
}

int SdlScreenIsFullscreen(HWND window) {
    Desktop &d = desktop();
    auto it = d.windows.find(fromHandle(window));
    return it != d.windows.end() && it->second.fullscreen ? 1 : 0;
}

int SdlScreenSetResizable(HWND window, int resizable) {
    Desktop &d = desktop();
    auto it = d.windows.find(fromHandle(window));
    if (it == d.windows.end()) return 0;
    SDL_SetWindowResizable(it->second.window, resizable ? SDL_TRUE : SDL_FALSE);
    return 1;
}

int SdlScreenDispatchEvents(int timeoutMs) {
    Desktop &d = desktop();
    if (!d.started) return 0;
    keepAnsweringXErrors();
    closeLostWindows();
    showChanges();
    int count = 0;
    SDL_Event e;
    if (timeoutMs > 0 && !SDL_PollEvent(nullptr)) SDL_WaitEventTimeout(nullptr, timeoutMs);
    while (SDL_PollEvent(&e)) {
        if (e.type == d.wakeEvent) continue;
        dispatch(e);
        ++count;
    }
    // What the events changed (a resize, an exposure) shows at once.
    if (count) showChanges();
    return count;
}

int SdlScreenPump(SdlScreenEvent *events, int max, int timeoutMs) {
    Desktop &d = desktop();
    if (!d.started) return 0;
    showChanges();
    int count = 0;
    SDL_Event e;
    if (timeoutMs > 0 && !SDL_PollEvent(nullptr)) SDL_WaitEventTimeout(nullptr, timeoutMs);
    while (count < max && SDL_PollEvent(&e)) {
        if (e.type == SDL_DROPFILE) SDL_free(e.drop.file);
        if (events && translate(e, &events[count])) ++count;
    }
    return count;
}

int SdlScreenReadShown(HWND window, BYTE *rgb) {
    Desktop &d = desktop();
    auto it = d.windows.find(fromHandle(window));
    if (!rgb || it == d.windows.end()) return 0;
    DesktopWindow &w = it->second;
    // What is shown is the window's surface.
    SDL_Surface *surface = SDL_GetWindowSurface(w.window);
    if (!surface || surface->w < w.width || surface->h < w.height) return 0;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return 0;
    int ok = SDL_ConvertPixels(w.width, w.height, surface->format->format, surface->pixels,
                               surface->pitch, SDL_PIXELFORMAT_RGB24, rgb, w.width * 3) == 0;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return ok;
}
}
