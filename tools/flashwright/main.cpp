// flashwright: the I/O board update tool. Updates the board's firmware from
// a Motorola S-record file, shows the board's versions or sends one command
// sentence, over the board's serial port. Run it only while the display
// program is not running: nothing shares the port between them.
#include <assert.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "Platforms/K10/multithread.h"
#include "Platforms/K10/platform_types.h"
#include "Platforms/host/host.h"
#include "Port/System/database.h"
#include "Port/System/dbindex.h"
#include "app/iob_fwupdate.h"
#include "app/iob_internal.h"
#include "app/iob_link.h"

namespace flashwright {

// ---- Settings of this tool -----------------------------------------------------------
constexpr U8 kTtl = 255;
// Atomic because main sets it while parsing options and the IOB COM thread reads it in
// IO_FW_ProcessFile.
std::atomic<BOOL> bForceUpdate{FALSE};  // -f: no version check

void vPrintInfo(void)
{
    printf("flashwright version: 1.05\nUsage: flashwright [-u <Path to FW (.s19) File>]\n\n\tu: Update IOB\n\ti: Get "
           "IOB info (does not update)\n\tf: Force update (skip version check)\n\tc: Send command string\n");
    fflush(stdout);
}

// Can be called from any thread: exit ends the whole process, whatever the other threads are
// doing. The update path relies on this, since main never returns from its waiting loop.
[[noreturn]] void Exit(int code)
{
    fflush(stdout);
    fflush(stderr);
    exit(code);
}

// ---- Delays ----------------------------------------------------------------------------
void vTaskDelay(U32 msecs)
{
    // The limit also keeps the microsecond product small: 14999 ms gives 14999000, well inside 32
    // bits.
    assert(msecs < 15000 && "msecs < 15000");
    usleep(static_cast<useconds_t>(msecs) * 1000u);
}

// ---- Serial side -------------------------------------------------------------------------
int fd = -1;
// Start line for the threads that use the link or the database; H_TASK_vStartAllTask sets it up
// and must run before any thread waits on it.
pthread_barrier_t stStartWall;
// Held for the write of one sentence, so that two senders cannot mix their bytes; it is not held
// while waiting for the reply.
pthread_mutex_t mSend = PTHREAD_MUTEX_INITIALIZER;

// Returns TRUE only when every byte was accepted by the port. After a partial write it goes on
// from the first unsent byte: if 6 of 10 are taken, the next write offers the last 4.
BOOL UARTSend(const U8* pData, U32 dataLen)
{
    if (fd < 0 || !pData)
        return FALSE;
    U32 done = 0;
    while (done < dataLen) {
        const ssize_t n = write(fd, pData + done, dataLen - done);
        if (n > 0) {
            done += static_cast<U32>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The port is non-blocking, so a full output queue shows as EAGAIN. Waiting up to 100
            // ms for room avoids a busy loop.
            struct pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return FALSE;
        }
    }
    return TRUE;
}

// One sentence at a time; waits for a reply of the same letter, sending
// again after each time-out.
BOOL IO_SendCommandSafe(const char* pData, U8 u8Retries, U16 u16RetryTimeoutms)
{
    if (!pData || !pData[0])
        return FALSE;
    char sentence[IO_SENTENCE_MAX + 1];
    const U32 len = IO_u32FrameSentence(pData, sentence, sizeof(sentence));
    if (len == 0) {
        printf("IOB| command too long, not sent\n");
        return FALSE;
    }
    // The reply is matched by letter alone, upper and lower case being different commands; its
    // contents are not compared.
    const char expected = pData[0];
    // The first try is not counted as a retry: 3 retries of 50 ms make 4 sends and about 200 ms
    // before giving up.
    for (U32 attempt = 0; attempt < static_cast<U32>(u8Retries) + 1; ++attempt) {
        // Cleared before sending, so that a letter left by an earlier reply is not taken for this
        // one.
        IO_bCOM_vUpdateLastCommandRX(0);
        pthread_mutex_lock(&mSend);
        UARTSend(reinterpret_cast<const U8*>(sentence), len + 1);  // the text and its NUL
        pthread_mutex_unlock(&mSend);
        const U32 start = get_uptime_milliseconds();
        // The unsigned difference stays right when the millisecond counter wraps between start and
        // now.
        while (get_uptime_milliseconds() - start <= u16RetryTimeoutms) {
            if (IO_bCOM_vFetchLastCommandRX() == expected) {
                IO_bCOM_vUpdateLastCommandRX(0);
                return TRUE;
            }
            usleep(2000);
        }
    }
    printf("IOB| //-------FAILED TO SAFELY SEND %s\n\n", pData);
    return FALSE;
}

BOOL IO_SendCommand(const char* pData)
{
    return IO_SendCommandSafe(pData, 3, 50);
}

// Must run before the receive thread starts: it resets the ring indices and counters without any
// locking and opens the descriptor that thread polls. A port that cannot be opened ends the
// program.
void UARTInit(void)
{
    guiSci0ReadBufferIndex.store(0);
    guiSci0WriteBufferIndex.store(0);
    guiSci0TotalMessages.store(0);
    guiSci0LostMessages.store(0);
    guiSci0BadMessages.store(0);
    const std::string path = host_path("/dev/ttySP2");
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        perror("/dev/ttySP2");
        Exit(-1);
    }
    struct termios tio;
    // Zeroing leaves the other control characters disabled on Linux, so that no data byte acts as
    // erase or kill.
    memset(&tio, 0, sizeof(tio));
    tio.c_cflag = CS8 | CREAD | CLOCAL | CRTSCTS;
    tio.c_iflag = IGNPAR;
    tio.c_oflag = 0;
    // Line mode: a read returns at most one finished line, so UARTRX gets whole lines instead of
    // loose bytes.
    tio.c_lflag = ICANON;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // Carriage return is not translated to newline here, so it has to be named as a line end
    // itself for a read to complete on it.
    tio.c_cc[VEOL] = '\r';
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    tcflush(fd, TCIFLUSH);
}

// Receive thread. It does not wait at the start wall and may run before the barrier exists. The
// one second poll time-out only sends it round the loop again.
void* UARTRX(void*)
{
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        const int r = poll(&p, 1, 1000);
        if (r < 0) {
            if (errno != EINTR)
                perror("poll");
            continue;
        }
        if (r == 0 || !(p.revents & POLLIN))
            continue;
        U8 buf[255];
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n > 0)
            _UARTProcess(buf, static_cast<U32>(n));
    }
    return nullptr;
}

// Of the board's replies the tool reads only the versions; every letter
// counts as the acknowledgement of the command with that letter.
void IO_DecodeRx(const char* pcRXMessage, U32 u32length)
{
    if (!pcRXMessage || u32length < 2)
        return;
    // The letter stands at index 1, behind the sentence's first character, hence the minimum
    // length of 2.
    const char letter = pcRXMessage[1];
    if (letter == 'W') {
        const char mode = u32length > 3 ? pcRXMessage[3] : 0;
        // The version at 5 belongs to the program now running and the one at 10 to the other. With
        // mode 'b', "0A" at 5 and "15" at 10 mean bootloader 10 and application 21; with 'm' the
        // roles are exchanged.
        const U32 at5 = IO_u32HexField(pcRXMessage, u32length, 5, 2);
        const U32 at10 = IO_u32HexField(pcRXMessage, u32length, 10, 2);
        if (mode == 'b') {
            H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_BOOTLOADER_VERSION_NUMBER, at5, NORMAL_PRIORITY, kTtl);
            H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_IN_BOOTLOADER, 1, NORMAL_PRIORITY, kTtl);
            H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_APPLICATION_VERSION_NUMBER, at10, NORMAL_PRIORITY, kTtl);
        } else if (mode == 'm') {
            H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_APPLICATION_VERSION_NUMBER, at5, NORMAL_PRIORITY, kTtl);
            H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_IN_BOOTLOADER, 0, NORMAL_PRIORITY, kTtl);
            H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_BOOTLOADER_VERSION_NUMBER, at10, NORMAL_PRIORITY, kTtl);
        }
        H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_HARDWARE_VERSION_NUMBER,
                                             IO_u32HexField(pcRXMessage, u32length, 15, 2), NORMAL_PRIORITY, kTtl);
    }
    // Comes last on purpose: the sender waiting in IO_SendCommandSafe goes on as soon as it sees
    // the letter, and callers then fetch the versions stored above.
    IO_bCOM_vUpdateLastCommandRX(letter);
}

// The ring decoder: every complete sentence that passes the check is
// decoded, the others count as bad; each slot is cleared.
void UARTDecode(void)
{
    for (;;) {
        const U32 read = guiSci0ReadBufferIndex.load(std::memory_order_relaxed);
        // Equal indices mean an empty ring. The acquire load keeps the reads of the slot below
        // from moving ahead of this check.
        if (read == guiSci0WriteBufferIndex.load(std::memory_order_acquire))
            break;
        // One byte longer than a slot, because a full slot leaves no room for the terminating NUL.
        char text[UART_SLOT_SIZE + 1];
        U32 len = gauiSci0BufferLen[read];
        if (len > UART_SLOT_SIZE)
            len = UART_SLOT_SIZE;
        memcpy(text, gaucSci0Buffer[read], len);
        text[len] = 0;
        if (IO_VerifyMessage(text)) {
            H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_ACTIVE, 1, NORMAL_PRIORITY, kTtl);
            IO_DecodeRx(text, static_cast<U32>(strlen(text)));
        } else {
            guiSci0BadMessages.fetch_add(1, std::memory_order_relaxed);
        }
        memset(gaucSci0Buffer[read], 0, UART_SLOT_SIZE);
        // The slot is handed back only after it was copied and cleared; the release order makes
        // both visible before the new index. The index wraps at UART_RING_SLOTS.
        guiSci0ReadBufferIndex.store((read + 1) % UART_RING_SLOTS, std::memory_order_release);
    }
}

// Thread form of the decoder: it empties the ring, then sleeps 10 ms. That pause adds to each
// reply's delay, so command time-outs have to stay well above it.
void* UARTDecode(void*)
{
    for (;;) {
        UARTDecode();
        usleep(10000);
    }
    return nullptr;
}

void* UARTThread(void* p)
{
    pthread_barrier_wait(&stStartWall);
    return UARTDecode(p);
}

// Starts a thread halfway between the lowest and highest real-time priority; on Linux, with 1 to
// 99, that is 50.
BOOL StartFifoThread(void* (*entry)(void*), pthread_t* pThread)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    struct sched_param param = {};
    param.sched_priority = (sched_get_priority_max(SCHED_FIFO) + sched_get_priority_min(SCHED_FIFO)) / 2;
    // Without explicit scheduling the new thread would inherit the creator's policy and the two
    // settings below would be ignored.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    pthread_attr_setschedparam(&attr, &param);
    int rc = pthread_create(pThread, &attr, entry, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0)  // no right to real-time scheduling: ordinary scheduling
        rc = pthread_create(pThread, nullptr, entry, nullptr);
    return rc == 0 ? TRUE : FALSE;
}

// ---- Database (entries start lapsed; nothing is loaded or saved) ----------------------
BOOL Fetch(DBINDEX eIndex, U32* pu32Value)
{
    return H_DATABASE_bFetchU32(eIndex, pu32Value);
}

// Called by main before any thread exists, so no thread can look up an entry that has not been set
// up yet.
void H_DATABASE_InitializeDatabase(void)
{
    const DBINDEX entries[] = {IOB_IN_BOOTLOADER,   IOB_APPLICATION_VERSION_NUMBER, IOB_BOOTLOADER_VERSION_NUMBER,
                               IOB_HARDWARE_VERSION_NUMBER, IOB_UPDATE_REQUESTED, IOB_ACTIVE, IOB_HALT_REQUESTS};
    for (DBINDEX e : entries)
        H_DATABASE_vUpdateU32_NoEEPROMUpdate(e, 0xFFFFFFFFu, LOWEST_PRIORITY, DB_TTL_INVALID);
}

// Runs the time-to-live pass about once a second, the first one a second after the start wall
// opens.
void* H_DATABASE_xInit(void*)
{
    pthread_barrier_wait(&stStartWall);
    for (;;) {
        vTaskDelay(1000);
        H_DATABASE_vTTLPass();
    }
    return nullptr;
}

// ---- The link ------------------------------------------------------------------------------
BOOL IO_WipeFlashAll(void)
{
    const BOOL b = IO_SendCommand("e,FFFF");
    // The pause follows whether or not the board answered, so the next sentence comes at least 200
    // ms after the erase command.
    vTaskDelay(200);
    return b;
}

BOOL IO_JumpToBootloader(void)
{
    // The guard is a string literal joined to "Z," at compile time; the board's answer has to
    // carry the letter Z.
    return IO_SendCommandSafe("Z," IOB_BOOTLOADER_GUARD, 3, 50);
}

BOOL IO_vRequestIOBSleepState(void)
{
    return IO_SendCommandSafe("C", 3, 50);
}

BOOL IO_SetSleepModeCycleTime(U16 u16CycleTime_ms)
{
    BOOL bTooLarge = FALSE;
    char cmd[16];
    // The cycle code is one byte, sent as two hex digits: code 10 gives "s,0A". With the NUL this
    // takes 5 of the 16 bytes.
    snprintf(cmd, sizeof(cmd), "s,%02X", static_cast<unsigned>(IO_u8SleepCycleCode(u16CycleTime_ms, &bTooLarge)));
    return IO_SendCommandSafe(cmd, 3, 50);
}

void IO_vRequestRTCTime(void)
{
    IO_SendCommandSafe("B", 2, 50);
}

BOOL IO_bSendDigitalOutCommand(BOOL)
{
    return FALSE;
}

void _ReturnToMainApp(void)
{
}

// The file's firmware version from its first line: an S0 record whose count
// is 05 carries it in its two data bytes.
BOOL bFileVersion(const char* pcLine, U32* pu32Version)
{
    // Count 05 covers two address bytes, two data bytes and the checksum, which puts the data at
    // characters 8 to 11. For "S0050000010FEA" the digits are "010F"; only the low byte is kept,
    // so the version is 15.
    if (strncmp(pcLine, "S005", 4) != 0 || strlen(pcLine) < 12)
        return FALSE;
    char digits[5] = {pcLine[8], pcLine[9], pcLine[10], pcLine[11], 0};
    char* end = nullptr;
    const unsigned long v = strtoul(digits, &end, 16);
    if (*end != 0)
        return FALSE;
    *pu32Version = static_cast<U32>(v) & 0xFFu;
    return TRUE;
}

// Runs on the IOB COM thread: optional version check, check of the whole file, then preparation,
// erase and sending. Returns TRUE when the records were sent, and ends the program itself if the
// board needs no update.
BOOL IO_FW_ProcessFile(void)
{
    IO_FW_vSetProgress(0.0f);
    if (!IO_FW_OpenFile()) {
        printf("Cannot process file, unable to open firmware file.\n");
        return FALSE;
    }
    char line[IO_FW_READ_SIZE];
    if (!bForceUpdate.load()) {
        // The replies are not needed here directly: the decoder stores what "W" brings in the
        // database, and the fetches below show whether it arrived.
        IO_SendCommandSafe("x", 5, 50);
        IO_SendCommandSafe("W", 3, 50);
        if (IO_FW_bReadPiece(fptrFirmware, line)) {
            U32 fileVersion = 0;
            if (!bFileVersion(line, &fileVersion)) {
                printf("Invalid S0 record! Forcing update...\n");
            } else {
                printf("File FW Version: %u\n", static_cast<unsigned>(fileVersion));
                U32 app = 0;
                U32 boot = 1;
                const BOOL bApp = Fetch(IOB_APPLICATION_VERSION_NUMBER, &app);
                const BOOL bBoot = Fetch(IOB_IN_BOOTLOADER, &boot);
                // Skipping needs all three: a known version, not older than the file's, and the
                // application running. With file version 15, a board at 16 is left alone, one at
                // 14 is updated, and one sitting in its bootloader is updated whatever its
                // version.
                if (bApp && (app & 0xFFu) >= fileVersion && bBoot && boot == 0) {
                    printf("IOB at version %u. Update not needed.\n", static_cast<unsigned>(app & 0xFFu));
                    IO_FW_CloseFile();
                    Exit(0);
                }
                if (bApp)
                    printf("Current App version: %u\n", static_cast<unsigned>(app & 0xFFu));
                else
                    printf("Could not detect IOB App version.\n");
            }
        }
    }
    // The whole file is checked before the board's application is erased.
    U32 count = 0;
    // The version check may have read the first line, so the verification has to start again from
    // the top.
    rewind(fptrFirmware);
    if (!IO_FW_bVerifyFile(fptrFirmware, &count)) {
        IO_FW_CloseFile();
        return FALSE;
    }
    printf("Preparing for update...\n");
    // The order matters from here: the jump to the bootloader comes before the erase, and the
    // erase before the first record. The function's result rests on IO_FW_bSendRecords alone.
    IO_SetSleepModeCycleTime(0);
    IO_vRequestIOBSleepState();
    IO_SendCommandSafe("V,0", 3, 50);
    IO_vRequestIOBSleepState();
    IO_JumpToBootloader();
    // Asked again after the jump, so that the database entries follow the program now answering.
    IO_SendCommandSafe("W", 3, 50);
    IO_WipeFlashAll();
    const BOOL bSent = IO_FW_bSendRecords(fptrFirmware, count, "IOB Update: %3.1f%%\r", IO_SendCommandSafe);
    if (bSent)
        printf("\nIOB Update Complete!\n");
    else
        printf("\n");
    IO_FW_CloseFile();
    return bSent;
}

BOOL IO_UpdateFirmware(void)
{
    return IO_FW_ProcessFile();
}

void IO_Init(void)
{
    IO_vCreateLocks();
}

// An entry that cannot be fetched counts as not 1, so a lapsed halt or update request has no
// effect.
BOOL EntryIsOne(DBINDEX eIndex)
{
    U32 v = 0;
    return Fetch(eIndex, &v) && v == 1 ? TRUE : FALSE;
}

// Waits while a halt is requested, then looks for an update request every 50 ms. It handles one
// request at most: each path after IO_UpdateFirmware ends the program, with 0 on success and -1 on
// failure.
void IO_COM_vTask(void)
{
    for (;;) {
        while (EntryIsOne(IOB_HALT_REQUESTS))
            vTaskDelay(10);
        if (!EntryIsOne(IOB_UPDATE_REQUESTED)) {
            vTaskDelay(50);
            continue;
        }
        if (!IO_UpdateFirmware())
            Exit(-1);
        bFWIOUpdateCompleted = 1;
        IO_SendCommandSafe("x", 5, 50);
        IO_SendCommandSafe("V,1", 3, 100);
        IO_vRequestIOBSleepState();
        // Refreshes the version entry, so that the number printed below comes from the board after
        // the update.
        IO_SendCommandSafe("W", 3, 100);
        U32 app = 0;
        if (Fetch(IOB_APPLICATION_VERSION_NUMBER, &app))
            printf("IOB New App Version:\t%u\n", static_cast<unsigned>(app & 0xFFu));
        H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_UPDATE_REQUESTED, 0, NORMAL_PRIORITY, kTtl);
        Exit(0);
    }
}

void* IO_COM_xInit(void*)
{
    // The locks are created before the wall, so no thread that has passed it can use the link
    // without them.
    IO_Init();
    pthread_barrier_wait(&stStartWall);
    IO_COM_vTask();
    return nullptr;
}

// ---- Task table ----------------------------------------------------------------------------
struct TOOL_TASK
{
    const char* name;
    // Thread entry; it is called with a null argument and has to wait at the start wall exactly
    // once.
    void* (*entry)(void*);
};
constexpr TOOL_TASK stTASK_SETTINGS[] = {
    {"DatabaseTTL", H_DATABASE_xInit},
    {"IOB COM", IO_COM_xInit},
};

void H_TASK_vStartAllTask(void)
{
    // Four parties: the two tasks of the table, the UART decode thread and main. A further task
    // that waits at the wall needs a higher count, and with too few parties everyone waits for
    // ever.
    pthread_barrier_init(&stStartWall, nullptr, 4);
    for (const TOOL_TASK& t : stTASK_SETTINGS) {
        if (strlen(t.name) > 16) {
            fprintf(stderr, "Task name in stTASK_SETTINGS too long\n");
            assert(strlen(t.name) <= 16);
            Exit(-1);
        }
        pthread_t thread;
        if (pthread_create(&thread, nullptr, t.entry, nullptr) != 0) {
            printf("ERROR:%s: %s\n", "H_TASK_vStartAllTask", t.name);
            sleep(10);
            Exit(-1);
        }
        // Nobody joins these threads; they run until the process exits.
        pthread_detach(thread);
    }
}

void kova_main(void)
{
    // Returns as soon as the threads are created; they stay at the wall until main and the decoder
    // arrive.
    H_TASK_vStartAllTask();
}

// ---- Modes -----------------------------------------------------------------------------------
[[noreturn]] void ShowInfo(void)
{
    printf("Sending IOB Version request.\n");
    // Up to six sends with about 100 ms each. On success the decoder has already stored the values
    // fetched below.
    IO_SendCommandSafe("W", 5, 100);
    U32 app = 0, boot = 0, inBoot = 0, hw = 0;
    const BOOL bApp = Fetch(IOB_APPLICATION_VERSION_NUMBER, &app);
    const BOOL bBoot = Fetch(IOB_BOOTLOADER_VERSION_NUMBER, &boot);
    const BOOL bIn = Fetch(IOB_IN_BOOTLOADER, &inBoot);
    const BOOL bHw = Fetch(IOB_HARDWARE_VERSION_NUMBER, &hw);
    // One of the two versions is enough, but the running mode and the hardware version must both
    // be known.
    if ((!bApp && !bBoot) || !bIn || !bHw) {
        printf("Error fetching IOB version!\n");
        Exit(-1);
    }
    if (inBoot == 1) {
        printf("IOB in Bootloader\n");
        printf("IOB Booloader Version:\t%u\n", static_cast<unsigned>(boot & 0xFFu));
    } else {
        printf("IOB App Version:\t%u\n", static_cast<unsigned>(app & 0xFFu));
        printf("IOB Booloader Version:\t%u\n", static_cast<unsigned>(boot & 0xFFu));
        printf("IOB HW Version:\t\t%u\n", static_cast<unsigned>(hw & 0xFFu));
    }
    Exit(0);
}

// Brings up the database, the port, the receiver, the tasks and the decoder in that order, then
// reads the options and carries out one mode. Every mode ends through Exit, so it does not return.
int main(int argc, char** argv)
{
    // Line buffering also when the output goes to a pipe or file, so messages appear as they are
    // finished.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    H_DATABASE_InitializeDatabase();
    UARTInit();
    pthread_t rx;
    if (!StartFifoThread(UARTRX, &rx)) {
        printf("ERROR:%s: %s\n", "UARTInit", "UART RX");
        Exit(-1);
    }
    // Has to come before the decode thread is started, because it initialises the barrier that
    // thread waits on.
    kova_main();
    pthread_t decode;
    if (!StartFifoThread(UARTThread, &decode)) {
        printf("ERROR:%s: %s\n", "main", "UART Decode");
        Exit(-1);
    }
    // Past this point the locks exist and the decoder is released, so a command sent from here can
    // get its reply.
    pthread_barrier_wait(&stStartWall);

    BOOL bInfo = FALSE;
    const char* pcPath = nullptr;
    const char* pcCommand = nullptr;
    // Silences getopt's own messages; the default case prints them instead.
    opterr = 0;
    int c;
    while ((c = getopt(argc, argv, "abfiu:c:")) != -1) {
        switch (c) {
        case 'a':
        // -a and -b are accepted and ignored.
        case 'b':
            break;
        case 'f':
            bForceUpdate.store(TRUE);
            break;
        case 'i':
            bInfo = TRUE;
            break;
        case 'u':
            pcPath = optarg;
            break;
        case 'c':
            pcCommand = optarg;
            break;
        default:
            if (optopt == 'u')
                fprintf(stderr, "Option -%c requires an argument.\n", optopt);
            else if (isprint(optopt))
                fprintf(stderr, "Unknown option `-%c'.\n", optopt);
            else
                fprintf(stderr, "Unknown option character `\\x%x'.\n", static_cast<unsigned>(optopt));
            vPrintInfo();
            Exit(-1);
        }
    }
    // If several modes are given, -i wins over -u, and -u over -c. All options are read first, so
    // -f works before or after -u.
    if (bInfo)
        ShowInfo();
    if (pcPath) {
        IO_UpdateIOBFWFilePath(const_cast<char*>(pcPath));
        if (!acIOBFWFilePath[0]) {
            printf("Cannot process file, unable to open firmware file.\n");
            Exit(-1);
        }
        // Hands the job to the IOB COM thread, which polls this entry. The path and the force flag
        // must be set before it.
        H_DATABASE_vUpdateU32_NoEEPROMUpdate(IOB_UPDATE_REQUESTED, 1, NORMAL_PRIORITY, kTtl);
        // Keeps the process alive during the update; the IOB COM thread ends it with the exit
        // code.
        for (;;)
            usleep(100);
    }
    if (pcCommand) {
        // A missing reply shows in the line IO_SendCommandSafe prints, not in the exit code.
        IO_SendCommandSafe(pcCommand, 5, 100);
        Exit(0);
    }
    printf("Argument Error!\n");
    vPrintInfo();
    Exit(-1);
}

}  // namespace flashwright

int main(int argc, char** argv)
{
    return flashwright::main(argc, argv);
}
