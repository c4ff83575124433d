// Pictures shown in X windows, and the key wait on them.
#pragma once

#include <memory>
#include <string>

#include "platform/hoops/render.h"

namespace hoops {

class XDisplay {
public:
    // Connects to the display that DISPLAY names. Null without DISPLAY (error
    // stays empty) or when the display cannot be opened (error says why).
    static std::unique_ptr<XDisplay> open(std::string& error);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    int screen_width() const;
    int screen_height() const;

    // Shows `image` in the window titled `title`, created at `box` on first
    // use; the picture is drawn again whenever the window is exposed.
    void show(const std::string& title, const PixelBox& box, const Image& image);

    // Waits until a key is pressed in one of the windows; a window closed by
    // the user also ends the wait. False when there is no window to wait on.
    bool wait_for_key();

    struct State;  // the connection and the windows, kept out of this header

private:
    explicit XDisplay(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace hoops
