// Touch screen of the touch panel (product 256), read through tslib, and
// its five-point calibration. On a panel without touch every operation
// answers as such: state TOUCH_NONE, calibrated, calibration refused.
#pragma once

#include "Platforms/K10/platform_types.h"

typedef enum
{
    TOUCH_NONE = 0,
    TOUCH_RELEASED = 1,
    TOUCH_PRESSED = 2,
    TOUCH_UNKNOWN = 3,
} TOUCHSTATUS_T;

typedef struct
{
    S32 x;
    S32 y;
    TOUCHSTATUS_T state;
} TOUCHSTATE_T;

typedef enum
{
    TOUCHTYPE_NONE = 0,
    TOUCHTYPE_TSLIB = 1,
} TOUCHTYPE_T;

#define TOUCH_CALIBRATION_POINTS 5

typedef struct
{
    S32 x[TOUCH_CALIBRATION_POINTS];   // raw touch x of the points
    S32 xs[TOUCH_CALIBRATION_POINTS];  // their screen x
    S32 y[TOUCH_CALIBRATION_POINTS];   // raw touch y
    S32 ys[TOUCH_CALIBRATION_POINTS];  // their screen y
    S32 a[7];                          // coefficients, 16 fraction bits
} TOUCHCALIBRATION_T;

// Dispatcher.
void touch_init(void);
void touch_deinit(void);
void touch_get_state(TOUCHSTATE_T* pTouchState);
BOOL touch_is_calibrated(void);
BOOL touch_start_calibration(void);
BOOL touch_end_calibration(void);
BOOL touch_calibration_sample(TOUCHCALIBRATION_T* pCalData, S32 x, S32 y);
BOOL touch_calibrate(TOUCHCALIBRATION_T* pCalData);

// The tslib variant.
void touch_init_tslib(void);
void touch_deinit_tslib(void);
void touch_get_state_tslib(TOUCHSTATE_T* pTouchState);
BOOL touch_is_calibrated_tslib(void);
BOOL touch_start_calibration_tslib(void);
BOOL touch_end_calibration_tslib(void);
BOOL touch_calibration_sample_tslib(TOUCHCALIBRATION_T* pCalData, S32 x, S32 y);
BOOL touch_calibrate_tslib(TOUCHCALIBRATION_T* pCalData);

// The least-squares fit of the five points into pCalData->a; FALSE when the
// points leave the fit undetermined.
BOOL _touch_do_calibration(TOUCHCALIBRATION_T* pCalData);

// The tslib calls the driver makes; tests put their own in place.
struct tsdev;
struct ts_sample;
typedef struct
{
    struct tsdev* (*open)(const char* dev_name, int nonblock);
    int (*config)(struct tsdev* ts);
    int (*read)(struct tsdev* ts, struct ts_sample* samp, int nr);
    int (*read_raw)(struct tsdev* ts, struct ts_sample* samp, int nr);
    int (*fd)(struct tsdev* ts);
    int (*close)(struct tsdev* ts);
} TOUCH_TSLIB_CALLS_T;
// Null restores tslib's own.
void _touch_tslib_set_calls(const TOUCH_TSLIB_CALLS_T* pCalls);
