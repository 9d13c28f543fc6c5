/*
 * Shows 16-bit pages from a mapped framebuffer and sets the display backlight by PWM duty.
 * lcd_init must run first: it finds the geometry, maps the memory and fills m_pBuffers. Then
 * lcd_buffer hands out the page at m_curBufferIndex, and lcd_swap pans to it and steps the index.
 * m_screenInfo is shared state: its yoffset selects the page that _lcd_pan shows. On a development
 * host the device may be a plain file, and then a text file takes the pans and a clock stands in
 * for the vertical sync.
 */
#include "Platforms/K10/lcd_drv.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platforms/K10/platform.h"
#include "Platforms/K10/pwm_drv.h"
#include "Platforms/K10/safe_file.h"
#include "Platforms/K10/touch_drv.h"
#include "Platforms/host/host.h"

#define LCD_DEVICE "/dev/fb0"
// Beside a framebuffer that is a plain file: the y offset of the shown page.
#define LCD_PAN_FILE "/dev/fb0.pan"
#define LCD_FRAME_NS 16666667LL  // 60 Hz

S32 gScreenWidth = 0;
S32 gScreenHeight = 0;

namespace {
int m_handleFB = -1;
struct fb_var_screeninfo m_screenInfo;
size_t m_mapSize = 0;
void* m_pMap = nullptr;
// Start of each page inside the mapping, null while closed. Entries share a page when the device
// holds fewer than three.
U16* m_pBuffers[LCD_NUM_PAGES] = {nullptr, nullptr, nullptr};
U32 m_curBufferIndex = 0;
U32 m_pageCount = LCD_NUM_PAGES;
U32 m_lcdBacklightLevel = 0;
U32 m_bootBacklightLevel = 0;
BOOL m_bootBacklightLevelRead = FALSE;
PLATFORMINFO_T m_platformInfo;
// Held by lcd_swap and lcd_deinit, so the mapping is not torn down in the middle of a flip. It is
// not recursive, so the helpers called under it must not take it.
pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;

// The framebuffer is a plain file (development machine): pans go to the pan
// file and the vertical sync is a 60 Hz clock.
bool m_isFileBacked = false;
// Where the pan file goes, resolved once when the file-backed display opens.
std::string m_panPath;
// The device has no vertical-sync wait: the same 60 Hz clock stands in.
bool m_isVsyncEmulated = false;

void _lcd_wait_frame_clock()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const S64 nowNs = static_cast<S64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    // Rounds up to the next multiple of the frame time, so frames keep a fixed grid however long
    // drawing took. At 20000000 ns the next tick is (1 + 1) * 16666667 = 33333334 ns.
    const S64 nextNs = (nowNs / LCD_FRAME_NS + 1) * LCD_FRAME_NS;
    struct timespec next;
    next.tv_sec = static_cast<time_t>(nextNs / 1000000000LL);
    next.tv_nsec = static_cast<long>(nextNs % 1000000000LL);
    // The wake-up time is absolute, so repeating the call after a signal does not lengthen the
    // wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
}

void _lcd_wait_vsync()
{
    if (m_isFileBacked || m_isVsyncEmulated) {
        _lcd_wait_frame_clock();
        return;
    }
    U32 arg = 0;
    if (ioctl(m_handleFB, FBIO_WAITFORVSYNC, &arg) != 0) {
        printf("FBIO_WAITFORVSYNC: failed!!\n");
        if (errno == ENOTTY || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // A virtual framebuffer without the wait: pace the frames here.
            m_isVsyncEmulated = true;
        }
        // Also paces this frame after a failed wait; otherwise the caller's loop would run without
        // any limit.
        _lcd_wait_frame_clock();
    }
}

bool _lcd_write_pan_file(U32 yoffset)
{
    char text[16];
    const int len = snprintf(text, sizeof(text), "%u\n", yoffset);
    // Mirrors the shown page for the viewer: replaced whole, not flushed.
    SAFE_FILE_OPTIONS_T options;
    options.sync = false;
    return safe_file_write(m_panPath.c_str(), text, static_cast<size_t>(len), options) == 0;
}

bool _lcd_pan()
{
    if (m_isFileBacked) return _lcd_write_pan_file(m_screenInfo.yoffset);
    return ioctl(m_handleFB, FBIOPAN_DISPLAY, &m_screenInfo) == 0;
}

void _lcd_fill(U16 rgb16Colour)
{
    if (m_handleFB < 0) return;
    // Shows page 0 before filling it, so that the colour ends up on the visible page.
    m_screenInfo.yoffset = 0;
    _lcd_pan();
    U16* pPixel = m_pBuffers[0];
    const size_t count = static_cast<size_t>(m_screenInfo.xres) * m_screenInfo.yres;
    for (size_t i = 0; i < count; i++) pPixel[i] = rgb16Colour;
}

// The geometry of a framebuffer that is a plain file: the product's screen,
// 16 bits per pixel, three pages one below the other.
void _lcd_file_geometry()
{
    memset(&m_screenInfo, 0, sizeof(m_screenInfo));
    const bool isTouch = m_platformInfo.has_touch != FALSE;
    m_screenInfo.xres = isTouch ? 800 : 320;
    m_screenInfo.yres = isTouch ? 480 : 240;
    m_screenInfo.xres_virtual = m_screenInfo.xres;
    // The virtual height covers all three pages, for instance 480 * 3 = 1440 rows, and lcd_init
    // derives the mapping size from it.
    m_screenInfo.yres_virtual = m_screenInfo.yres * LCD_NUM_PAGES;
    m_screenInfo.bits_per_pixel = 16;
}
}  // namespace

// Rounds up, so each level above 0 gives a duty above 0: 1 gives 40, 128 gives 5020 and 255 gives
// 10000.
U32 lcd_level_to_duty(U8 level) { return static_cast<U32>(ceilf(static_cast<float>(level) * 10000.0f / 255.0f)); }

U8 lcd_duty_to_level(U32 dutyCycle)
{
    // 39.215687 is 10000 / 255. This rounds up too, so a small nonzero duty never reads as level
    // 0.
    return static_cast<U8>(static_cast<U32>(ceilf(static_cast<float>(dutyCycle) / 39.215687f)));
}

void lcd_init(void)
{
    GetPlatformInfo(&m_platformInfo);
    const std::string device = host_path(LCD_DEVICE);
    // Only a development host may create the file; on the device a missing framebuffer has to fail
    // the open.
    const int flags = O_RDWR | O_CLOEXEC | (host_mode() ? O_CREAT : 0);
    const int fd = open(device.c_str(), flags, 0644);
    if (fd < 0) {
        printf("LCD: Failed to open framebuffer device /dev/fb0 (%s)\n", strerror(errno));
        fflush(stdout);
        exit(-1);
    }
    m_handleFB = fd;
    m_isFileBacked = false;
    m_isVsyncEmulated = false;
    if (ioctl(fd, FBIOGET_VSCREENINFO, &m_screenInfo) != 0) {
        // No screen information: unusable, unless the framebuffer is the
        // plain file of a development machine.
        memset(&m_screenInfo, 0, sizeof(m_screenInfo));
        struct stat st;
        if (host_mode() && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            _lcd_file_geometry();
            m_isFileBacked = true;
            m_panPath = host_path(LCD_PAN_FILE);
            // Two bytes per pixel and three pages: 800 x 480 needs 2304000 bytes and 320 x 240
            // needs 460800. The file must be that long before it is mapped, because touching a
            // mapping past the end of its file raises SIGBUS.
            const off_t size = static_cast<off_t>(m_screenInfo.xres) * m_screenInfo.yres * 2 * LCD_NUM_PAGES;
            // Zeroed geometry makes mapSize 0 below, so a failed resize ends in the same exit as a
            // failed mmap.
            if (ftruncate(fd, size) != 0) memset(&m_screenInfo, 0, sizeof(m_screenInfo));
        }
    }
    m_screenInfo.yoffset = 0;
    _lcd_pan();

    const U64 mapSize = static_cast<U64>(m_screenInfo.xres_virtual) * m_screenInfo.yres_virtual *
                        (m_screenInfo.bits_per_pixel / 8);
    const U64 pageBytes = static_cast<U64>(m_screenInfo.xres) * m_screenInfo.yres * 2;
    void* pMap = MAP_FAILED;
    // Gives the message below a meaningful error when the size check fails and mmap is never
    // called.
    errno = EINVAL;
    // At least one whole page must fit. This also keeps the division by pageBytes from dividing by
    // zero and m_pageCount from becoming 0.
    if (mapSize > 0 && pageBytes > 0 && mapSize >= pageBytes && mapSize <= SIZE_MAX) {
        pMap = mmap(nullptr, static_cast<size_t>(mapSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (pMap == MAP_FAILED) {
        printf("LCD: Could not mmap() framebuffer /dev/fb0 (%s)\n", strerror(errno));
        fflush(stdout);
        close(fd);
        m_handleFB = -1;
        exit(-1);
    }
    m_pMap = pMap;
    m_mapSize = static_cast<size_t>(mapSize);
    // The device should hold three pages; with fewer, the pages it holds
    // take turns, so that nothing is drawn beyond the mapping.
    m_pageCount = static_cast<U32>(mapSize / pageBytes < LCD_NUM_PAGES ? mapSize / pageBytes : LCD_NUM_PAGES);
    if (m_pageCount < LCD_NUM_PAGES) {
        printf("LCD: framebuffer holds %u of %u pages\n", m_pageCount, LCD_NUM_PAGES);
    }
    const size_t pagePixels = static_cast<size_t>(m_screenInfo.xres) * m_screenInfo.yres;
    for (U32 i = 0; i < LCD_NUM_PAGES; i++) {
        // With two pages held, the three entries point to pages 0, 1 and 0. lcd_swap applies the
        // same modulo to yoffset, so the page drawn is the page shown.
        m_pBuffers[i] = static_cast<U16*>(m_pMap) + pagePixels * (i % m_pageCount);
    }
    m_curBufferIndex = 0;

    gScreenWidth = static_cast<S32>(m_platformInfo.screen_width);
    gScreenHeight = static_cast<S32>(m_platformInfo.screen_height);

    m_lcdBacklightLevel = lcd_get_boot_backlight_level_ex();
    // Sent directly rather than through lcd_set_backlight_level_ex, which would return early
    // because the stored level already equals the new one.
    pwm_set_dutycycle(PWM_LCD_BACKLIGHT, m_lcdBacklightLevel);

    if (m_platformInfo.has_touch) touch_init();
}

void lcd_deinit(void)
{
    if (m_handleFB < 0) return;
    pthread_mutex_lock(&m_mutex);
    // Must come before munmap, since it writes through the mapping.
    _lcd_fill(0);
    munmap(m_pMap, m_mapSize);
    m_pMap = nullptr;
    m_mapSize = 0;
    for (U16*& pBuffer : m_pBuffers) pBuffer = nullptr;
    close(m_handleFB);
    m_handleFB = -1;
    pthread_mutex_unlock(&m_mutex);
}

// Fetch the pointer again after each lcd_swap, which moves the index, and do not keep it past
// lcd_deinit, which unmaps the memory.
U16* lcd_buffer(void) { return m_pBuffers[m_curBufferIndex]; }

void lcd_swap(void)
{
    if (m_handleFB < 0) return;
    pthread_mutex_lock(&m_mutex);
    // The pan follows the wait, so the page changes at the frame boundary and not halfway down the
    // screen.
    _lcd_wait_vsync();
    // The index still names the page just drawn; it steps on only afterwards. On 480 rows, index 2
    // of three pages gives yoffset 960.
    m_screenInfo.yoffset = m_screenInfo.yres * (m_curBufferIndex % m_pageCount);
    m_curBufferIndex = (m_curBufferIndex + 1) % LCD_NUM_PAGES;
    if (!_lcd_pan()) printf("FBIOPAN_DISPLAY: failed!!\n");
    pthread_mutex_unlock(&m_mutex);
}

U8 lcd_get_backlight_level(void) { return lcd_duty_to_level(m_lcdBacklightLevel); }

U32 lcd_get_backlight_level_ex(void) { return m_lcdBacklightLevel; }

void lcd_set_backlight_level(U8 level) { lcd_set_backlight_level_ex(lcd_level_to_duty(level)); }

void lcd_set_backlight_level_ex(U32 dutyCycle)
{
    // Past this check, a stored level of 0 means that the backlight is being switched on from
    // dark.
    if (dutyCycle == m_lcdBacklightLevel) return;
    if (m_lcdBacklightLevel == 0) {
        // The backlight starts reliably only from full duty.
        pwm_set_dutycycle(PWM_LCD_BACKLIGHT, PWM_DUTY_MAX);
        // Holds full duty for one millisecond before the requested duty replaces it.
        usleep(1000);
    }
    pwm_set_dutycycle(PWM_LCD_BACKLIGHT, dutyCycle);
    m_lcdBacklightLevel = dutyCycle;
}

U32 lcd_get_boot_backlight_level_ex(void)
{
    // The environment tool is run until one run has been read; later calls use the cached value.
    // If the pipe cannot be opened, the call returns the stored level and the next call tries
    // again.
    if (!m_bootBacklightLevelRead) {
        FILE* pPipe = host_popen("fw_printenv -n lcd_backlight_level");
        if (pPipe != nullptr) {
            char line[128];
            bool anyLine = false;
            // Reads to the end of the output; if there are several lines, the last one counts.
            while (fgets(line, sizeof(line), pPipe) != nullptr) {
                m_bootBacklightLevel = static_cast<U32>(atoi(line));
                m_bootBacklightLevelRead = TRUE;
                anyLine = true;
            }
            if (!anyLine) {
                // No output, as when the variable is not set, means full brightness.
                m_bootBacklightLevel = PWM_DUTY_MAX;
                m_bootBacklightLevelRead = TRUE;
            }
            host_pclose(pPipe);
        }
    }
    return m_bootBacklightLevel;
}

U8 lcd_get_boot_backlight_level(void) { return lcd_duty_to_level(lcd_get_boot_backlight_level_ex()); }

void lcd_set_boot_backlight_level_ex(U32 dutyCycle)
{
    // An unchanged level starts no process and does not rewrite the environment.
    if (dutyCycle == m_bootBacklightLevel) return;
    char command[64];
    snprintf(command, sizeof(command), "fw_setenv lcd_backlight_level %u", dutyCycle);
    FILE* pPipe = host_popen(command);
    if (pPipe != nullptr) host_pclose(pPipe);
    m_bootBacklightLevel = dutyCycle;
}

void lcd_set_boot_backlight_level(U8 level) { lcd_set_boot_backlight_level_ex(lcd_level_to_duty(level)); }
