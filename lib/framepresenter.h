// FramePresenter: what shows a surface's finished frames somewhere beyond its canvas (a window
// on a screen) and switches the pointer over it. A surface that draws into a host's buffer has
// none: the host shows the pixels itself.
#ifndef SWF_FRAMEPRESENTER_H
#define SWF_FRAMEPRESENTER_H

#include <cstdint>

class FramePresenter {
  public:
    virtual ~FramePresenter() = default;
    // Shows the canvas as it stands, if showing is on.
    virtual void show() = 0;
    // Turns showing on or off; on shows the canvas at once. Called from the window's thread while
    // the player thread may be showing.
    virtual void setShowing(int32_t flag) = 0;
    // The button pointer while flag is set, the arrow otherwise.
    virtual void setButtonCursor(int32_t flag) = 0;
};

#endif
