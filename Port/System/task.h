// The task table: fourteen task threads created in a fixed order, the three
// service threads, their two start barriers and the task check-in.
#pragma once

#include <pthread.h>

#include <atomic>

#include "Platforms/K10/platform_types.h"

typedef enum
{
    xTASK_LOGBUF,
    xTASK_TIMER_SERVICE,
    xTASK_WATCHDOG,
    xTASK_DATABASE_TTL,
    xTASK_ENG_CAN_TX,
    xTASK_KOVA_CAN_TX,
    xTASK_ENG_CAN_RX,
    xTASK_KOVA_CAN_RX,
    xTASK_WIFI_UART_RX,
    xTASK_WIFI_TASK,
    xTASK_WIFI_UART_TX,
    xTASK_REPETITIVE_TX,
    xTASK_TSC1_TX,
    xTASK_ANALOG_READ,
    xTASK_WIFI_HANDLER,
    xTASK_WIFI_UART_EVENT,
    xTASK_WIFI_EVENT_HANLDER,
    xTASK_SWITCH_INPUT,
    xTASK_OUTPUT_DRIVER,
    xTASK_DEBUG_TASK,
    xTASK_DEBUG_UART,
    xTASK_DISPLAY_UART,
    xTASK_MODBUS_UART,
    xTASK_TRANSDUCER,
    xTASK_LED_DRIVER,
    xTASK_OPERATING_MODE,
    xTASK_AUTOSTART_STATE_MACHINE,
    xTASK_AUTO_BAT_RECHARGE,
    xTASK_EVENT_MANAGER,
    xTASK_ROTARY_THROTTLE,
    xTASK_EEPROM_UPDATE,
    xTASK_DM_MESSAGES,
    xTASK_SCHEDULER,
    xTASK_MODBUS,
    xTASK_PULSE_INPUTS,
    xTASK_CELLULAR_TASK,
    xTASK_IO_COM,
    XTASK_KOVA_GRAPHICS,
    END_OF_TASK_LIST,
} eTASK_LIST;

static_assert(XTASK_KOVA_GRAPHICS == 37 && END_OF_TASK_LIST == 38, "task identifiers");

typedef enum { _FATAL = 0, _ERROR = 1, _STATUS = 2, _DEBUG = 3 } verb_t;
typedef enum { task_RUN = 0, task_QUIT = 1 } runStat_t;
typedef enum { task_EVENT = 0, task_PERIODIC = 1 } sked_t;
typedef enum { pri_LO = 0, pri_MED = 1, pri_HI = 2 } skedPri_t;

// A task's entry function: the POSIX start routine, given its own row
// (taskSettings*) as argument.
typedef void* (*taskFunc_t)(void* pvRow);

#define TASK_NAME_LEN 16

// One row of the task table; the task's thread receives a pointer to it.
typedef struct
{
    eTASK_LIST taskid;
    verb_t verb;                   // not read
    std::atomic<runStat_t> quit;   // every task loop runs while task_RUN
    sked_t skedType;               // not read
    skedPri_t skedPri;             // not read
    pthread_t tid;                 // 0 until created
    U16 u16WatchDogReloadTime;
    U16 u16WatchDogTimer;
    taskFunc_t taskp;
    char name[TASK_NAME_LEN];
} taskSettings;

#define TASK_COUNT 14
#define TASK_SERVICE_THREADS 3

extern taskSettings stTASK_SETTINGS[TASK_COUNT];

// The start barriers: three service threads, fourteen task threads.
extern pthread_barrier_t pThreadsWallSpecial;
extern pthread_barrier_t pThreadsWall;

// Starts the service threads and the fourteen tasks (H_TASK_vStartAllTask).
void H_TASK_vInitAllTask(void);
void H_TASK_vStartAllTask(void);
// Asks every task to leave its loop, joins it, clears its tid and destroys
// pThreadsWall.
void H_TASK_vStopAllTask(void);
// Creates the threads of rows[0..count) in order, after initialising
// pThreadsWall for count threads (the body of the task start; the rows are
// the task table in the program).
void H_TASK_vStartTaskRows(taskSettings* rows, U32 count);
void H_TASK_vStopTaskRows(taskSettings* rows, U32 count);

void H_TASK_vTaskCheckIn(eTASK_LIST xTask);
BOOL H_TASK_bTaskRunning(eTASK_LIST eTask);
BOOL H_TASK_bAllTaskHealthy(void);
// Formats into a 256-byte buffer and discards it (a silent trace).
void H_TASK_vNoRTOS_DebugErrorPrintContLoop(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Stack watermarks of a kernel that is not there: does nothing.
void H_TASK_vUpdateWatermarks(void);

// The texts every task prints around its start barrier.
#define TASK_WALL_AT "White walker :%s: is at the wall.\n"
#define TASK_WALL_THROUGH "White walker :%s: is through the wall.\n"
#define TASK_WALL_AT_SPECIAL "\033[36mWhite walker :%s: is at the wall.\n\033[0m"
#define TASK_WALL_THROUGH_SPECIAL "\33[36mWhite walker :%s: is through the wall.\n\33[0m"

// Entry functions of the fourteen tasks (each in its own module).
void* T_WATCHDOG_xInit(void* pvRow);
void* H_DATABASE_xInit(void* pvRow);
void* T_EEPROM_xInit(void* pvRow);
void* T_AUTOSTARTSTATEMACHINE_xInit(void* pvRow);
void* T_ENGCANTRANSMIT_xInit(void* pvRow);
void* T_CANRECEIVE_ENGBus_xInit(void* pvRow);
void* T_REPETITIVETRANSMIT_xInit(void* pvRow);
void* T_SCHEDULER_xInit(void* pvRow);
void* T_SENDTHROTTLEMSG_xInit(void* pvRow);
void* IO_COM_xInit(void* pvRow);
void* T_ANALOG_xInit(void* pvRow);
void* T_OPERATINGMODE_xInit(void* pvRow);
void* T_EVENTMANAGER_xInit(void* pvRow);
void* T_FAULTMESSAGE_xInit(void* pvRow);

// Entry functions of the service threads.
void* ProductionInterface(void* p);
void* vUARTRX(void* p);
void* vCANRX(void* p);
