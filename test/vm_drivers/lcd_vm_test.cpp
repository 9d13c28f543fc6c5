// The display driver on the kernel's framebuffer (vfb in the amd64 guest).
// The test first gives /dev/fb0 the keyed panel's mode, as the panel's
// boot does: 320 x 240 at 16 bits per pixel with three pages one below the
// other; then the driver maps it, draws into the pages and pans them in.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "Platforms/K10/lcd_drv.h"
#include "Platforms/K10/platform.h"
#include "test/vm_drivers/vm_support.h"

namespace {

constexpr U32 kWidth = 320;
constexpr U32 kHeight = 240;

struct Fb {
    int fd = -1;
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    ~Fb()
    {
        if (fd >= 0) close(fd);
    }
    bool open_()
    {
        fd = open("/dev/fb0", O_RDWR | O_CLOEXEC);
        return fd >= 0 && read();
    }
    bool read() { return ioctl(fd, FBIOGET_VSCREENINFO, &var) == 0 && ioctl(fd, FBIOGET_FSCREENINFO, &fix) == 0; }
    // The pixels of the shown page, read through the device (not the map).
    std::vector<U16> shownPage()
    {
        std::vector<U16> px(static_cast<size_t>(var.xres) * var.yres);
        const off_t at = static_cast<off_t>(var.yoffset) * fix.line_length;
        const ssize_t want = static_cast<ssize_t>(px.size() * 2);
        if (pread(fd, px.data(), static_cast<size_t>(want), at) != want) px.clear();
        return px;
    }
};

// A pattern that differs in every page and every pixel.
U16 Pixel(U32 page, U32 i) { return static_cast<U16>((i * 31u + page * 0x1234u + 7u) & 0xFFFFu); }

class VmLcd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VM_ONLY();
        if (access("/dev/fb0", F_OK) != 0) GTEST_SKIP() << "no framebuffer in this guest";
        ASSERT_TRUE(m_fb.open_());
        fb_var_screeninfo mode = m_fb.var;
        mode.xres = mode.xres_virtual = kWidth;
        mode.yres = kHeight;
        mode.yres_virtual = kHeight * LCD_NUM_PAGES;
        mode.xoffset = mode.yoffset = 0;
        mode.bits_per_pixel = 16;
        mode.activate = FB_ACTIVATE_NOW;
        ASSERT_EQ(ioctl(m_fb.fd, FBIOPUT_VSCREENINFO, &mode), 0) << "the panel's mode on /dev/fb0";
        ASSERT_TRUE(m_fb.read());
    }
    Fb m_fb;
};

TEST_F(VmLcd, ThreePagesDrawnAndPannedInTurn)
{
    ASSERT_EQ(GetPlatformProductId(), 0u) << "the keyed panel";
    // The layout the driver relies on: rows without padding, 16 bits.
    ASSERT_EQ(m_fb.var.bits_per_pixel, 16u);
    ASSERT_EQ(m_fb.fix.line_length, kWidth * 2);
    ASSERT_GE(m_fb.fix.smem_len, kWidth * kHeight * 2 * LCD_NUM_PAGES);

    lcd_init();
    EXPECT_EQ(gScreenWidth, static_cast<S32>(kWidth));
    EXPECT_EQ(gScreenHeight, static_cast<S32>(kHeight));
    ASSERT_TRUE(m_fb.read());
    EXPECT_EQ(m_fb.var.yoffset, 0u) << "page 0 shown after start";

    U16* pages[LCD_NUM_PAGES];
    for (U32 round = 0; round < 2; round++) {
        for (U32 page = 0; page < LCD_NUM_PAGES; page++) {
            SCOPED_TRACE(testing::Message() << "round " << round << " page " << page);
            U16* p = lcd_buffer();
            ASSERT_NE(p, nullptr);
            if (round == 0) {
                pages[page] = p;
                for (U32 i = 0; i < page; i++) EXPECT_NE(p, pages[i]) << "pages are distinct";
            } else {
                EXPECT_EQ(p, pages[page]) << "drawing goes round the three pages";
            }
            for (U32 i = 0; i < kWidth * kHeight; i++) p[i] = Pixel(page + round * 3, i);
            lcd_swap();
            ASSERT_TRUE(m_fb.read());
            EXPECT_EQ(m_fb.var.yoffset, page * kHeight) << "the page just drawn is shown";
            const std::vector<U16> shown = m_fb.shownPage();
            ASSERT_EQ(shown.size(), static_cast<size_t>(kWidth) * kHeight);
            U32 wrong = 0;
            for (U32 i = 0; i < kWidth * kHeight; i++) wrong += shown[i] != Pixel(page + round * 3, i);
            EXPECT_EQ(wrong, 0u) << "pixels of the shown page that differ from the drawing";
        }
    }
    EXPECT_EQ(lcd_buffer(), pages[0]);

    // Closing fills page 0 black and shows it.
    lcd_deinit();
    EXPECT_EQ(lcd_buffer(), nullptr);
    lcd_swap();  // closed: nothing happens
    ASSERT_TRUE(m_fb.read());
    EXPECT_EQ(m_fb.var.yoffset, 0u);
    const std::vector<U16> shown = m_fb.shownPage();
    ASSERT_FALSE(shown.empty());
    U32 lit = 0;
    for (U16 px : shown) lit += px != 0;
    EXPECT_EQ(lit, 0u);
}

TEST_F(VmLcd, ColourLayoutOfTheDevice)
{
    // The driver writes RGB565 (red in the high five bits) without asking the
    // device. vfb lays its 16-bit pixels out with red in the LOW five bits, so
    // its colours are swapped red for blue; the panel's controller is RGB565.
    // Recorded here so that a device of a third layout is noticed.
    const bool rgb565 = m_fb.var.red.offset == 11 && m_fb.var.green.offset == 5 && m_fb.var.blue.offset == 0;
    const bool bgr565 = m_fb.var.red.offset == 0 && m_fb.var.green.offset == 5 && m_fb.var.blue.offset == 11;
    EXPECT_TRUE(rgb565 || bgr565) << "red at " << m_fb.var.red.offset << ", green at " << m_fb.var.green.offset
                                  << ", blue at " << m_fb.var.blue.offset;
    EXPECT_EQ(m_fb.var.red.length, 5u);
    EXPECT_EQ(m_fb.var.green.length, 6u);
    EXPECT_EQ(m_fb.var.blue.length, 5u);
    std::printf("framebuffer %s: %ux%u, %u pages, %s\n", m_fb.fix.id, m_fb.var.xres, m_fb.var.yres,
                m_fb.var.yres_virtual / m_fb.var.yres, rgb565 ? "RGB565" : "BGR565");
}

}  // namespace
