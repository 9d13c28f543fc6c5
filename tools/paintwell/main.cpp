// paintwell RGB_16_HEX: fills the first page of the framebuffer with one
// RGB565 colour.
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platforms/K10/platform.h"
#include "Platforms/K10/platform_types.h"
#include "Platforms/host/host.h"

namespace {

// Base 16, an optional "0x", up to the first non-digit; no digits give 0.
U16 ParseColour(const char* text) { return static_cast<U16>(strtoull(text, nullptr, 16) & 0xFFFFu); }

// The format needs exactly one %s, filled from errno, so call this before close() or anything else
// that may overwrite errno. The -1 becomes main's exit status, seen by a shell as 255.
int Fail(const char* format)
{
    printf(format, strerror(errno));
    fflush(stdout);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printf("Usage: paintwell RGB_16_HEX\n");
        return 0;
    }
    // Only the low 16 bits survive: "1F800" paints F800.
    const U16 colour = ParseColour(argv[1]);

    const std::string device = host_path("/dev/fb0");
    // Only host mode may create the file; the 0644 permissions matter just then.
    const int fd = open(device.c_str(), O_RDWR | O_CLOEXEC | (host_mode() ? O_CREAT : 0), 0644);
    if (fd < 0) return Fail("LCD: Failed to open framebuffer device /dev/fb0 (%s)\n");

    struct fb_var_screeninfo info;
    memset(&info, 0, sizeof(info));
    if (ioctl(fd, FBIOGET_VSCREENINFO, &info) != 0) {
        struct stat st;
        if (!(host_mode() && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))) {
            const int result = Fail("LCD: Could not read the screen information of /dev/fb0 (%s)\n");
            close(fd);
            return result;
        }
        // The framebuffer file of a development machine: the product's
        // screen in three pages of 16-bit pixels.
        const bool isTouch = PlatformHasTouch() != FALSE;
        info.xres = isTouch ? 800 : 320;
        info.yres = isTouch ? 480 : 240;
        // Three pages take 800 * 480 * 2 * 3 = 2304000 bytes with touch, 460800 without.
        const off_t size = static_cast<off_t>(info.xres) * info.yres * 2 * 3;
        // Grows a short or new file and never shrinks one; touching mapped pages past the end of
        // the file would raise SIGBUS.
        if (st.st_size < size && ftruncate(fd, size) != 0) {
            const int result = Fail("LCD: Could not mmap() framebuffer /dev/fb0 (%s)\n");
            close(fd);
            return result;
        }
    }

    // One page only, 768000 bytes at 800x480. The cast comes first so the product is computed in
    // size_t.
    const size_t length = static_cast<size_t>(info.xres) * info.yres * 2;
    void* pMap = MAP_FAILED;
    // Gives Fail a reason when a zero resolution skips mmap(); a failing mmap() sets its own.
    errno = EINVAL;
    if (length > 0) pMap = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pMap == MAP_FAILED) {
        const int result = Fail("LCD: Could not mmap() framebuffer /dev/fb0 (%s)\n");
        close(fd);
        return result;
    }
    U16* pPixel = static_cast<U16*>(pMap);
    for (size_t i = 0; i < length / 2; i++) pPixel[i] = colour;
    // MAP_SHARED carried the pixels to the device or file, so they outlast the mapping.
    munmap(pMap, length);
    close(fd);
    return 0;
}
