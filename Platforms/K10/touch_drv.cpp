/*
 * Forwards the touch calls to the tslib functions on one product and gives fixed answers on the
 * others. touch_init makes that choice from the product id, and the other functions branch on the
 * stored type, so it has to run first; until then they behave as if there were no touch panel.
 */
#include "Platforms/K10/touch_drv.h"

#include "Platforms/K10/platform.h"

namespace {
TOUCHTYPE_T m_touchType = TOUCHTYPE_NONE;
}

void touch_init(void)
{
    if (GetPlatformProductId() == PRODUCT_ID_PANELIXK20) {
        m_touchType = TOUCHTYPE_TSLIB;
        touch_init_tslib();
    } else {
        m_touchType = TOUCHTYPE_NONE;
    }
}

void touch_deinit(void)
{
    if (m_touchType == TOUCHTYPE_TSLIB) touch_deinit_tslib();
}

void touch_get_state(TOUCHSTATE_T* pTouchState)
{
    if (pTouchState == nullptr) return;
    if (m_touchType == TOUCHTYPE_TSLIB) {
        touch_get_state_tslib(pTouchState);
    } else {
        pTouchState->state = TOUCH_NONE;
    }
}

// TRUE without tslib, so callers see no calibration as outstanding; touch_start_calibration would
// return FALSE there.
BOOL touch_is_calibrated(void) { return m_touchType == TOUCHTYPE_TSLIB ? touch_is_calibrated_tslib() : TRUE; }

BOOL touch_start_calibration(void)
{
    return m_touchType == TOUCHTYPE_TSLIB ? touch_start_calibration_tslib() : FALSE;
}

BOOL touch_end_calibration(void) { return m_touchType == TOUCHTYPE_TSLIB ? touch_end_calibration_tslib() : FALSE; }

BOOL touch_calibration_sample(TOUCHCALIBRATION_T* pCalData, S32 x, S32 y)
{
    return m_touchType == TOUCHTYPE_TSLIB ? touch_calibration_sample_tslib(pCalData, x, y) : FALSE;
}

BOOL touch_calibrate(TOUCHCALIBRATION_T* pCalData)
{
    return m_touchType == TOUCHTYPE_TSLIB ? touch_calibrate_tslib(pCalData) : FALSE;
}
