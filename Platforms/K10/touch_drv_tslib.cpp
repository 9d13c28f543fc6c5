/*
 * Reads the touch device through tslib and computes and stores its calibration. In normal running
 * the device is open non-blocking and each state query takes at most one filtered sample.
 * Calibration reopens it blocking, collects one raw median per target point, fits the coefficients
 * and writes them to the file named by TSLIB_CALIBFILE. Ending calibration closes and reopens the
 * device, so tslib is configured afresh. The order is start, five samples, calibrate, end; all
 * steps share one device handle and one in-process flag.
 */
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tslib.h>

#include "Platforms/K10/lcd_drv.h"
#include "Platforms/K10/platform.h"
#include "Platforms/K10/safe_file.h"
#include "Platforms/K10/touch_drv.h"
#include "Platforms/host/host.h"

#define TOUCH_DEFAULT_DEVICE "/dev/input/event0"
#define TOUCH_MAX_SAMPLES 128

namespace {
const TOUCH_TSLIB_CALLS_T m_tslibCalls = {ts_open, ts_config, ts_read, ts_read_raw, ts_fd, ts_close};
// Holds the caller's pointer, not a copy, so a replacement table must outlive its use. Replace it
// only while no device is open, because closing goes through whichever table is current.
const TOUCH_TSLIB_CALLS_T* m_pCalls = &m_tslibCalls;

struct tsdev* m_pTouchDevice = nullptr;
TOUCHSTATE_T m_touchState = {0, 0, TOUCH_NONE};
BOOL m_isCalibrationInProcess = FALSE;
BOOL m_isCalibrated = FALSE;
U32 m_calibrationIndex = 0;

std::string _touch_device_name()
{
    // A name from the environment is used exactly as given; only the default goes through
    // host_path().
    const char* pName = getenv("TSLIB_TSDEVICE");
    return pName != nullptr ? std::string(pName) : host_path(TOUCH_DEFAULT_DEVICE);
}

// Opens and configures the device; null when either fails.
struct tsdev* _touch_open(int nonblock)
{
    struct tsdev* pDevice = m_pCalls->open(_touch_device_name().c_str(), nonblock);
    if (pDevice == nullptr) {
        perror("ts_open");
        return nullptr;
    }
    if (m_pCalls->config(pDevice) != 0) {
        perror("ts_config");
        m_pCalls->close(pDevice);
        return nullptr;
    }
    return pDevice;
}

void _touch_close()
{
    if (m_pTouchDevice != nullptr) m_pCalls->close(m_pTouchDevice);
    // Clearing the handle makes a second close a no-op and lets the state query see that there is
    // no device.
    m_pTouchDevice = nullptr;
}

void _touch_clearbuf()
{
    const int fd = m_pCalls->fd(m_pTouchDevice);
    // FD_SET on a descriptor outside 0..FD_SETSIZE-1 would write beyond the set.
    if (fd < 0 || fd >= FD_SETSIZE) return;
    for (;;) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        // The zero timeout turns select into a poll. The device is open blocking here, so reading
        // without this check would wait for a new touch.
        struct timeval tv = {0, 0};
        if (select(fd + 1, &fds, nullptr, nullptr, &tv) <= 0) break;
        struct ts_sample sample;
        if (m_pCalls->read_raw(m_pTouchDevice, &sample, 1) < 0) {
            perror("ts_read");
            break;
        }
    }
}

// The medians of x and y over the samples of one touch (up to its release).
BOOL _touch_get_xy(S32* pX, S32* pY)
{
    static struct ts_sample samples[TOUCH_MAX_SAMPLES];
    if (m_pCalls->read_raw(m_pTouchDevice, &samples[0], 1) < 1 || samples[0].pressure == 0) return FALSE;
    int index = 0;
    do {
        // Index ends as the number of pressed samples: after three of them the release lands in
        // slot 3 and stays out of the median. In a long touch the last slot is overwritten again
        // and again, so at most the first 127 samples count.
        if (index < TOUCH_MAX_SAMPLES - 1) index++;
        if (m_pCalls->read_raw(m_pTouchDevice, &samples[index], 1) < 1) return FALSE;
    } while (samples[index].pressure > 0);
    printf("Took %d samples...\n", index);

    // With 5 samples the median is slot 2; with 4 it is the mean of slots 1 and 2.
    const int middle = index / 2;
    std::sort(samples, samples + index, [](const ts_sample& a, const ts_sample& b) { return a.x < b.x; });
    *pX = (index & 1) ? samples[middle].x : (samples[middle - 1].x + samples[middle].x) / 2;
    // Sorting again by y is fine because the x median is already stored. The two medians are
    // independent and may come from different samples.
    std::sort(samples, samples + index, [](const ts_sample& a, const ts_sample& b) { return a.y < b.y; });
    *pY = (index & 1) ? samples[middle].y : (samples[middle - 1].y + samples[middle].y) / 2;
    return TRUE;
}
}  // namespace

void _touch_tslib_set_calls(const TOUCH_TSLIB_CALLS_T* pCalls) { m_pCalls = pCalls != nullptr ? pCalls : &m_tslibCalls; }

void touch_init_tslib(void)
{
    m_touchState = {0, 0, TOUCH_NONE};
    m_pTouchDevice = _touch_open(1);
    const char* pCalibFile = getenv("TSLIB_CALIBFILE");
    // Calibrated means only that the file is readable; its content is not checked here.
    m_isCalibrated = (pCalibFile != nullptr && access(pCalibFile, R_OK) == 0) ? TRUE : FALSE;
}

void touch_deinit_tslib(void) { _touch_close(); }

void touch_get_state_tslib(TOUCHSTATE_T* pTouchState)
{
    if (!m_isCalibrationInProcess && m_pTouchDevice != nullptr) {
        struct ts_sample sample;
        if (m_pCalls->read(m_pTouchDevice, &sample, 1) == 1) {
            if (sample.pressure != 0) {
                m_touchState = {sample.x, sample.y, TOUCH_PRESSED};
            } else {
                // Only the state changes, so a release still reports the last pressed position.
                // Without a new sample the previous state is repeated.
                m_touchState.state = TOUCH_RELEASED;
            }
        }
    }
    if (pTouchState != nullptr) *pTouchState = m_touchState;
}

BOOL touch_is_calibrated_tslib(void) { return m_isCalibrated; }

BOOL touch_start_calibration_tslib(void)
{
    // Set before the reopen so that state queries neither block on the device nor consume the
    // samples calibration needs.
    m_isCalibrationInProcess = TRUE;
    _touch_close();
    m_pTouchDevice = _touch_open(0);
    if (m_pTouchDevice == nullptr) return FALSE;
    _touch_clearbuf();
    return TRUE;
}

BOOL touch_end_calibration_tslib(void)
{
    touch_deinit_tslib();
    touch_init_tslib();
    // Cleared last, once the device is non-blocking again.
    m_isCalibrationInProcess = FALSE;
    return TRUE;
}

BOOL touch_calibration_sample_tslib(TOUCHCALIBRATION_T* pCalData, S32 x, S32 y)
{
    if (pCalData == nullptr || m_pTouchDevice == nullptr) return FALSE;
    const BOOL wasWatchdogEnabled = watchdog_is_enabled();
    // The read below waits until the finger has touched and lifted, which has no time limit. The
    // watchdog is turned back on before the result is checked, so a failed read restores it too.
    if (wasWatchdogEnabled) watchdog_enable(FALSE);
    S32 rawX = 0, rawY = 0;
    const BOOL isRead = _touch_get_xy(&rawX, &rawY);
    if (wasWatchdogEnabled) watchdog_enable(TRUE);
    if (!isRead) return FALSE;
    const U32 i = m_calibrationIndex;
    pCalData->x[i] = rawX;
    pCalData->y[i] = rawY;
    pCalData->xs[i] = x;
    pCalData->ys[i] = y;
    // Advances only after a successful read, so a failed point is retried in the same slot; after
    // slot 4, (4 + 1) % 5 returns to 0.
    m_calibrationIndex = (i + 1) % TOUCH_CALIBRATION_POINTS;
    return TRUE;
}

BOOL _touch_do_calibration(TOUCHCALIBRATION_T* pCalData)
{
    const float n = TOUCH_CALIBRATION_POINTS;
    float x = 0, y = 0, x2 = 0, y2 = 0, xy = 0;
    for (int j = 0; j < TOUCH_CALIBRATION_POINTS; j++) {
        x += static_cast<float>(pCalData->x[j]);
        y += static_cast<float>(pCalData->y[j]);
        x2 += static_cast<float>(pCalData->x[j]) * static_cast<float>(pCalData->x[j]);
        y2 += static_cast<float>(pCalData->y[j]) * static_cast<float>(pCalData->y[j]);
        xy += static_cast<float>(pCalData->x[j]) * static_cast<float>(pCalData->y[j]);
    }
    // Determinant of the symmetric normal matrix with rows (n, x, y), (x, x2, xy), (y, xy, y2). It
    // is zero when the raw points lie on one line. The values a to i below are its inverse.
    const float det = n * (x2 * y2 - xy * xy) + x * (xy * y - x * y2) + y * (x * xy - y * x2);
    if (det < 0.1f && det > -0.1f) {
        printf("ts_calibrate: determinant is too small -- %f\n", static_cast<double>(det));
        return FALSE;
    }
    const float a = (x2 * y2 - xy * xy) / det;
    const float b = (xy * y - x * y2) / det;
    const float c = (x * xy - y * x2) / det;
    const float e = (n * y2 - y * y) / det;
    const float f = (x * y - n * xy) / det;
    const float i = (n * x2 - x * x) / det;

    for (int axis = 0; axis < 2; axis++) {
        const S32* pScreen = axis == 0 ? pCalData->xs : pCalData->ys;
        float z = 0, zx = 0, zy = 0;
        for (int j = 0; j < TOUCH_CALIBRATION_POINTS; j++) {
            z += static_cast<float>(pScreen[j]);
            zx += static_cast<float>(pScreen[j]) * static_cast<float>(pCalData->x[j]);
            zy += static_cast<float>(pScreen[j]) * static_cast<float>(pCalData->y[j]);
        }
        // Screen = c0 + c1 * raw x + c2 * raw y. A c1 of 0.25 is stored as 16384.
        const float c0 = a * z + b * zx + c * zy;
        const float c1 = b * z + e * zx + f * zy;
        const float c2 = c * z + f * zx + i * zy;
        printf("%f %f %f\n", static_cast<double>(c0), static_cast<double>(c1), static_cast<double>(c2));
        pCalData->a[axis * 3 + 0] = static_cast<S32>(c0 * 65536);
        pCalData->a[axis * 3 + 1] = static_cast<S32>(c1 * 65536);
        pCalData->a[axis * 3 + 2] = static_cast<S32>(c2 * 65536);
    }
    pCalData->a[6] = 65536;
    return TRUE;
}

BOOL touch_calibrate_tslib(TOUCHCALIBRATION_T* pCalData)
{
    if (pCalData == nullptr || !_touch_do_calibration(pCalData)) {
        printf("Calibration failed.\n");
        return FALSE;
    }
    printf("Calibration constants: ");
    for (int j = 0; j < 7; j++) printf("%d ", pCalData->a[j]);
    printf("\n");

    const char* pCalibFile = getenv("TSLIB_CALIBFILE");
    if (pCalibFile == nullptr) {
        printf("Could not calibrate, no calibration file\n");
        return FALSE;
    }
    // Replaced whole: tslib never reads a half-written calibration.
    char line[160];
    // The file wants each axis as x factor, y factor, offset, whereas the array keeps the offset
    // first. Nine numbers of up to 11 characters plus separators take 108 bytes, so the line fits.
    const int len = snprintf(line, sizeof(line), "%d %d %d %d %d %d %d %d %d\n", pCalData->a[1], pCalData->a[2],
                             pCalData->a[0], pCalData->a[4], pCalData->a[5], pCalData->a[3], pCalData->a[6],
                             gScreenWidth, gScreenHeight);
    if (safe_file_write(pCalibFile, line, static_cast<size_t>(len)) != 0) {
        printf("Could not calibrate, no calibration file\n");
        return FALSE;
    }
    return TRUE;
}
