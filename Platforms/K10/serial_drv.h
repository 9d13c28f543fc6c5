// Serial port driver: up to four ports in raw mode, each either feeding a
// receive callback from a thread of its own or read by the caller.
//
// Ports 0 and 1 are "/dev/ttyUSB<n>", ports 2 and 3 "/dev/ttySP<n>"; every
// device path is resolved through host_path(). The ports are opened
// non-blocking; a write waits for room in the output buffer until every
// byte is taken (or the line stays blocked), so a sentence is never reported
// as sent while cut short.
#pragma once

#include "Platforms/K10/platform_types.h"

typedef enum
{
    UART_PORT_USB0 = 0,
    UART_PORT_USB1 = 1,
    UART_PORT_2 = 2,
    UART_PORT_3 = 3,
    UART_PORT_MAX = 4,
} UART_PORT_T;

typedef enum
{
    UART_BAUDRATE_110 = 0,
    UART_BAUDRATE_300,
    UART_BAUDRATE_1200,
    UART_BAUDRATE_2400,
    UART_BAUDRATE_4800,
    UART_BAUDRATE_9600,
    UART_BAUDRATE_19200,
    UART_BAUDRATE_38400,
    UART_BAUDRATE_57600,
    UART_BAUDRATE_115200,
    UART_BAUDRATE_230400,
    UART_BAUDRATE_460800,
    UART_BAUDRATE_921600,
} UART_BAUDRATE_T;

static_assert(UART_BAUDRATE_921600 == 12, "baud rate table");

typedef enum { UART_DATA_BITS_7 = 0, UART_DATA_BITS_8 = 1 } UART_DATA_BITS_T;
typedef enum { UART_STOP_BITS_1 = 0, UART_STOP_BITS_2 = 1 } UART_STOP_BITS_T;
typedef enum { UART_PARITY_NONE = 0, UART_PARITY_ODD = 1, UART_PARITY_EVEN = 2 } UART_PARITY_T;

// Receives the bytes read (1 to 255 of them) on the port's receive thread;
// the bytes must be copied before it returns.
typedef void (*uart_callback_func)(U8* pBuffer, U32 bufLen);

// The largest chunk handed to a receive callback.
#define UART_RX_CHUNK 255

BOOL uart_open(UART_PORT_T uart, UART_BAUDRATE_T baud, UART_DATA_BITS_T dataBits, UART_STOP_BITS_T stopBits,
               UART_PARITY_T parity, uart_callback_func pCallbackFunc);
BOOL uart_close(UART_PORT_T uart);
BOOL uart_flush(UART_PORT_T uart, BOOL bFlushInput, BOOL bFlushOutput);
BOOL uart_write_buffer(UART_PORT_T uart, const U8* pBuffer, U32 bufferLen);
BOOL uart_write_byte(UART_PORT_T uart, U8 byteToSend);
BOOL uart_read_byte(UART_PORT_T uart, U8* pByteRead);
BOOL uart_read_buffer(UART_PORT_T uart, U8* pBuffer, U32 bufferLen, U32* pNumBytesRead);
BOOL uart_read_buffer_wait(UART_PORT_T uart, char* pBuffer, U32 bufferLen, U32 timeoutMs, U32* pNumBytesRead);
int uart_get_porthandle(UART_PORT_T uart);
BOOL uart_drain_wait(UART_PORT_T uart);

