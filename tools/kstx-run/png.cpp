#include "png.h"

#include <png.h>
#include <utility>

#include "filereplace.h"
#include "machine.h"

namespace kstx {

namespace {

uint8_t Expand5(int c) { return static_cast<uint8_t>(c * 8 + c / 4); }

}  // namespace

bool WriteLcdPng(const std::string& path, std::string& error) {
    const int width = 160 * Machine.LCDScaleFact;
    const int height = 144 * Machine.LCDScaleFact;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = HostRec.RowPointers[y];
        for (int x = 0; x < width; ++x) {
            const int pixel = row[x];
            *out++ = Expand5((pixel >> 10) & 31);
            *out++ = Expand5((pixel >> 5) & 31);
            *out++ = Expand5(pixel & 31);
        }
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Through a temporary file: libpng removes the file it was writing when it fails,
    // which must never be the user's.
    FileReplacement file(path);
    const bool written =
        file.Stream() && png_image_write_to_stdio(&image, file.Stream(), 0, rgb.data(), width * 3, nullptr);
    if (written && file.Commit()) return true;
    error = path + ": " + (file.Error().empty() ? image.message : file.Error());
    return false;
}

bool ReadPngRgb(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb,
                std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    // Zeroed, because an alpha channel is composed onto what the buffer holds.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    rgb = std::move(pixels);
    return true;
}

}  // namespace kstx
