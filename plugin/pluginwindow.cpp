// The plug-in's window: the subclassing window procedure that turns paint, pointer and key
// messages into requests for the player thread and follows the visible region, the association of
// window and instance, and the blitter setup built from the window's position and visible
// rectangles.
#include <mutex>

#include "debuglog.h"
#include "playerthread.h"
#include "shell.h"

namespace {

PlayerInstance *instanceOf(HWND hwnd) {
    return reinterpret_cast<PlayerInstance *>(WinQueryWindowULong(hwnd, QWL_USER));
}

MRESULT callOld(PlayerInstance *inst, HWND hwnd, ULONG message, MPARAM p1, MPARAM p2) {
    if (inst && inst->oldWindowProc) return inst->oldWindowProc(hwnd, message, p1, p2);
    return WinDefWindowProc(hwnd, message, p1, p2);
}

void post(PlayerInstance *inst, uint8_t kind, int32_t param1 = 0, uint32_t message = 0,
          uint32_t param2 = 0) {
    PlayerRequest r;
    r.kind = kind;
    r.message = message;
    r.param1 = param1;
    r.param2 = param2;
    playerPost(inst, r);
}

// The window system counts y up from the window's lower-left corner, the engine's rows down from
// the top of its frame buffer, which has the window's size and lands on it row for row. The
// position is turned over here, once, so a button reacts where it is drawn.
MPARAM toEngineRows(HWND hwnd, MPARAM param1) {
    SWP pos{};
    WinQueryWindowPos(hwnd, &pos);
    auto x = static_cast<SHORT>(SHORT1FROMMP(param1));
    auto y = static_cast<SHORT>(SHORT2FROMMP(param1));
    int32_t row = pos.cy - 1 - y;
    return MPFROM2SHORT(x, row);
}

// The key code a movie's script reads for a virtual key (its Key object's codes); 0 for none.
int32_t movieCodeOfVirtualKey(USHORT key) {
    switch (key) {
        case VK_LEFT:
            return 37;
        case VK_UP:
            return 38;
        case VK_RIGHT:
            return 39;
        case VK_DOWN:
            return 40;
        case VK_HOME:
            return 36;
        case VK_END:
            return 35;
        case VK_PAGEUP:
            return 33;
        case VK_PAGEDOWN:
            return 34;
        case VK_INSERT:
            return 45;
        case VK_DELETE:
            return 46;
        case VK_NEWLINE:
            return 13;
        case VK_ESC:
            return 27;
        case VK_BACKSPACE:
            return 8;
        case VK_TAB:
            return 9;
        default:
            if (key >= VK_F1 && key <= VK_F1 + 11) return 112 + (key - VK_F1);
            return 0;
    }
}

// The key code of a typed character: letters by their capital, digits and space as themselves,
// the punctuation keys of a US keyboard by their key's code.
int32_t movieCodeOfCharacter(USHORT c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return c;
    switch (c) {
        case ';':
        case ':':
            return 186;
        case '=':
        case '+':
            return 187;
        case ',':
        case '<':
            return 188;
        case '-':
        case '_':
            return 189;
        case '.':
        case '>':
            return 190;
        case '/':
        case '?':
            return 191;
        case '`':
        case '~':
            return 192;
        case '[':
        case '{':
            return 219;
        case '\\':
        case '|':
            return 220;
        case ']':
        case '}':
            return 221;
        case '\'':
        case '"':
            return 222;
        default:
            return c < 0x80 ? c : 0;
    }
}

// Every key reaches the movie as a press and a release (HOST_KEYDOWN, HOST_KEYUP), except with
// Ctrl held: then it is the player's alone.
void keyToMovie(PlayerInstance *inst, USHORT flags, USHORT character, USHORT virtualKey) {
    if (flags & KC_CTRL) return;
    bool up = flags & KC_KEYUP;
    int32_t code = 0;
    uint32_t typed = 0;
    if (flags & KC_VIRTUALKEY) {
        code = movieCodeOfVirtualKey(virtualKey);
        if (!up && (flags & KC_CHAR)) typed = character & 0xFF;
    } else if (up || (flags & KC_CHAR)) {
        code = movieCodeOfCharacter(character & 0xFF);
        if (!up) typed = character & 0xFF;
    }
    if (code == 0) return;
    post(inst, REQ_WINDOW_MESSAGE, code, up ? HOST_KEYUP : HOST_KEYDOWN, typed);
}

MRESULT handleKey(PlayerInstance *inst, HWND hwnd, MPARAM p1, MPARAM p2) {
    USHORT flags = SHORT1FROMMP(p1);
    USHORT character = SHORT1FROMMP(p2);
    USHORT virtualKey = SHORT2FROMMP(p2);
    keyToMovie(inst, flags, character, virtualKey);
    // A press with Ctrl comes without its character from some desktops: the key's own is used.
    if ((flags & KC_CTRL) && !(flags & KC_KEYUP) && !(flags & KC_VIRTUALKEY) && character)
        flags |= KC_CHAR;
    if ((flags & KC_VIRTUALKEY) && (flags & KC_KEYUP)) {
        switch (virtualKey) {
            case VK_LEFT:
                post(inst, REQ_PAN_HORIZONTAL, -10);
                return MRFROMLONG(1);
            case VK_UP:
                post(inst, REQ_PAN_VERTICAL, +10);
                return MRFROMLONG(1);
            case VK_RIGHT:
                post(inst, REQ_PAN_HORIZONTAL, +10);
                return MRFROMLONG(1);
            case VK_DOWN:
                post(inst, REQ_PAN_VERTICAL, -10);
                return MRFROMLONG(1);
            default:
                break;
        }
    }
    if (!(flags & KC_CHAR)) return callOld(inst, hwnd, WM_CHAR, p1, p2);
    switch (character & 0xFF) {
        case '+':
            post(inst, REQ_ZOOM, +1);
            return MRFROMLONG(1);
        case '-':
            post(inst, REQ_ZOOM, -1);
            return MRFROMLONG(1);
        case 'c':
        case 'C':
            debugLog(kPlayerLog, ">PLAY = %d\n", REQ_PLAY);
            post(inst, REQ_PLAY);
            return MRFROMLONG(1);
        case 'p':
        case 'P':
            debugLog(kPlayerLog, ">PAUSE = %d\n", REQ_PAUSE);
            post(inst, REQ_PAUSE);
            return MRFROMLONG(1);
        case 'r':
        case 'R':
            debugLog(kPlayerLog, ">REWIND = %d\n", REQ_REWIND);
            post(inst, REQ_REWIND);
            return MRFROMLONG(1);
        case 'q':
        case 'Q': {
            debugLog(kPlayerLog, ">QUIT = %d\n", REQ_QUIT);
            post(inst, REQ_QUIT);
            TID id = inst->playerThreadId;
            if (id) DosWaitThread(&id, DCWW_WAIT);
            WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
            return callOld(inst, hwnd, WM_CHAR, p1, p2);
        }
        case 'w':
        case 'W':
            return MRFROMLONG(1);
        case ' ':
            post(inst, REQ_TOGGLE_PLAY);
            return MRFROMLONG(1);
        case '.':
            post(inst, REQ_STEP, +1);
            return MRFROMLONG(1);
        case ',':
            post(inst, REQ_STEP, -1);
            return MRFROMLONG(1);
        case '0':
            post(inst, REQ_RESET_VIEW);
            return MRFROMLONG(1);
        case 'l':
        case 'L':
            post(inst, REQ_TOGGLE_LOOP);
            return MRFROMLONG(1);
        case 'h':
        case 'H':
            post(inst, REQ_TOGGLE_QUALITY);
            return MRFROMLONG(1);
        case 'm':
        case 'M':
            // Mutes and unmutes the movie's sound (it plays on, unheard, meanwhile), on the press
            // alone: a toggle on the release too would undo it.
            if (!inst->audio || (flags & KC_KEYUP)) return callOld(inst, hwnd, WM_CHAR, p1, p2);
            AudioMuteStream(inst->audio, !AudioStreamMuted(inst->audio));
            return MRFROMLONG(1);
        default:
            return callOld(inst, hwnd, WM_CHAR, p1, p2);
    }
}

// The window's visible region changed: rebuild the blitter setup from its rectangles.
MRESULT visibleRegionChanged(PlayerInstance *inst, HWND hwnd, MPARAM p1, MPARAM p2) {
    {
        std::lock_guard lock(inst->engineLock);
        FlashDisableBlit(inst->movie);
    }
    debugLog(kPlayerLog, "WM_VRNENABLED %s", "\n");
    HPS ps = WinGetPS(hwnd);
    if (!ps) {
        debugLog(kPlayerLog, "No PS! %s", "\n");
        return callOld(inst, hwnd, WM_VRNENABLED, p1, p2);
    }
    HRGN region = GpiCreateRegion(ps, 0, nullptr);
    if (!region) {
        debugLog(kPlayerLog, "No Region! %s", "\n");
    } else {
        WinQueryVisibleRegion(hwnd, region);
        RGNRECT control{1, kMaxVisibleRects, 0, RECTDIR_LFRT_TOPBOT};
        RECTL rects[kMaxVisibleRects];
        if (!GpiQueryRegionRects(ps, region, nullptr, &control, rects)) {
            debugLog(kPlayerLog, "Error Query Region Rects! %s", "\n");
            {
                std::lock_guard lock(inst->engineLock);
                DiveSetupBlitter(static_cast<HDIVE>(FlashBlitterHandle(inst->movie)), nullptr);
            }
            GpiDestroyRegion(ps, region);
            WinReleasePS(ps);
            return callOld(inst, hwnd, WM_VRNENABLED, p1, p2);
        }
        uint32_t count =
            control.crcReturned < kMaxVisibleRects ? control.crcReturned : kMaxVisibleRects;
        {
            std::lock_guard lock(inst->engineLock);
            for (uint32_t i = 0; i < count; ++i) inst->visibleRects[i] = rects[i];
            inst->visibleRectCount = count;
            inst->visibleRegionKnown = true;
        }
        debugLog(kPlayerLog, "Num Rects = %d\n", static_cast<int>(count));
        GpiDestroyRegion(ps, region);
    }
    WinReleasePS(ps);
    debugLog(kPlayerLog, "WM_VRNENABLED2%s", "\n");
    SetupBlitter(inst->instance);
    return callOld(inst, hwnd, WM_VRNENABLED, p1, p2);
}

}  // namespace

MRESULT pluginWindowProc(HWND hwnd, ULONG message, MPARAM p1, MPARAM p2) {
    PlayerInstance *inst = instanceOf(hwnd);
    if (!inst) return WinDefWindowProc(hwnd, message, p1, p2);
    switch (message) {
        case WM_PAINT: {
            debugLog(kPlayerLog, "WMPAINT\n");
            RECTL update{};
            HPS ps = WinBeginPaint(hwnd, NULLHANDLE, &update);
            if (ps) {
                WinFillRect(ps, &update, CLR_PALEGRAY);
                WinEndPaint(ps);
            }
            post(inst, REQ_WINDOW_MESSAGE, static_cast<int32_t>(LONGFROMMP(p1)), message,
                 LONGFROMMP(p2));
            return callOld(inst, hwnd, message, p1, p2);
        }
        case WM_ERASEBACKGROUND:
            return MRFROMLONG(0);
        case WM_MOUSEMOVE:
        case WM_BUTTON1DOWN:
        case WM_BUTTON1UP:
            post(inst, REQ_WINDOW_MESSAGE, static_cast<int32_t>(LONGFROMMP(toEngineRows(hwnd, p1))),
                 message, LONGFROMMP(p2));
            return MRFROMLONG(1);
        case WM_CHAR:
            return handleKey(inst, hwnd, p1, p2);
        case WM_VRNDISABLED: {
            debugLog(kPlayerLog, "WM_VRNDISABLED %s", "\n");
            std::lock_guard lock(inst->engineLock);
            FlashDisableBlit(inst->movie);
            DiveSetupBlitter(static_cast<HDIVE>(FlashBlitterHandle(inst->movie)), nullptr);
            return callOld(inst, hwnd, message, p1, p2);
        }
        case WM_VRNENABLED:
            return visibleRegionChanged(inst, hwnd, p1, p2);
        default:
            return callOld(inst, hwnd, message, p1, p2);
    }
}

void associateInstance(PlayerInstance *inst, HWND hwnd) {
    inst->oldWindowProc = WinSubclassWindow(hwnd, pluginWindowProc);
    WinSetWindowULong(hwnd, QWL_USER, reinterpret_cast<uintptr_t>(inst));
    debugLog(kPlayerLog, "associate instance\n");
}

void dissociateInstance(PlayerInstance *inst, HWND hwnd) {
    if (!hwnd) return;
    if (inst->oldWindowProc) WinSubclassWindow(hwnd, inst->oldWindowProc);
    // The record may be freed soon: the window must not hand it out any more.
    if (instanceOf(hwnd) == inst) WinSetWindowULong(hwnd, QWL_USER, 0);
    inst->oldWindowProc = nullptr;
}

void SetupBlitter(NPP instance) {
    debugLog(kPlayerLog, "SetupBlitter %s", "\n");
    auto *inst = instance ? static_cast<PlayerInstance *>(instance->pdata) : nullptr;
    if (!inst) return;
    SWP pos{};
    WinQueryWindowPos(inst->hwnd, &pos);
    debugLog(kPlayerLog, "SBWindowPos2 (%d", pos.x);
    debugLog(kPlayerLog, ",%d)\n", pos.y);
    POINTL p{pos.x, pos.y};
    WinMapWindowPoints(inst->hwnd, HWND_DESKTOP, &p, 1);
    debugLog(kPlayerLog, "SBWindowPos1 (%d", p.x);
    debugLog(kPlayerLog, ",%d)\n", p.y);

    std::lock_guard lock(inst->engineLock);
    SETUP_BLITTER &b = inst->blitterSetup;
    // The record as far as the rectangle list: 68 bytes on a 32-bit system.
    b.ulStructLen = offsetof(SETUP_BLITTER, pVisDstRects) + sizeof b.pVisDstRects;
    b.fInvert = 0;
    b.fccSrcColorFormat = FlashPixelFormat(inst->movie);
    b.ulSrcWidth = static_cast<ULONG>(inst->windowSized ? pos.cx : inst->info.width / 20);
    b.ulSrcHeight = static_cast<ULONG>(inst->windowSized ? pos.cy : inst->info.height / 20);
    b.ulSrcPosX = 0;
    b.ulSrcPosY = 0;
    b.ulDitherType = 0;
    b.fccDstColorFormat = 0;
    b.ulDstWidth = b.ulSrcWidth;
    b.ulDstHeight = b.ulSrcHeight;
    b.lDstPosX = 0;
    b.lDstPosY = 0;
    b.lScreenPosX = p.x - pos.x;
    b.lScreenPosY = p.y - pos.y;

    // The stored rectangles stay as queried (the parent's coordinates); the blitter gets a copy
    // moved to the window's own, so running again on the same rectangles moves them only once.
    uint32_t count = inst->visibleRectCount;
    for (uint32_t i = 0; i < count; ++i) {
        const RECTL &r = inst->visibleRects[i];
        inst->blitRects[i] = {r.xLeft - pos.x, r.yBottom - pos.y, r.xRight - pos.x, r.yTop - pos.y};
    }
    // Fully visible: no region known yet, or one rectangle that covers the whole window.
    const RECTL &first = inst->blitRects[0];
    bool fully =
        !inst->visibleRegionKnown || (count == 1 && first.xLeft <= 0 && first.yBottom <= 0 &&
                                      first.xRight >= pos.cx && first.yTop >= pos.cy);
    if (fully) {
        debugLog(kPlayerLog, "Setup Blitter fully vissible %s", "\n");
        b.ulNumDstRects = DIVE_FULLY_VISIBLE;
        b.pVisDstRects = nullptr;
    } else {
        debugLog(kPlayerLog, "Setup Blitter %d Rects", static_cast<int>(count));
        b.ulNumDstRects = count;
        b.pVisDstRects = inst->blitRects;
    }
    DiveSetupBlitter(static_cast<HDIVE>(FlashBlitterHandle(inst->movie)), &b);
    FlashEnableBlit(inst->movie);
}
