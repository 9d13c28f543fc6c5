// The process entry of the display application: signals and the signal
// thread, the version gate, the start-up order, the main loop and the
// platform's shut-down.
#include "Platforms/K10/startup.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Platforms/K10/buzzer_drv.h"
#include "Platforms/K10/can_drv.h"
#include "Platforms/K10/eeprom_drv.h"
#include "Platforms/K10/event_drv.h"
#include "Platforms/K10/lcd_drv.h"
#include "Platforms/K10/multithread.h"
#include "Platforms/K10/platform.h"
#include "Platforms/K10/timer_drv.h"
#include "Platforms/host/host.h"
#include "Platforms/host/rt_priority.h"
#include "app/panelix_main.h"

std::atomic<BOOL> m_isPanelixInitialised{FALSE};

namespace {

pthread_t m_threadHandle;
// timer_drv.cpp counts in ticks of the same 10 ms through its own kTickMs, so the two values must
// change together.
constexpr long kTickMicroseconds = 10000;

// One list serves both the blocking and the sigwait. A signal that is waited for but not blocked
// would take its default action, which for these four ends the process.
void _signalSet(sigset_t* pSet)
{
    sigemptyset(pSet);
    sigaddset(pSet, SIGALRM);
    sigaddset(pSet, SIGTERM);
    sigaddset(pSet, SIGUSR1);
    sigaddset(pSet, SIGUSR2);
}

// Sets the first expiry and the reload alike; 0 disarms the timer. usec must stay below 1000000,
// the limit of the tv_usec field.
void _setIntervalTimer(long usec)
{
    struct itimerval it{};
    it.it_value.tv_usec = usec;
    it.it_interval.tv_usec = usec;
    setitimer(ITIMER_REAL, &it, nullptr);
}

// Takes the signals with sigwait instead of a handler, so timer callbacks and event triggers run
// as ordinary thread code and are not limited to async-signal-safe functions.
void* _signalHandlerThread(void* pArg)
{
    (void)pArg;
    host_set_thread_realtime(pthread_self(), SCHED_RR, 99);
    _setIntervalTimer(kTickMicroseconds);

    sigset_t set;
    _signalSet(&set);
    // The exit request is tested only between signals. The 10 ms SIGALRM keeps waking sigwait, so
    // a request made by another thread is noticed at about the next tick.
    while (!IsPlatformExitSignaled()) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        switch (sig) {
            case SIGALRM:
                // SIGALRM does not queue: if the callbacks take 35 ms, the ticks due meanwhile
                // merge into one pending signal and the timers fall behind.
                if (m_isPanelixInitialised) timer_process();
                break;
            case SIGUSR1:
                if (m_isPanelixInitialised) event_trigger(EVENTID_EVENT1);
                break;
            case SIGUSR2:
                if (m_isPanelixInitialised) event_trigger(EVENTID_EVENT2);
                break;
            case SIGTERM:
                // Only requests the exit; platform_main then leaves its loop and still goes
                // through _platformDeInit.
                SetPlatformExitCode(0);
                break;
            default:
                break;
        }
    }
    // No timer tick runs during the shut-down.
    _setIntervalTimer(0);
    return nullptr;
}

// Sleeps up to ms, returning early once termination is requested.
void _sleepUnlessExit(U32 ms)
{
    // The steady clock keeps the wait correct when the system time is changed, and the 5 ms slices
    // bound the delay after an exit request.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!IsPlatformExitSignaled() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

void _signalsBlock(void)
{
    sigset_t set;
    _signalSet(&set);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

BOOL _signalHandlerStart(void)
{
    if (host_thread_create_realtime(&m_threadHandle, SCHED_RR, 99, _signalHandlerThread, nullptr) != 0) return FALSE;
    // Nothing waits for it: it ends by itself after SIGTERM.
    pthread_detach(m_threadHandle);
    return TRUE;
}

// Both versions must reach their minimum: kernel 101 with root file system 100 passes, kernel 100
// fails whatever the other is.
BOOL _bVersionsAccepted(U32 u32KernelVersion, U32 u32RootFSVersion)
{
    return (u32KernelVersion >= STARTUP_MIN_KERNEL_VERSION && u32RootFSVersion >= STARTUP_MIN_ROOTFS_VERSION) ? TRUE
                                                                                                            : FALSE;
}

U32 _u32ReadSlowMs(void)
{
    const char* pc = std::getenv("SLOWMS");
    if (pc == nullptr || *pc == '\0') return 0;
    char* end = nullptr;
    // strtoul reports overflow through errno without clearing it on success, so an old value must
    // be removed first.
    errno = 0;
    const unsigned long v = std::strtoul(pc, &end, 10);
    // "250" gives 250. "-5" needs the search for a minus sign, because strtoul accepts it and
    // returns a wrapped positive value. Values above 32 bits give 0.
    if (errno != 0 || end == pc || std::strchr(pc, '-') != nullptr || v > 0xFFFFFFFFul) return 0;
    return (U32)v;
}

// Opens and maps the framebuffer by itself, because the version gate uses it without _platformInit
// or PanelixMainInit having run.
void _lcdFill(U16 colour)
{
    const std::string device = host_path("/dev/fb0");
    int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;

    size_t pageBytes = 0;
    struct fb_var_screeninfo vinfo{};
    if (ioctl(fd, FBIOGET_VSCREENINFO, &vinfo) == 0) {
        pageBytes = (size_t)vinfo.xres * vinfo.yres * (vinfo.bits_per_pixel / 8);
        // Only the first page is filled, so the display is moved back to it; otherwise the colour
        // could land on a page that is not shown.
        if (vinfo.yoffset != 0) {
            vinfo.yoffset = 0;
            ioctl(fd, FBIOPAN_DISPLAY, &vinfo);
        }
    } else {
        // A framebuffer that is a plain file: the product's geometry, 16 bits
        // per pixel, three pages; the shown page's offset is kept beside it.
        struct stat st{};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return;
        }
        PLATFORMINFO_T info{};
        GetPlatformInfo(&info);
        // With the fallback size a page is 320 * 240 * 2 = 153600 bytes.
        const size_t w = info.screen_width != 0 ? info.screen_width : 320;
        const size_t h = info.screen_height != 0 ? info.screen_height : 240;
        pageBytes = w * h * 2;
        const off_t fileBytes = (off_t)(pageBytes * LCD_NUM_PAGES);
        // The file must cover the mapping: touching mapped pages past its end would raise SIGBUS.
        if (st.st_size < fileBytes && ftruncate(fd, fileBytes) != 0) {
            close(fd);
            return;
        }
        const std::string panFile = host_path("/dev/fb0.pan");
        FILE* pan = std::fopen(panFile.c_str(), "r");
        long offset = 0;
        if (pan != nullptr) {
            if (std::fscanf(pan, "%ld", &offset) != 1) offset = 0;
            std::fclose(pan);
        }
        if (offset != 0 && (pan = std::fopen(panFile.c_str(), "w")) != nullptr) {
            std::fputs("0\n", pan);
            std::fclose(pan);
        }
    }
    if (pageBytes == 0) {
        close(fd);
        return;
    }
    void* map = mmap(nullptr, pageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
        U16* pixels = static_cast<U16*>(map);
        for (size_t i = 0; i < pageBytes / 2; ++i) pixels[i] = colour;
        munmap(map, pageBytes);
    }
    close(fd);
}

void _platformInit(void) { i2c_eeprom_init(); }

// Shut-down callbacks run first, ahead of the driver shut-down below. This also runs after the
// version gate, where _platformInit was skipped, so a call added here must cope with a driver that
// was not started.
void _platformDeInit(void)
{
    std::printf("Shutdown...\n");
    std::fflush(stdout);
    DoPlatformShutdownCallbacks();
    lcd_deinit();
    eeprom_deinit();
    buzzer_out(FALSE);
    can_close(CAN_PORT1);
    can_close(CAN_PORT2);
    watchdog_deinit();
    // Comes last, so the devices have been released before the reboot begins.
    if (IsPlatformRebootRequired()) host_run("reboot");
}

int platform_main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    // The console is read line by line (also when it is a pipe).
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    errno = 0;
    // A negative nice value raises the priority and normally needs privileges; a refusal is
    // reported and the start continues.
    if (setpriority(PRIO_PROCESS, 0, -1) != 0) std::printf("ERROR: Failed to set process priority!\n");
    StackTraceInstall();
    // Must precede the creation of further threads, which inherit this mask; a thread with SIGTERM
    // unblocked could receive it and end the process without the shut-down.
    _signalsBlock();
    _signalHandlerStart();

    GetPlatformInfo(nullptr);
    const U32 productId = GetPlatformProductId();
    const U32 kernelVersion = GetPlatformOSVersion();
    const U32 rootfsVersion = GetPlatformRootFSVersion();
    std::printf("Hardware: %s\nBootloader Version: %u\nKernel Version: %u\nRootFS Version: %u\n",
                GetPlatformHardwareName(productId), GetPlatformBootloaderVersion(), kernelVersion, rootfsVersion);
    U64 totalMem = 0;
    U64 freeMem = 0;
    if (GetPlatformMemoryUsage(&totalMem, &freeMem)) {
        std::printf("OS Memory: Total %u KB, Free %u KB\n", (U32)(totalMem / 1024), (U32)(freeMem / 1024));
    }
    ThreadInit();
    const U32 slowMs = _u32ReadSlowMs();

    if (!_bVersionsAccepted(kernelVersion, rootfsVersion)) {
        // The application is not started here. The two colours alternate in a cycle of about one
        // second until an exit is requested.
        while (!IsPlatformExitSignaled()) {
            _lcdFill(STARTUP_VERSION_COLOUR_1);
            _sleepUnlessExit(STARTUP_VERSION_HALF_PERIOD_MS);
            if (IsPlatformExitSignaled()) break;
            _lcdFill(STARTUP_VERSION_COLOUR_2);
            _sleepUnlessExit(STARTUP_VERSION_HALF_PERIOD_MS);
        }
    } else {
        _platformInit();
        PanelixMainInit();
        // Set only after the initialisation has returned, so no tick or event reaches half-built
        // state, and before PanelixMain, so timers already run during it.
        m_isPanelixInitialised = TRUE;
        PanelixMain();
        while (!IsPlatformExitSignaled()) {
            PanelixMainLoop();
            if (slowMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
        }
    }
    _platformDeInit();
    return (int)GetPlatformExitCode();
}
