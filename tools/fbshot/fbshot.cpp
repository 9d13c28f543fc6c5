// fbshot <fb-file> <out.png> [--page N] [--width W --height H | --product ID]
//
// A development tool: writes one page of a framebuffer file (three pages of
// RGB565 little-endian pixels, one below the other) as a PNG picture. The
// page is the one shown, read from the y offset in "<fb-file>.pan", unless
// --page names it. The geometry is the product's screen (320 x 240 keyed,
// 800 x 480 touch, told apart by the file's size) unless given.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The page count bounds --page and the pan offset, and enters the file size that marks the touch
// screen.
constexpr int kPages = 3;

// Gives 2 for a wrong command line, so main can return it directly; failures on files give 1.
int Usage()
{
    fprintf(stderr, "Usage: fbshot <fb-file> <out.png> [--page N] [--width W --height H | --product ID]\n");
    return 2;
}

// Accepts decimal text only if all of it is a number within the limits: "12x" and "" fail. *pValue
// is written on success alone, so the caller's default survives a failure.
bool ParseNumber(const char* text, long minimum, long maximum, long* pValue)
{
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    // strtol reports overflow through errno alone, which is why errno is zeroed before the call.
    if (errno != 0 || end == text || *end != '\0' || value < minimum || value > maximum) return false;
    *pValue = value;
    return true;
}

// A missing file gives false, but an empty one gives true with no data, so callers test for
// emptiness themselves.
bool ReadAll(const std::string& path, std::string* pData)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    pData->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WritePng(const char* path, const std::vector<png_byte>& rgb, unsigned width, unsigned height)
{
    FILE* pFile = fopen(path, "wb");
    if (pFile == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        fclose(pFile);
        return false;
    }
    // Declared before setjmp, so a jump back from libpng does not skip the construction or
    // destruction of this vector.
    std::vector<png_bytep> rows(height);
    for (unsigned y = 0; y < height; y++) rows[y] = const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * width * 3]);
    // libpng reports an error in any of the calls below by jumping back here, where the structures
    // and the file are released once.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(pFile);
        return false;
    }
    png_init_io(png, pFile);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so its result decides success.
    return fclose(pFile) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const char* fbPath = argv[1];
    const char* outPath = argv[2];
    long page = -1, width = 0, height = 0, product = -1;
    for (int i = 3; i < argc; i++) {
        const std::string option = argv[i];
        // Every option takes a value, so a last argument standing alone is an error.
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        bool ok = false;
        if (option == "--page") ok = ParseNumber(value, 0, kPages - 1, &page);
        else if (option == "--width") ok = ParseNumber(value, 1, 8192, &width);
        else if (option == "--height") ok = ParseNumber(value, 1, 8192, &height);
        else if (option == "--product") ok = ParseNumber(value, 0, 0x7FFFFFFFL, &product);
        if (!ok) return Usage();
    }
    if ((width == 0) != (height == 0)) return Usage();

    std::string fb;
    if (!ReadAll(fbPath, &fb)) {
        fprintf(stderr, "fbshot: cannot read %s (%s)\n", fbPath, strerror(errno));
        return 1;
    }
    if (width == 0) {
        // A given product decides alone; otherwise a file of exactly 800 * 480 * 2 * 3 = 2304000
        // bytes means the touch screen, and any other size the keyed one.
        const bool isTouch = product >= 0 ? product == 256 : fb.size() == 800u * 480u * 2u * kPages;
        width = isTouch ? 800 : 320;
        height = isTouch ? 480 : 240;
    }
    if (page < 0) {
        // Page 0 stands when the pan file is missing or empty.
        page = 0;
        std::string pan;
        if (ReadAll(std::string(fbPath) + ".pan", &pan) && !pan.empty()) {
            long yoffset = 0;
            while (!pan.empty() && (pan.back() == '\n' || pan.back() == '\r' || pan.back() == ' ')) pan.pop_back();
            // The offset counts rows and must fall on a page start. With height 240, "480" gives
            // page 2, while "100" is refused.
            if (!ParseNumber(pan.c_str(), 0, height * (kPages - 1), &yoffset) || yoffset % height != 0) {
                fprintf(stderr, "fbshot: %s.pan holds no page offset\n", fbPath);
                return 1;
            }
            page = yoffset / height;
        }
    }

    const size_t pagePixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t start = static_cast<size_t>(page) * pagePixels * 2;
    // Only the chosen page has to be present, so a shorter file still serves for its first pages.
    if (fb.size() < start + pagePixels * 2) {
        fprintf(stderr, "fbshot: %s holds no page %ld of %ld x %ld pixels\n", fbPath, page, width, height);
        return 1;
    }
    std::vector<png_byte> rgb(pagePixels * 3);
    for (size_t i = 0; i < pagePixels; i++) {
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the
        // other bits.
        const unsigned v = static_cast<unsigned char>(fb[start + 2 * i]) |
                           (static_cast<unsigned>(static_cast<unsigned char>(fb[start + 2 * i + 1])) << 8);
        const unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // Repeating the high bits in the low ones stretches the range fully: red 31 becomes 248 |
        // 7 = 255, and 0 stays 0. A plain shift would stop at 248.
        rgb[3 * i] = static_cast<png_byte>((r << 3) | (r >> 2));
        rgb[3 * i + 1] = static_cast<png_byte>((g << 2) | (g >> 4));
        rgb[3 * i + 2] = static_cast<png_byte>((b << 3) | (b >> 2));
    }
    if (!WritePng(outPath, rgb, static_cast<unsigned>(width), static_cast<unsigned>(height))) {
        fprintf(stderr, "fbshot: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
