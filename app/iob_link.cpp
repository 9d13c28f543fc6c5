// The I/O board link: the receive ring fed by the serial driver's receive
// thread and drained by "UART RX", the sentence check, sending with
// acknowledgement and retries, the start-up burst and the "IOB COM" cycle.
#include "app/iob_link.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "Platforms/K10/multithread.h"
#include "Platforms/K10/serial_drv.h"
#include "Platforms/K10/watchdog_drv.h"
#include "Port/COMPAT/rtos.h"
#include "Port/System/database.h"
#include "Port/System/dbindex.h"
#include "Port/System/task.h"
#include "app/iob_fwupdate.h"
#include "app/iob_internal.h"

// ---- Receive ring -------------------------------------------------------------
U8 gaucSci0Buffer[UART_RING_SLOTS][UART_SLOT_SIZE];
// Bytes filled so far in each slot. The entry at the write index grows while a sentence arrives;
// the reader uses a length only after the write index has moved past it. Equal indices mean an
// empty ring, so one slot stays free and at most 254 finished sentences can wait.
U32 gauiSci0BufferLen[UART_RING_SLOTS];
std::atomic<U32> guiSci0ReadBufferIndex{0};
std::atomic<U32> guiSci0WriteBufferIndex{0};
// Counts each carriage return received, so dropped sentences are included here as well as in the
// lost counter.
std::atomic<U32> guiSci0TotalMessages{0};
std::atomic<U32> guiSci0LostMessages{0};
std::atomic<U32> guiSci0BadMessages{0};

// ---- Link state -------------------------------------------------------------------
MUTEXHANDLE_T m_IO_Send = nullptr;
MUTEXHANDLE_T m_IO_CharacterRX = nullptr;
U32 u32IOMessageCollisions = 0;
std::atomic<BOOL> s_bRequestRTCTime{FALSE};
std::atomic<BOOL> s_bRequestResetStatistics{FALSE};
std::atomic<BOOL> s_bRequestStatistics{FALSE};

namespace {

// The send lock exists (IO_Init has run); published after its creation.
std::atomic<bool> s_bSendLockReady{false};
// The two locks come into being differently: the last-letter lock on first use by any thread, the
// send lock only through IO_vCreateLocks.
std::once_flag s_onceCharacterLock;
std::once_flag s_onceSendLock;

// Letter of the last decoded sentence, 0 for none. The decoder writes it and the sender sets it
// back to 0 once it has taken the acknowledgement.
std::atomic<char> sv_cLastCommandReceived{0};
std::atomic<U32> sv_u32LastCommandTime{0};

// Stays null until IO_COM_xInit runs, and TaskQuit then reports that no stop is asked for.
taskSettings* s_pTaskRow = nullptr;

void CreateCharacterLock()
{
    std::call_once(s_onceCharacterLock, [] { MutexCreate(&m_IO_CharacterRX); });
}

// Closes the slot being filled and moves the write index on, wrapping from 254 to 0. When the next
// slot is the one the reader stands on, the ring is full: the sentence just received is discarded
// by zeroing its length, its slot is filled again, and the sentences already queued stay
// untouched.
void _UARTNewMessage()
{
    guiSci0TotalMessages.fetch_add(1, std::memory_order_relaxed);
    // Relaxed is enough here because only the receive thread moves this index while the port runs.
    // The acquire load of the read index pairs with the release store in UARTDecode, so the
    // reader's wiping of a slot is finished before the slot is filled again.
    const U32 write = guiSci0WriteBufferIndex.load(std::memory_order_relaxed);
    const U32 next = (write + 1) % UART_RING_SLOTS;
    const U32 read = guiSci0ReadBufferIndex.load(std::memory_order_acquire);
    if (next == read) {
        const U32 lost = guiSci0LostMessages.fetch_add(1, std::memory_order_relaxed) + 1;
        dbgprintf("lost messages: %lu \r\n WriteBufferIndex %lu \r\n ReadBufferIndex %lu\r\n nextWriteBufferIndex %lu\n",
                  static_cast<unsigned long>(lost), static_cast<unsigned long>(write),
                  static_cast<unsigned long>(read), static_cast<unsigned long>(next));
        gauiSci0BufferLen[write] = 0;
        return;
    }
    // The slot is complete: publish it to the reader.
    guiSci0WriteBufferIndex.store(next, std::memory_order_release);
    // The reader stops at the write index, so it does not look at this length until the slot is
    // published in its turn.
    gauiSci0BufferLen[next] = 0;
}

// Note the sense of the result: TRUE means the port is closed and the caller must not write.
BOOL PortRefused(const char* pcWhat)
{
    if (uart_get_porthandle(UART_PORT_2) != -1)
        return FALSE;
    dbgprintf("IOB| IO COM is not open, not sent: %s\n", pcWhat);
    return TRUE;
}

}  // namespace

// ---- Module uart -------------------------------------------------------------------
void UARTInit(void)
{
    // The indices and the first length are reset before the port is opened, because from then on
    // _UARTProcess may be called from the receive thread.
    guiSci0ReadBufferIndex.store(0);
    guiSci0WriteBufferIndex.store(0);
    guiSci0TotalMessages.store(0);
    guiSci0LostMessages.store(0);
    gauiSci0BufferLen[0] = 0;
    if (uart_open(UART_PORT_2, UART_BAUDRATE_115200, UART_DATA_BITS_8, UART_STOP_BITS_1, UART_PARITY_NONE,
                  _UARTProcess)) {
        uart_flush(UART_PORT_2, TRUE, TRUE);
        dbgprintf("UART: Opened IO COM\n");
    } else {
        dbgprintf("UART: Unable to open IO COM\n");
    }
}

// A sentence may be spread over several calls, since the partial text and its length live in the
// ring and not in this function. The carriage return itself is not stored.
void _UARTProcess(U8* pBuffer, U32 bufLen)
{
    if (!pBuffer)
        return;
    for (U32 i = 0; i < bufLen; ++i) {
        const U8 byte = pBuffer[i];
        if (byte == '\r') {
            _UARTNewMessage();
            continue;
        }
        // Loaded anew for each byte, because _UARTNewMessage may have moved it within the same
        // buffer.
        const U32 write = guiSci0WriteBufferIndex.load(std::memory_order_relaxed);
        U32& len = gauiSci0BufferLen[write];
        // The NUL the board may send after its CR, or a line feed after it,
        // belongs to the end of the previous sentence: never let it start
        // the next one.
        if (len == 0 && (byte == '\n' || byte == 0))
            continue;
        // Bytes after the 120th are dropped. A sentence cut this way has lost its end, so
        // IO_VerifyMessage normally rejects it.
        if (len < UART_SLOT_SIZE)
            gaucSci0Buffer[write][len++] = byte;
    }
}

void UARTDecode(void)
{
    for (;;) {
        const U32 read = guiSci0ReadBufferIndex.load(std::memory_order_relaxed);
        if (read == guiSci0WriteBufferIndex.load(std::memory_order_acquire))
            break;
        // Refreshed for each sentence, so a long backlog does not hold off the watchdog.
        watchdog_refresh();
        char text[UART_SLOT_SIZE + 1];
        U32 len = gauiSci0BufferLen[read];
        if (len > UART_SLOT_SIZE)
            len = UART_SLOT_SIZE;
        // Works on a copy for two reasons: a full slot of 120 bytes has no room for the NUL, and
        // IO_VerifyMessage may shift the text in place.
        memcpy(text, gaucSci0Buffer[read], len);
        text[len] = 0;
        if (IO_VerifyMessage(text)) {
            H_DATABASE_vUpdateU32(IOB_ACTIVE, 1, NORMAL_PRIORITY, 255);
            // The length is measured after the check, which may have shortened the text.
            IO_DecodeRx(text, static_cast<U32>(strlen(text)));
        } else {
            guiSci0BadMessages.fetch_add(1, std::memory_order_relaxed);
        }
        // The wipe must come before the read index is stored: once that is published, the receive
        // thread may fill the slot again.
        memset(gaucSci0Buffer[read], 0, UART_SLOT_SIZE);
        guiSci0ReadBufferIndex.store((read + 1) % UART_RING_SLOTS, std::memory_order_release);
    }
}

U32 UART_MessageCount(void)
{
    return guiSci0TotalMessages.load();
}

BOOL UARTSend(const U8* pData, U32 dataLen)
{
    if (uart_get_porthandle(UART_PORT_3) == -1) {
        dbgprintf("UART: port 3 is not open\n");
        return FALSE;
    }
    return uart_write_buffer(UART_PORT_3, pData, dataLen);
}

// ---- Module io_com: sentence rules -----------------------------------------------
U32 IO_u32FrameSentence(const char* pBody, char* pOut, U32 u32OutSize)
{
    if (!pBody || !pOut || u32OutSize == 0)
        return 0;
    const size_t bodyLen = strnlen(pBody, IO_BODY_MAX + 1);
    // The 6 covers "$", "*", two digits, the carriage return and the NUL. The longest body, 144
    // characters, therefore gives a text of 149.
    if (bodyLen == 0 || bodyLen > IO_BODY_MAX || bodyLen + 6 > u32OutSize) {
        pOut[0] = 0;
        return 0;
    }
    U32 n = 0;
    pOut[n++] = '$';
    memcpy(pOut + n, pBody, bodyLen);
    n += static_cast<U32>(bodyLen);
    pOut[n++] = '*';
    // The sum runs over everything written so far, "$" and "*" included. For the body "W" it is
    // 0x24 + 0x57 + 0x2A = 0xA5, so the text is "$W*A5" and a carriage return, and the result is
    // 6.
    U8 sum = 0;
    for (U32 i = 0; i < n; ++i)
        sum = static_cast<U8>(sum + static_cast<U8>(pOut[i]));
    snprintf(pOut + n, u32OutSize - n, "%02X\r", sum);
    return n + 3;
}

// Checks the framing and the sum, and may change the caller's text: with several "$" the part from
// the last one is moved to the front, so "$j,0$W*A5" becomes "$W*A5" and passes. The buffer must
// be writable and NUL-terminated.
BOOL IO_VerifyMessage(char* pcRXMessage)
{
    if (!pcRXMessage)
        return FALSE;
    const size_t len = strnlen(pcRXMessage, UART_SLOT_SIZE + 1);
    if (len < 2)
        return FALSE;
    // Several "$": the sentence starts at the last one.
    char* lastDollar = nullptr;
    U32 dollars = 0;
    for (size_t i = 0; i < len; ++i) {
        if (pcRXMessage[i] == '$') {
            ++dollars;
            lastDollar = pcRXMessage + i;
        }
    }
    // A single "$" that is not at the start is not moved; the test of the first character below
    // rejects that text.
    if (dollars >= 2)
        memmove(pcRXMessage, lastDollar, strlen(lastDollar) + 1);

    const char* star = strchr(pcRXMessage, '*');
    if (!star || star[1] == 0 || star[1] == '\n') {
        dbgprintf("IO_VerifyMessage fail. Bad Message \n");
        return FALSE;
    }
    if (pcRXMessage[0] != '$') {
        dbgprintf("Failed. First char not $\n");
        return FALSE;
    }
    const char* check = star + 1;
    size_t checkLen = 0;
    // The digits end at the NUL or a line feed. A carriage return would count as a third character
    // and fail the check, but _UARTProcess has already removed it.
    while (check[checkLen] != 0 && check[checkLen] != '\n')
        ++checkLen;
    if (checkLen != 2 || !isxdigit(static_cast<unsigned char>(check[0])) ||
        !isxdigit(static_cast<unsigned char>(check[1])))
        return FALSE;
    auto hexValue = [](char c) -> U32 {
        if (c >= '0' && c <= '9')
            return static_cast<U32>(c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<U32>(c - 'a' + 10);
        return static_cast<U32>(c - 'A' + 10);
    };
    const U32 value = hexValue(check[0]) * 16 + hexValue(check[1]);
    // Starts with "*" because the loop stops just before it; the sum has to cover both ends.
    U32 sum = '*';
    for (const char* p = pcRXMessage; p < star; ++p)
        sum += static_cast<U8>(*p);
    return (sum & 0xFF) == value ? TRUE : FALSE;
}

// ---- Module io_com: last letter and locks ---------------------------------------
void IO_bCOM_vUpdateLastCommandRX(char cCharacter)
{
    // Creating the lock on demand lets the letter be stored or fetched before IO_Init has run.
    CreateCharacterLock();
    MutexLock(&m_IO_CharacterRX);
    sv_cLastCommandReceived.store(cCharacter);
    sv_u32LastCommandTime.store(get_uptime_milliseconds());
    MutexUnlock(&m_IO_CharacterRX);
}

char IO_bCOM_vFetchLastCommandRX(void)
{
    CreateCharacterLock();
    MutexLock(&m_IO_CharacterRX);
    const char c = sv_cLastCommandReceived.load();
    MutexUnlock(&m_IO_CharacterRX);
    return c;
}

void IO_ResetIOCOM(void)
{
    sv_cLastCommandReceived.store(0);
}

BOOL IO_bCOM_Lock(void)
{
    // Before IO_Init there is no lock to take, so the result must be checked. While another thread
    // holds the lock, IO_Send waits for it, whereas IO_SendCommandSafe keeps polling and its time
    // limit keeps running.
    if (!s_bSendLockReady.load(std::memory_order_acquire))
        return FALSE;
    return MutexLock(&m_IO_Send);
}

BOOL IO_bCOM_Release(void)
{
    if (!s_bSendLockReady.load(std::memory_order_acquire))
        return FALSE;
    return MutexUnlock(&m_IO_Send);
}

// ---- Module io_com: sending ------------------------------------------------------------
BOOL IO_SendCommandSafe(const char* pData, U8 u8Retries, U16 u16RetryTimeoutms)
{
    // Writes the sentence, then polls about every 10 ms until the last received letter equals the
    // first letter of the command. That letter is stored by the "UART RX" thread, so a call from
    // that thread would wait for a reply nobody decodes.
    if (!pData || !pData[0] || !s_bSendLockReady.load(std::memory_order_acquire))
        return FALSE;
    char sentence[IO_SENTENCE_MAX + 1];
    const U32 sentenceLen = IO_u32FrameSentence(pData, sentence, sizeof(sentence));
    if (sentenceLen == 0) {
        dbgprintf("IOB| command too long, not sent\n");
        return FALSE;
    }
    const char expected = pData[0];
    U32 attempts = 0;
    U32 tryStart = get_uptime_milliseconds();
    BOOL bSend = TRUE;
    BOOL bRefusedShown = FALSE;
    // One first try plus the retries. Each window lasts until its time limit has passed without
    // the expected letter.
    while (attempts < static_cast<U32>(u8Retries) + 1) {
        // The letter is tested as well as the time, so an acknowledgement that arrived during the
        // last sleep is not treated as a timeout.
        if (get_uptime_milliseconds() - tryStart > u16RetryTimeoutms && IO_bCOM_vFetchLastCommandRX() != expected) {
            ++attempts;
            tryStart = get_uptime_milliseconds();
            IO_bCOM_vUpdateLastCommandRX(0);
            bSend = TRUE;
            continue;
        }
        // Only a try, so a lock held elsewhere cannot stop the timeout from being counted; bSend
        // stays set and the write is attempted on the next round.
        if (bSend && MutexTryLock(&m_IO_Send)) {
            if (uart_get_porthandle(UART_PORT_2) != -1) {
                // The text and its terminating NUL in one write.
                uart_write_buffer(UART_PORT_2, reinterpret_cast<const U8*>(sentence), sentenceLen + 1);
            } else if (!bRefusedShown) {
                PortRefused(pData);
                // With a closed port the tries still run to their end, but the refusal is printed
                // once per command.
                bRefusedShown = TRUE;
            }
            bSend = FALSE;
            MutexUnlock(&m_IO_Send);
        }
        if (IO_bCOM_vFetchLastCommandRX() == expected) {
            // Using up the letter makes the next command with the same letter wait for its own
            // reply, as with the three "s" commands in a row in IO_Init.
            IO_bCOM_vUpdateLastCommandRX(0);
            return TRUE;
        }
        ThreadSleepCurrent(10);
    }
    dbgprintf("IOB| //-------FAILED TO SAFELY SEND %s\n\n", pData);
    IO_bCOM_vUpdateLastCommandRX(0);
    return FALSE;
}

BOOL IO_SendCommand(const char* pData)
{
    if (!s_bSendLockReady.load(std::memory_order_acquire))
        return FALSE;
    // Three retries of 100 ms make four windows, so a silent board holds the caller for a little
    // over 400 ms.
    return IO_SendCommandSafe(pData, 3, 100);
}

BOOL IO_Send(const char* pData)
{
    // Sends the text as it stands, adding only a carriage return and a NUL. The caller supplies
    // "$", "*" and the digits, and no acknowledgement is awaited.
    if (!pData || !s_bSendLockReady.load(std::memory_order_acquire))
        return FALSE;
    const size_t len = strnlen(pData, IO_SENTENCE_MAX + 1);
    // At most 149 characters, so that the text with its carriage return stays within
    // IO_SENTENCE_MAX.
    if (len > IO_SENTENCE_MAX - 1)
        return FALSE;
    char text[IO_SENTENCE_MAX + 2];
    memcpy(text, pData, len);
    text[len] = '\r';
    text[len + 1] = 0;
    if (!MutexLock(&m_IO_Send))
        return FALSE;
    dbgprintf("IO_Send: :%s:\n", text);
    BOOL bResult = FALSE;
    if (!PortRefused(pData))
        bResult = uart_write_buffer(UART_PORT_2, reinterpret_cast<const U8*>(text), static_cast<U32>(len + 2));
    MutexUnlock(&m_IO_Send);
    return bResult;
}

// ---- Start-up burst ------------------------------------------------------------------
namespace {

// Appends the same field group u32Count times to the head. A format with a single conversion uses
// u32A and ignores u32B.
void SendFieldsCommand(const char* pcHead, U32 u32Count, const char* pcFieldFormat, U32 u32A, U32 u32B, U8 u8Retries,
                       U16 u16Timeout)
{
    char body[IO_BODY_MAX + 1];
    int n = snprintf(body, sizeof(body), "%s", pcHead);
    // snprintf returns the length it wanted to write, so n can pass the end of the buffer; the
    // test on n then ends the loop before the remaining size would go negative.
    for (U32 i = 0; i < u32Count && n > 0 && n < static_cast<int>(sizeof(body)); ++i)
        n += snprintf(body + n, sizeof(body) - static_cast<size_t>(n), pcFieldFormat, u32A, u32B);
    IO_SendCommandSafe(body, u8Retries, u16Timeout);
}

}  // namespace

// Calling this again has no effect. The ready flag is stored with release after MutexCreate, so a
// thread that sees it set also sees the finished lock.
void IO_vCreateLocks(void)
{
    CreateCharacterLock();
    std::call_once(s_onceSendLock, [] {
        MutexCreate(&m_IO_Send);
        s_bSendLockReady.store(true, std::memory_order_release);
    });
}

// The locks come first because without them each send returns FALSE at once. Results are not
// checked: a command without an answer costs its full waiting time, and the burst then goes on
// with the next one.
void IO_Init(void)
{
    IO_vCreateLocks();

    IO_SendCommandSafe("s,00", 5, 50);
    IO_SendCommandSafe("s,03", 5, 50);
    IO_SendCommandSafe("s,00", 5, 50);
    IO_vRequestIOBSleepState();
    IO_SendCommand("t,FF,FF,FF,FFFF,FFFF");
    IO_SendCommand("W");
    IO_SendCommand("H,0,0,0,0,0");
    IO_SendCommand("j");
    IO_SendCommand("J");
    IO_SendCommand("Q");
    IO_SendCommand("y");
    IO_SendCommand("V,1");
    IO_SendCommand("N");
    IO_SendCommand("B");
    IO_SendCommand("P");
    IO_vRequestIOBSleepState();
    // Gives "F,1" followed by nine times ",FFFF", 48 characters. The longest bodies here, "Y" and
    // "G" with six pairs, have 61 and stay well below IO_BODY_MAX.
    SendFieldsCommand("F,1", 9, ",%04X", 0xFFFF, 0, 5, 75);
    SendFieldsCommand("L", 9, ",%04X", 0, 0, 5, 75);
    SendFieldsCommand("O", 6, ",%04X", 0, 0, 5, 75);
    SendFieldsCommand("K", 6, ",%04X", 0, 0, 5, 75);
    SendFieldsCommand("Y", 6, ",%04X,%04X", 0xFFFF, 0, 5, 75);
    SendFieldsCommand("G", 6, ",%04X,%04X", 0xFFFF, 0, 5, 75);
    IO_SendCommand("t,FF,FF,FF,FFFF,FFFF");
}

// ---- The "IOB COM" task ------------------------------------------------------------------
namespace {

bool TaskQuit()
{
    return s_pTaskRow && s_pTaskRow->quit.load() != task_RUN;
}

// An entry that cannot be fetched, or holds a value other than 1, counts as not requested.
BOOL EntryIsOne(DBINDEX eIndex)
{
    U32 value = 0;
    return H_DATABASE_bFetchU32(eIndex, &value) && value == 1 ? TRUE : FALSE;
}

// Checks the file, prepares the board, enters the boot loader, writes the records, and sends the
// closing commands only when the writing succeeded.
void RunFirmwareUpdate()
{
    dbgprintf("\n\n\n\nIOB_UPDATE_REQUESTED\n\n\n");
    if (!IO_FW_bCheckFile()) {
        // A file that cannot be written: the board keeps its application
        // and is not restarted.
        bFWIOUpdateCompleted = 1;
        return;
    }
    IO_SetSleepModeCycleTime(0);
    IO_vRequestIOBSleepState();
    IO_SendCommand("V,0");
    IO_vRequestIOBSleepState();
    IO_JumpToBootloader();
    IO_SendCommand("W");
    const BOOL bDone = IO_UpdateFirmware();
    // Set on success and on failure alike: it tells that the update has ended, not that it worked.
    bFWIOUpdateCompleted = 1;
    if (bDone) {
        IO_SendCommandSafe("x", 5, 50);
        IO_SendCommand("V,1");
        IO_vRequestIOBSleepState();
        IO_SendCommand("W");
    }
}

}  // namespace

void IO_COM_vTaskCycle(void)
{
    // While the halt entry is 1 nothing is sent from this cycle; only a quit request leaves the
    // wait early.
    while (EntryIsOne(IOB_HALT_REQUESTS)) {
        if (TaskQuit())
            return;
        ThreadSleepCurrent(10);
    }
    if (EntryIsOne(IOB_UPDATE_REQUESTED)) {
        RunFirmwareUpdate();
        // Cleared after the update has ended, also when the file was refused; otherwise the next
        // pass would start it again.
        H_DATABASE_vUpdateU32(IOB_UPDATE_REQUESTED, 0, NORMAL_PRIORITY, 255);
        return;
    }
    IO_vRequestAnalogInputState();
    ThreadSleepCurrent(20);
    IO_vRequestDigitalInputState();
    ThreadSleepCurrent(20);
    if (IO_bSendDigitalOutCommand(FALSE))
        ThreadSleepCurrent(20);
    // Reading and clearing in one step keeps a request that is raised while the command is being
    // sent; it is served on the next pass.
    if (s_bRequestRTCTime.exchange(FALSE)) {
        IO_SendCommandSafe("B", 2, 50);
        ThreadSleepCurrent(20);
    }
    if (s_bRequestResetStatistics.exchange(FALSE)) {
        IO_SendCommandSafe("P", 2, 50);
        ThreadSleepCurrent(20);
    }
    // Unlike the two requests above, this one is not cleared here. Until it is withdrawn elsewhere
    // or the task quits, the cycle stays in this loop and the inputs are not polled.
    while (s_bRequestStatistics.load() && !TaskQuit()) {
        IO_SendCommandSafe("p", 2, 50);
        ThreadSleepCurrent(20);
    }
}

// Runs at least one pass, and exactly one when there is no task row.
void IO_COM_vTask(void)
{
    do {
        IO_COM_vTaskCycle();
    } while (!TaskQuit() && s_pTaskRow);
}

void* IO_COM_xInit(void* p)
{
    s_pTaskRow = static_cast<taskSettings*>(p);
    // The burst waits for acknowledgements decoded by "UART RX". That thread waits at
    // pThreadsWallSpecial and not at the wall below, so it does not depend on this task getting
    // through.
    IO_Init();
    H_DATABASE_vUpdateU32(SWITCH_E_STOP, 0, EXTERNAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(STANDBY_IN_PROGRESS, 0, NORMAL_PRIORITY, 255);
    const char* name = s_pTaskRow ? s_pTaskRow->name : "IOB COM";
    dbgprintf(TASK_WALL_AT, name);
    pthread_barrier_wait(&pThreadsWall);
    dbgprintf(TASK_WALL_THROUGH, name);
    if (s_pTaskRow)
        IO_COM_vTask();
    return nullptr;
}

void* vUARTRX(void* p)
{
    (void)p;
    dbgprintf(TASK_WALL_AT_SPECIAL, "UART RX");
    pthread_barrier_wait(&pThreadsWallSpecial);
    dbgprintf(TASK_WALL_THROUGH_SPECIAL, "UART RX");
    // There is no quit test: the thread runs as long as the process. The 5 ms pause adds to the
    // time before a sender sees its acknowledgement.
    for (;;) {
        UARTDecode();
        ThreadSleepCurrent(5);
    }
    return nullptr;
}
