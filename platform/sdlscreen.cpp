// The desktop back end: the shared screen model, with every window mirrored by a desktop window.
// Blits only convert into the window's pixel store (any thread, under the model's mutex); the
// pump, on the desktop thread, uploads stores that changed into a streaming texture of the
// desktop's own layout and presents them.
#include "sdlscreen.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "pixelcodec.h"
#include "virtualscreen.h"

using namespace vscreen;

namespace {

// The desktop's texture layout: 32-bit words 0x00RRGGBB, in memory bytes B, G, R, x.
constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_RGB888;
// Has to name the same byte order as kTextureFormat, because upload() writes rows in this encoding
// straight into the locked texture. SdlScreenInit also makes it the screen's encoding.
constexpr FOURCC kTextureEncoding = FOURCC_BGR4;

// Owns its three SDL objects but has no destructor, and a copy shares the pointers, so each set
// must go through closeDesktopWindow() once. width and height are the size at creation, which is
// also the texture's size.
struct DesktopWindow {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    int width = 0;
    int height = 0;
    // Copied from the model by the pump under the mutex, so that applyPointer() can run without
    // the lock.
    HPOINTER wantedPointer = nullptr;
};

// Touched only on the desktop thread.
struct Desktop {
    bool started = false;
    std::map<uint64_t, DesktopWindow> windows;  // by window handle
    SDL_Cursor *arrow = nullptr;
    SDL_Cursor *text = nullptr;
    // The last pointer applied; applyPointer() compares against it, so the cursor is set on a
    // change and not at every pump.
    HPOINTER shownPointer = nullptr;
};

Desktop &desktop() {
    static Desktop d;
    return d;
}

// Goes from the inside out, because destroying a renderer also frees its textures. Null members
// are skipped, so a half-built window from SdlScreenCreateWindow can be passed too.
void closeDesktopWindow(DesktopWindow &w) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    w = DesktopWindow{};
}

// Draws from the texture and never from the model's pixel store, so it needs no lock and can
// repaint an exposed window at any time on the desktop thread.
void present(DesktopWindow &w) {
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

// With the model's mutex held.
void upload(DesktopWindow &d, const Window &w) {
    pixelcodec::RowConverter convert = pixelcodec::converter(w.encoding, kTextureEncoding);
    void *pixels = nullptr;
    int pitch = 0;
    // The converter is tested before the lock is taken, so this return never leaves the texture
    // locked.
    if (!convert || SDL_LockTexture(d.texture, nullptr, &pixels, &pitch) != 0) return;
    // The smaller of both sizes keeps the copy inside the store and the texture: a 300x200 store
    // and a 320x240 texture give 200 rows of 300 columns.
    int rows = std::min(w.height, d.height), columns = std::min(w.width, d.width);
    // Each side advances by its own stride, since SDL's pitch may be larger than the width times
    // 4.
    for (int y = 0; y < rows; ++y)
        convert(w.pixels.data() + static_cast<size_t>(y) * w.rowBytes,
                static_cast<BYTE *>(pixels) + static_cast<size_t>(y) * pitch, columns);
    SDL_UnlockTexture(d.texture);
}

// Returns 0 when the window is not in the table, for instance for an event still queued after its
// window was destroyed. Model handles count up from 0x100, so 0 is free to mean none.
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
    // Both cursors are made on first use and kept until SdlScreenQuit frees them. Any pointer
    // other than number 2, null included, gets the arrow.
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
        // Recorded even when no cursor could be made, so a failure is not tried again at each
        // pump.
        d.shownPointer = w.wantedPointer;
    }
}

// Only the arrow keys are mapped. Typed characters reach translate() as SDL_TEXTINPUT, so passing
// their key events as well would report them twice.
ULONG virtualKeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            return SDLSCREEN_VK_LEFT;
        case SDLK_UP:
            return SDLSCREEN_VK_UP;
        case SDLK_RIGHT:
            return SDLSCREEN_VK_RIGHT;
        case SDLK_DOWN:
            return SDLSCREEN_VK_DOWN;
        default:
            return 0;
    }
}

// Turns one desktop event into ours; false for events we do not pass on.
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
            // SDL delivers UTF-8, where a byte from 0x80 up belongs to a longer sequence: "a" is
            // 0x61 and passes, "é" starts with 0xC3 and is dropped.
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
            if (!key) return false;
            out->window = toHandle<HWND>(handleOfDesktopWindow(e.key.windowID));
            out->message = SDLSCREEN_CHAR;
            out->keyFlags =
                SDLSCREEN_KC_VIRTUALKEY | (e.type == SDL_KEYUP ? SDLSCREEN_KC_KEYUP : 0);
            out->virtualKey = key;
            return out->window != nullptr;
        }
        case SDL_WINDOWEVENT: {
            uint64_t id = handleOfDesktopWindow(e.window.windowID);
            // Must come before the lookup below, because operator[] would add an empty entry for
            // an unknown id.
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

}  // namespace

extern "C" {

int SdlScreenInit(void) {
    Desktop &d = desktop();
    if (d.started) return 1;
    // SDL counts subsystem starts, so this pairs with the one SDL_QuitSubSystem in SdlScreenQuit.
    // Repeated calls return above and add no count.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    d.started = true;
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.depth = 32;
    s.encoding = kTextureEncoding;
    return 1;
}

void SdlScreenQuit(void) {
    Desktop &d = desktop();
    if (!d.started) return;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        // The model forgets the windows first, and the lock is released before the SDL objects go.
        // The loop walks the desktop's map while destroyWindow works on the model, so its iterator
        // stays valid.
        for (auto &[id, w] : d.windows) destroyWindow(s, id);
    }
    for (auto &[id, w] : d.windows) closeDesktopWindow(w);
    d.windows.clear();
    if (d.arrow) SDL_FreeCursor(d.arrow);
    if (d.text) SDL_FreeCursor(d.text);
    d.arrow = d.text = nullptr;
    d.shownPointer = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
    if (w.window) {
        // SDL picks a driver first, with software rendering as the fallback. A failure at any step
        // leaves the texture null, so the single test below catches them all.
        w.renderer = SDL_CreateRenderer(w.window, -1, 0);
        if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (w.renderer)
        w.texture = SDL_CreateTexture(w.renderer, kTextureFormat, SDL_TEXTUREACCESS_STREAMING,
                                      width, height);
    if (!w.texture) {
        closeDesktopWindow(w);
        State &s = state();
        std::lock_guard lock(s.mutex);
        destroyWindow(s, fromHandle(handle));
        return nullptr;
    }
    // Entered only once all three objects exist; present() and upload() use the renderer and
    // texture without checking them.
    d.windows[fromHandle(handle)] = w;
    return handle;
}

void SdlScreenDestroyWindow(HWND window) {
    Desktop &d = desktop();
    auto it = d.windows.find(fromHandle(window));
    if (it == d.windows.end()) return;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        destroyWindow(s, it->first);
    }
    // Erasing comes last, since the iterator supplies both the handle and the objects to close.
    closeDesktopWindow(it->second);
    d.windows.erase(it);
}

int SdlScreenPump(SdlScreenEvent *events, int max, int timeoutMs) {
    Desktop &d = desktop();
    if (!d.started) return 0;
    std::vector<uint64_t> changed;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        for (auto &[id, w] : d.windows) {
            auto found = s.windows.find(id);
            if (found == s.windows.end()) continue;
            // Read ahead of the dirty test, so a pointer change takes effect even when nothing was
            // blitted.
            w.wantedPointer = found->second.pointer;
            if (!found->second.dirty) continue;
            upload(w, found->second);
            // Cleared under the same lock as the upload, so a later blit sets it again and is
            // shown by the next pump.
            found->second.dirty = false;
            changed.push_back(id);
        }
    }
    // Presenting waits until the mutex is free, so that a slow present does not hold up blitting
    // threads.
    for (uint64_t id : changed) present(d.windows[id]);
    applyPointer();

    int count = 0;
    SDL_Event e;
    // With a null event both calls leave the queue untouched, so whatever ends the wait is still
    // there for the loop below.
    if (timeoutMs > 0 && !SDL_PollEvent(nullptr)) SDL_WaitEventTimeout(nullptr, timeoutMs);
    // The count is tested first, so surplus events stay queued: with max 2 and three accepted
    // events, the third waits for the next call. A rejected event's slot is reused. With events
    // null and max positive, the queue is emptied and 0 returned.
    while (count < max && SDL_PollEvent(&e))
        if (events && translate(e, &events[count])) ++count;
    return count;
}

int SdlScreenReadShown(HWND window, BYTE *rgb) {
    Desktop &d = desktop();
    auto it = d.windows.find(fromHandle(window));
    if (!rgb || it == d.windows.end()) return 0;
    DesktopWindow &w = it->second;
    // What a present shows is the texture; draw it again and read the picture before it is
    // handed over, since a presented back buffer may be gone.
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    // Rows are packed without padding, so the caller's buffer needs width * height * 3 bytes:
    // 15000 for a 100x50 window.
    return SDL_RenderReadPixels(w.renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb, w.width * 3) == 0
               ? 1
               : 0;
}
}

extern "C" {
int SdlScreenSetResizable(HWND, int) {
    return 0;
}
int SdlScreenDispatchEvents(int) {
    return 0;
}
}
