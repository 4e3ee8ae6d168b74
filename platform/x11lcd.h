// The LCD picture shown in an X window through the X Render extension. The picture goes
// to the X server as it stands (15-bit colour, the machine's size) and the server
// enlarges it into the window: no conversion or enlarged copy on our side, and no wait
// for the server, which the shared-memory backing store needs on every paint.
#pragma once

#include <cstdint>
#include <memory>

struct xcb_connection_t;
struct xcb_render_query_pict_formats_reply_t;

namespace kstx {

class X11LcdOutput {
public:
    // nullptr when the server cannot take the picture as it stands: no Render extension,
    // no 16-bit pixels with 5 bits each of red, green and blue, or another byte order.
    static std::unique_ptr<X11LcdOutput> Open(xcb_connection_t* connection);
    ~X11LcdOutput();
    X11LcdOutput(const X11LcdOutput&) = delete;
    X11LcdOutput& operator=(const X11LcdOutput&) = delete;

    // Shows rows top to bottom of the width x height picture (rows packed; red bits
    // 10-14, green 5-9, blue 0-4) at the top-left of `window`, each pixel enlarged to
    // zoom x zoom. A picture of a new size, or a new window, is shown whole. The
    // requests are sent, not waited for. False when the window's visual has no Render
    // format, or for an odd width (rows the server would read padded): nothing is shown.
    bool Show(uint32_t window, const uint16_t* pixels, int width, int height, int zoom, int top, int bottom);

private:
    X11LcdOutput(xcb_connection_t* connection, xcb_render_query_pict_formats_reply_t* formats,
                 uint32_t pictureFormat);
    bool UseWindow(uint32_t window);
    // The server's copy of the picture, made anew for a new size.
    void MakePixmap(int width, int height);
    void ReleasePixmap();
    void SetZoom(int zoom);

    xcb_connection_t* connection_;
    std::unique_ptr<xcb_render_query_pict_formats_reply_t, void (*)(void*)> formats_;
    uint32_t pictureFormat_;
    uint32_t window_ = 0;
    uint32_t windowPicture_ = 0;
    uint32_t pixmap_ = 0;
    uint32_t pixmapPicture_ = 0;
    uint32_t gc_ = 0;
    int width_ = 0;
    int height_ = 0;
    int zoom_ = 0;
};

}  // namespace kstx
