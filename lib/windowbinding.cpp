// WindowBinding: opening the screen and the blitter for a window, the image buffer, the blit
// and the pointer switch.
#include "windowbinding.h"

#include "canvas.h"

WindowBinding::~WindowBinding() {
    release();
}

bool WindowBinding::open(HWND w, Screen &screen) {
    DIVE_CAPS caps{};
    BYTE formats[120];
    caps.ulStructLen = sizeof(caps);
    caps.ulFormatLength = sizeof(formats);
    caps.pFormatData = formats;
    if (DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN) != DIVE_SUCCESS) return false;
    screen.depthBytes = (int64_t{caps.ulDepth} + 1) / 8;
    screen.encoding = caps.fccColorEncoding;

    window = w;
    presentationSpace = WinGetPS(w);
    if (!presentationSpace) {
        release();  // a window the screen does not know
        return false;
    }
    if (DiveOpen(&diveInstance, FALSE, &frameBufferAddress) != DIVE_SUCCESS) {
        diveInstance = nullptr;
        release();
        return false;
    }
    RECTL rect{};
    if (!WinQueryWindowRect(w, &rect)) {
        release();
        return false;
    }
    screen.width = rect.xRight;
    screen.height = rect.yTop;
    return true;
}

// Every 3-3-2 cell asks the screen which colour it would really show for the cell's colour and
// stores that colour's own 3-3-2 code, which the screen's palette shows as that colour. All 256
// cells are asked: the conversion indexes every one of them.
void WindowBinding::queryPalette(uint8_t *table) const {
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 4; ++g) {
            for (int b = 0; b < 8; ++b) {
                int cell = r << 5 | g << 3 | b;
                LONG wanted = (r * 255 / 7) << 16 | (g * 255 / 3) << 8 | (b * 255 / 7);
                LONG index = GpiQueryColorIndex(presentationSpace, 0, wanted);
                if (index < 0) continue;
                LONG shown = GpiQueryRGBColor(presentationSpace, LCOLOPT_REALIZED, index);
                if (shown < 0) continue;
                uint32_t red = (shown >> 16) & 0xFF, green = (shown >> 8) & 0xFF,
                         blue = shown & 0xFF;
                table[cell] = static_cast<uint8_t>((red >> 5) << 5 | (green >> 6) << 3 | blue >> 5);
            }
        }
    }
}

bool WindowBinding::attach(const Canvas &canvas, FOURCC encoding) {
    if (DiveAllocImageBuffer(diveInstance, &imageBuffer, encoding, canvas.width, canvas.height,
                             canvas.rowBytes, canvas.pixels.get()) != DIVE_SUCCESS) {
        imageBuffer = 0;
        release();
        return false;
    }
    buttonPointer = WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, TRUE);
    pointerShown = 0;
    WinReleasePS(presentationSpace);
    presentationSpace = nullptr;
    return true;
}

void WindowBinding::release() {
    if (diveInstance) {
        if (imageBuffer) DiveFreeImageBuffer(diveInstance, imageBuffer);
        DiveClose(diveInstance);
    }
    if (presentationSpace) WinReleasePS(presentationSpace);
    presentationSpace = nullptr;
    diveInstance = nullptr;
    imageBuffer = 0;
    frameBufferAddress = nullptr;
    blitEnabled = 0;
    window = nullptr;
    buttonPointer = nullptr;
    pointerShown = 0;
}

void WindowBinding::flush() {
    if (blitEnabled && diveInstance && imageBuffer)
        DiveBlitImage(diveInstance, imageBuffer, DIVE_BUFFER_SCREEN);
}

void WindowBinding::setBlitEnabled(int32_t flag) {
    blitEnabled = flag;
    flush();
}

void WindowBinding::setButtonCursor(int32_t flag) {
    if (flag && !pointerShown) {
        WinSetPointer(window, buttonPointer);
        pointerShown = 1;
    } else if (!flag && pointerShown) {
        WinSetPointer(window, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
        pointerShown = 0;
    }
}
