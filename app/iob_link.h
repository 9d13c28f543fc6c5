// The I/O board link: the sentence format, the receive ring, sending with
// acknowledgement, the board's commands and replies, and the "IOB COM"
// request cycle.
//
// A sentence is "$", a command letter, fields each preceded by ",", "*",
// two hexadecimal digits of the 8-bit sum of every character from "$" to
// "*", and a carriage return. The panel writes upper-case digits and a NUL
// after the carriage return; it accepts either case. The board acknowledges
// a command with a sentence beginning with the same letter.
#pragma once

#include <atomic>
#include <ctime>

#include "Platforms/K10/multithread.h"
#include "Platforms/K10/platform_types.h"
#include "app/t_leddriver.h"

// ---- Enumerations (field order of the sentences) ----------------------------
typedef enum
{
    THR_DN_SW = 0,
    THR_UP_SW = 1,
    FLOAT_SW_1 = 2,
    FLOAT_SW_2 = 3,
    KEY_50_SW = 4,
    KEY_58_SW = 5,
    KEY_15_SW = 6,
    AUX_SW_1 = 7,
    AUX_SW_2 = 8,
    MAX_DIGITAL_INPUTS = 9,
} IO_DIGITAL_INPUTS;

typedef enum
{
    SS_MONITOR = 0,
    RES_1_SIGNAL = 1,
    RES_2_SIGNAL = 2,
    AUX_RLA_MONITOR = 3,
    ALARM_MONITOR = 4,
    SIGNAL_4_20MA = 5,
    MAX_ANALOG_INPUTS = 6,
} IO_ANALOG_INPUTS;

typedef enum
{
    AUX_RLA_ENABLE = 0,
    ALARM_OUT_ENABLE = 1,
    ECU_PWR_ENABLE = 2,
    ALT_EX_ENABLE = 3,  // the starter
    STBY_LED_ENABLE = 4,
    MAX_DIGITAL_OUTPUTS = 5,
} IO_DIGITAL_OUTPUTS;

typedef enum
{
    eIOB_STATE_INVALID = 0,
    eIOB_STATE_NO_SLEEP = 1,
    eIOB_STATE_SLEEP_CYCLE = 2,
    eIOB_STATE_SLEEP_UNTIL_RX = 3,
} IOB_SLEEP_STATE;

// ---- Receive ring (module uart) ----------------------------------------------
#define UART_RING_SLOTS 255
#define UART_SLOT_SIZE 120

// One writer (the serial driver's receive thread: write index, the slot being
// filled, total and lost counters), one reader ("UART RX": read index, bad
// counter, decoded slots). The indices are published with release and read
// with acquire ordering; the UART viewer reads everything for display only.
extern U8 gaucSci0Buffer[UART_RING_SLOTS][UART_SLOT_SIZE];
extern U32 gauiSci0BufferLen[UART_RING_SLOTS];
extern std::atomic<U32> guiSci0ReadBufferIndex;
extern std::atomic<U32> guiSci0WriteBufferIndex;
extern std::atomic<U32> guiSci0TotalMessages;
extern std::atomic<U32> guiSci0LostMessages;
extern std::atomic<U32> guiSci0BadMessages;

// Opens the board's port (UART_PORT_2, 115200 8N1) with _UARTProcess as the
// receive callback; prints "UART: Opened IO COM\n" or
// "UART: Unable to open IO COM\n".
void UARTInit(void);
// The receive callback: cuts the byte stream into sentences at each CR.
void _UARTProcess(U8* pBuffer, U32 bufLen);
// Drains the ring: checks and decodes every complete sentence.
void UARTDecode(void);
U32 UART_MessageCount(void);
// Writes raw bytes to UART_PORT_3 (FALSE when that port is not open).
BOOL UARTSend(const U8* pData, U32 dataLen);

// ---- Link (module io_com) -----------------------------------------------------
// The longest sentence the panel builds: "$" + body + "*" + 2 digits + CR.
#define IO_SENTENCE_MAX 150
#define IO_BODY_MAX 144

extern MUTEXHANDLE_T m_IO_Send;
extern MUTEXHANDLE_T m_IO_CharacterRX;
extern U32 u32IOMessageCollisions;
extern std::atomic<BOOL> s_bRequestRTCTime;
extern std::atomic<BOOL> s_bRequestResetStatistics;
extern std::atomic<BOOL> s_bRequestStatistics;

BOOL IO_SendCommandSafe(const char* pData, U8 u8Retries, U16 u16RetryTimeoutms);
BOOL IO_SendCommand(const char* pData);
BOOL IO_Send(const char* pData);
BOOL IO_bCOM_Lock(void);
BOOL IO_bCOM_Release(void);
void IO_bCOM_vUpdateLastCommandRX(char cCharacter);
char IO_bCOM_vFetchLastCommandRX(void);
void IO_ResetIOCOM(void);
BOOL IO_VerifyMessage(char* pcRXMessage);
void IO_DecodeRx(const char* pcRXMessage, U32 u32length);
void IO_Init(void);
void* IO_COM_xInit(void* p);
void IO_COM_vTask(void);
// The "UART RX" service thread.
void* vUARTRX(void* p);

// Builds the framed sentence "$" + pBody + "*" + "%02X" + CR into pOut
// (NUL-terminated, at most IO_SENTENCE_MAX characters); the length of the
// text, or 0 when the body is empty or too long.
U32 IO_u32FrameSentence(const char* pBody, char* pOut, U32 u32OutSize);

// ---- Commands and replies --------------------------------------------------------
BOOL IO_bSendDigitalOutCommand(BOOL bOverride);
BOOL IO_SetSleepModeCycleTime(U16 u16CycleTime_ms);
// The sleep-cycle code of a cycle time (units of 32 ms; FE for 8129 ms and
// above except 65535, which is FF); *pbTooLarge tells whether it was clamped.
U8 IO_u8SleepCycleCode(U16 u16CycleTime_ms, BOOL* pbTooLarge);
BOOL IO_vSetSleepCycleFirstAlarmDelay(U32 u32Delay_ms);
BOOL IO_vRequestIOBSleepState(void);
IOB_SLEEP_STATE IO_eGetSleepState(void);
BOOL IO_UpdateRTCTime(struct tm* pTime, long* pliGMTSecondOffset);
BOOL IO_vConfigureRTCAlarm(U32 u32AlarmTimeEpoch);
void IO_vRequestRTCTime(void);
BOOL IO_vRequestDigitalInputState(void);
BOOL IO_vRequestAnalogInputState(void);
BOOL IO_vRequestRawAnalogInputState(void);
BOOL IO_WipeFlashAll(void);
void vPrepareSystemStandby(void);
void vEnterSystemStandby(void);
int iReadDeviceFile(const char* path, char* buf, U32 bufSize);
int iWriteToDeviceFile(const char* path, const char* text);

// ---- Reports ---------------------------------------------------------------------
extern U16 s_IOBoardConvertedAnalogADCInputs[MAX_ANALOG_INPUTS];
extern U16 s_IOBoardRawAnalogADCInputs[MAX_ANALOG_INPUTS];
extern BOOL s_IOBoardDigitalInputs[MAX_DIGITAL_INPUTS];
extern U8 u8QAlarmsIndex;

void IO_vUpdateResistiveSenders(void);
BOOL IO_vSendQMirrorReply(const char* pcString);
float fRemapValue(float fInputStart, float fInputEnd, float fOutputStart, float fOutputEnd, float fValueToCheck,
                  U8 u8ConstrainCheck);
float fConstrainValue(float fLow, float fHigh, float fValue);
