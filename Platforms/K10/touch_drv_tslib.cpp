#include "Platforms/K10/touch_drv.h"
void touch_init_tslib(void) {}
void touch_deinit_tslib(void) {}
void touch_get_state_tslib(TOUCHSTATE_T* p) { p->state = TOUCH_NONE; }
BOOL touch_is_calibrated_tslib(void) { return TRUE; }
BOOL touch_start_calibration_tslib(void) { return FALSE; }
BOOL touch_end_calibration_tslib(void) { return FALSE; }
BOOL touch_calibration_sample_tslib(TOUCHCALIBRATION_T*, S32, S32) { return FALSE; }
BOOL touch_calibrate_tslib(TOUCHCALIBRATION_T*) { return FALSE; }
