/*
 * Keeps one X window per title together with a copy of its last image, so that exposed windows can
 * be repainted without the caller. Showing an image creates the window if needed, stores the copy
 * and draws it; the key wait runs the event loop and redraws from the same copies. Repainting on
 * exposure therefore happens only while that wait is running. The connection and the windows live
 * in the state object and are released together.
 */
#include "platform/hoops/x11_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace hoops {

// Shared by the drawing helper and the methods; the display stays open for as long as this object
// is owned by an XDisplay.
struct XDisplay::State {
    Display* display = nullptr;
    int screen = 0;
    Atom delete_window = None;
    struct Picture {
        Window window = None;
        Image image;
    };
    std::map<std::string, Picture> pictures;  // by title
};

namespace {

// A protocol error must not end the caller's program: it is reported and
// the request that caused it is lost.
int report_x_error(Display* display, XErrorEvent* event)
{
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "hoops32: X error: %s\n", text);
    return 0;
}

// Position of the lowest set bit and the number of bits of a colour mask.
void mask_shape(unsigned long mask, int& shift, int& bits)
{
    // For a mask of 0xF800 this gives shift 11 and 5 bits. The early return for zero matters,
    // since the search for the lowest set bit would never end.
    shift = 0;
    bits = 0;
    if (mask == 0) return;
    while (!(mask >> shift & 1)) ++shift;
    while (mask >> (shift + bits) & 1) ++bits;
}

unsigned long scale_channel(std::uint8_t value, unsigned long mask)
{
    int shift, bits;
    mask_shape(mask, shift, bits);
    if (bits == 0) return 0;
    unsigned long max = (1ul << bits) - 1;
    // Scales 0..255 to 0..max with rounding, so both ends map exactly. With 5 bits, 128 gives (128
    // * 31 + 127) / 255 = 16, which is then moved to the mask's position.
    return ((value * max + 127) / 255) << shift;
}

// Converts the whole image to the display's pixel format and sends it to the window; used for both
// the first drawing and repaints.
void draw(XDisplay::State& s, const XDisplay::State::Picture& picture)
{
    const Image& image = picture.image;
    Visual* visual = DefaultVisual(s.display, s.screen);
    int depth = DefaultDepth(s.display, s.screen);
    // Created without data and with a row length of 0, so that Xlib works out the padded bytes per
    // line; the buffer below is sized from that result.
    XImage* ximage = XCreateImage(s.display, visual, unsigned(depth), ZPixmap, 0, nullptr,
                                  unsigned(image.width), unsigned(image.height), 32, 0);
    if (ximage == nullptr) return;
    std::vector<char> data(std::size_t(ximage->bytes_per_line) * image.height);
    ximage->data = data.data();
    // Without colour masks the pixel is chosen by brightness: the weights 3, 6 and 1 add up to 10,
    // so the sum reaches 2550 at most and 1280 lies just above the middle.
    bool true_color = visual->c_class == TrueColor || visual->c_class == DirectColor;
    unsigned long black = BlackPixel(s.display, s.screen), white = WhitePixel(s.display, s.screen);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
            unsigned long pixel;
            if (true_color) {
                pixel = scale_channel(p[0], visual->red_mask) | scale_channel(p[1], visual->green_mask) |
                        scale_channel(p[2], visual->blue_mask);
            } else {
                // No direct colours on this display: light or dark only.
                pixel = (p[0] * 3 + p[1] * 6 + p[2]) >= 1280 ? white : black;
            }
            XPutPixel(ximage, x, y, pixel);
        }
    XPutImage(s.display, picture.window, DefaultGC(s.display, s.screen), ximage, 0, 0, 0, 0,
              unsigned(image.width), unsigned(image.height));
    // XDestroyImage also frees the data it points to, which would release the vector's memory a
    // second time.
    ximage->data = nullptr;  // the vector owns the pixels
    XDestroyImage(ximage);
    XFlush(s.display);
}

}  // namespace

XDisplay::XDisplay(std::unique_ptr<State> state) : state_(std::move(state)) {}

XDisplay::~XDisplay()
{
    // The windows go first, because destroying them needs the connection that is closed next.
    for (auto& entry : state_->pictures) XDestroyWindow(state_->display, entry.second.window);
    XCloseDisplay(state_->display);
}

std::unique_ptr<XDisplay> XDisplay::open(std::string& error)
{
    // Cleared at the start so that a null result with an empty error tells the caller that no
    // display was asked for.
    error.clear();
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        error = std::string("cannot open display \"") + name + "\"";
        return nullptr;
    }
    // Xlib holds a single handler for the whole process, so this replaces whichever one was set
    // before.
    XSetErrorHandler(report_x_error);
    auto state = std::make_unique<State>();
    state->display = display;
    state->screen = DefaultScreen(display);
    state->delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    return std::unique_ptr<XDisplay>(new XDisplay(std::move(state)));
}

int XDisplay::screen_width() const { return DisplayWidth(state_->display, state_->screen); }
int XDisplay::screen_height() const { return DisplayHeight(state_->display, state_->screen); }

void XDisplay::show(const std::string& title, const PixelBox& box, const Image& image)
{
    State& s = *state_;
    // A known title yields its existing entry; the box is then ignored and the window keeps its
    // place and size.
    auto [it, created] = s.pictures.try_emplace(title);
    State::Picture& picture = it->second;
    if (created) {
        unsigned long black = BlackPixel(s.display, s.screen);
        picture.window = XCreateSimpleWindow(s.display, RootWindow(s.display, s.screen), box.x, box.y,
                                             unsigned(box.width), unsigned(box.height), 0, black, black);
        XStoreName(s.display, picture.window, title.c_str());
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr) {
            // Equal minimum and maximum sizes ask the window manager to keep the window from being
            // resized, which suits an image drawn without scaling.
            hints->flags = USPosition | USSize | PMinSize | PMaxSize;
            hints->x = box.x;
            hints->y = box.y;
            hints->width = hints->min_width = hints->max_width = box.width;
            hints->height = hints->min_height = hints->max_height = box.height;
            XSetWMNormalHints(s.display, picture.window, hints);
            XFree(hints);
        }
        // Makes the window manager send a message when the user closes the window, instead of
        // cutting the connection.
        XSetWMProtocols(s.display, picture.window, &s.delete_window, 1);
        XSelectInput(s.display, picture.window, ExposureMask | KeyPressMask | StructureNotifyMask);
        XMapRaised(s.display, picture.window);
    }
    // The copy is what wait_for_key draws from later, when the caller's image may be gone.
    picture.image = image;
    draw(s, picture);
}

bool XDisplay::wait_for_key()
{
    State& s = *state_;
    // With no window there would be no key event to end the loop below.
    if (s.pictures.empty()) return false;
    auto find = [&](Window w) -> State::Picture* {
        for (auto& entry : s.pictures)
            if (entry.second.window == w) return &entry.second;
        return nullptr;
    };
    for (;;) {
        XEvent event;
        XNextEvent(s.display, &event);
        State::Picture* picture = find(event.xany.window);
        // Events for windows not in the map are dropped.
        if (picture == nullptr) continue;
        switch (event.type) {
        case Expose:
            // Exposures come in series, with count telling how many follow; drawing at the last
            // one repaints once, as draw covers the whole image.
            if (event.xexpose.count == 0) draw(s, *picture);
            break;
        case KeyPress:
            return true;
        case ClientMessage:
            // The window is not destroyed here; it stays in the map, and show can use it again.
            if (Atom(event.xclient.data.l[0]) == s.delete_window) return true;
            break;
        case DestroyNotify:
            return true;
        default:
            break;
        }
    }
}

}  // namespace hoops
