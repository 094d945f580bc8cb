// Placeholder: replaced by the engine interface.
#include "flashmovie.h"

extern "C" {
FlashHandle FlashCreate(unsigned char *, uint32_t) { return nullptr; }
MovieInfo *FlashQueryInfo(FlashHandle, MovieInfo *info) { return info; }
void FlashSetUrlHandler(FlashHandle, UrlHandler, void *) {}
void FlashSetOptions(FlashHandle, uint32_t) {}
void FlashDestroy(FlashHandle handle) { delete handle; }
int32_t FlashAttachWindow(FlashHandle, HWND) { return 1; }
void FlashAttachSound(FlashHandle, const char *) {}
int32_t FlashRun(FlashHandle, uint8_t, HostInput *, uint32_t *) { return 0; }
void FlashSetZoom(FlashHandle, int32_t) {}
void FlashSetPan(FlashHandle, int32_t, int32_t) {}
FOURCC FlashPixelFormat(FlashHandle) { return 0; }
void *FlashBlitterHandle(FlashHandle) { return nullptr; }
void FlashEnableBlit(FlashHandle) {}
void FlashDisableBlit(FlashHandle) {}
}
