/*
 * Encodes an image as PNG into a temporary file, forces it to disk and then renames it over the
 * target. write_png owns the file, the row pointers and the clean-up, while encode only drives
 * libpng and reports success or failure. Each failure after the temporary file exists removes it
 * and returns an error text.
 */
#include "platform/hoops/picture_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hoops {
namespace {

// libpng reports failures by longjmp; nothing with a destructor lives in
// this function, and the row pointers are owned by the caller.
bool encode(std::FILE* file, const Image& image, png_bytep* rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Must precede the calls below: a libpng error in any of them jumps back here, and both
    // structs are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string write_png(const std::string& path, const Image& image)
{
    // The row pointers below rely on this size: a 2 by 3 picture needs 18 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != std::size_t(image.width) * image.height * 3)
        return "empty picture";

    // mkstemp replaces the six X's in place; staying in the target's directory lets rename work
    // within one file system.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return "cannot create " + temp + ": " + std::strerror(errno);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        // Saved first, since close and unlink may change errno.
        int err = errno;
        close(fd);
        unlink(temp.c_str());
        return "cannot write " + temp + ": " + std::strerror(err);
    }
    // mkstemp creates the file for the owner only; a picture is for all.
    mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is restored at once; 022 gives mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    std::vector<png_bytep> rows(std::size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(&image.rgb[std::size_t(y) * image.width * 3]);
    bool encoded = encode(file, image, rows.data());
    // fflush must come first, as fsync only reaches data already handed to the kernel.
    bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    bool closed = std::fclose(file) == 0;
    if (!encoded || !flushed || !closed) {
        unlink(temp.c_str());
        return "cannot write " + path;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(temp.c_str());
        return "cannot write " + path + ": " + std::strerror(err);
    }
    return {};
}

}  // namespace hoops
