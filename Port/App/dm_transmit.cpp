// DM1 and DM2 of the panel's own faults, and the DM27 and DM32 tables.
#include "Port/App/dm_transmit.h"

#include <cstdio>
#include <cstring>

#include "Port/App/fault_messages.h"
#include "Port/CAN/can_transmit.h"
#include "Port/COMPAT/rtos.h"
#include "Port/System/database.h"

// The 29 blocks of 8 bytes each hold a sequence number and seven payload bytes. Sending reads them
// without the list lock, so multi-packet sends must follow one another, as they do in the fault
// task's pass.
U8 s_au8PacketBuffer[DM_PACKET_BUFFER_BYTES];
DM27MESSAGE stDM27Messages[DM_TABLE_ENTRIES];
DM32MESSAGE stDM32Messages[DM_TABLE_ENTRIES];

namespace {

constexpr U8 DM_TP_DATA_BYTES = 7;
constexpr U8 DM_MAX_PACKETS = DM_PACKET_BUFFER_BYTES / 8;
static_assert(DM_MAX_PACKETS == 29, "29 transport packets hold 50 codes");
// With 50 slots the payload is 4 * 50 + 2 = 202 bytes, and 29 packets of 7 bytes offer 203.
static_assert(4 * FAULT_MESSAGE_SLOTS + 2 <= DM_MAX_PACKETS * DM_TP_DATA_BYTES, "the packet buffer holds 50 codes");

// Entries are claimed from the front and cleared all together, so the used ones are the first
// s_u8NumberOfFaults without a gap, and the count also bounds lookups by position.
U8 s_u8NumberOfFaults = 0;      // DM27 entries
U8 s_u8NumberOfDM32Faults = 0;  // DM32 entries

// The entry of a code in a DM27 or DM32 table: the one with the same source
// address and code, else the first free one, claimed for it (address and code
// set, the count raised). *pbIsNew tells which; nullptr when the table is full.
// Called with the fault list locked.
template <typename Entry>
Entry* findOrClaim(Entry* pTable, U8* pu8Count, U8 u8SourceAddress, U32 u32Spn, U8 u8Fmi, bool* pbIsNew)
{
    for (U8 i = 0; i < DM_TABLE_ENTRIES; i++) {
        Entry& entry = pTable[i];
        // An entry with SPN 0 and FMI 0 counts as free, so callers must turn that pair away before
        // they get here.
        const bool bUsed = entry.u19SPNNumber != 0 || entry.u5FMINumber != 0;
        if (bUsed) {
            if (entry.u8FaultSourceAddress == u8SourceAddress && entry.u19SPNNumber == u32Spn &&
                entry.u5FMINumber == u8Fmi) {
                *pbIsNew = false;
                return &entry;
            }
            continue;
        }
        entry.u8FaultSourceAddress = u8SourceAddress;
        entry.u19SPNNumber = u32Spn;
        entry.u5FMINumber = u8Fmi;
        if (*pu8Count < DM_TABLE_ENTRIES) {
            (*pu8Count)++;
        }
        *pbIsNew = true;
        return &entry;
    }
    return nullptr;
}

// The code at a position of a DM27 or DM32 table holding u8Count entries.
template <typename Entry>
BOOL codeByPosition(const Entry* pTable, const U8& u8Count, U8 u8FaultPosition, U32* pu32SPN, U8* pu8FMI)
{
    // The count comes by reference so that it is read after the lock is taken; passed by value it
    // could be out of date by then. A position at or past the count returns FALSE and leaves the
    // outputs untouched, and either output pointer may be null.
    t_FaultMessage_vLockList();
    BOOL bFound = FALSE;
    if (u8FaultPosition < u8Count && u8FaultPosition < DM_TABLE_ENTRIES) {
        if (pu32SPN != nullptr) {
            *pu32SPN = pTable[u8FaultPosition].u19SPNNumber;
        }
        if (pu8FMI != nullptr) {
            *pu8FMI = pTable[u8FaultPosition].u5FMINumber;
        }
        bFound = TRUE;
    }
    t_FaultMessage_vUnlockList();
    return bFound;
}

// The number of entries of a DM27 or DM32 table, read under the list lock.
U8 countLocked(const U8& u8Count)
{
    t_FaultMessage_vLockList();
    const U8 u8Value = u8Count;
    t_FaultMessage_vUnlockList();
    return u8Value;
}

// Empties a DM27 or DM32 table.
template <typename Entry, size_t N>
void clearTable(Entry (&table)[N], U8* pu8Count)
{
    t_FaultMessage_vLockList();
    std::memset(table, 0, sizeof(table));
    *pu8Count = 0;
    t_FaultMessage_vUnlockList();
}

// A code as it goes into a message.
struct DmCode
{
    U32 u32SPN;
    U8 u8FMI;
    U8 u8OccCount;
    U8 u8LEDControl;
};

bool qualifies(const FAULTMESSAGESS& slot, DMNUMBER eDM)
{
    if (!slot.bFaultSlotUsed) {
        return false;
    }
    if (eDM == DM_1) {
        return slot.bFaultActive && slot.FaultSource == INTERNAL_FAULT;
    }
    return !slot.bFaultActive;
}

// Copies the qualifying slots in slot order (caller holds the list lock).
U8 collectCodes(DMNUMBER eDM, DmCode* pCodes)
{
    // pCodes needs room for FAULT_MESSAGE_SLOTS entries, because every slot may qualify.
    U8 u8Count = 0;
    for (const FAULTMESSAGESS& slot : stFaultMessages) {
        if (qualifies(slot, eDM)) {
            pCodes[u8Count].u32SPN = slot.u19SPNNumber;
            pCodes[u8Count].u8FMI = slot.u5FMINumber;
            pCodes[u8Count].u8OccCount = slot.u7OccCount;
            pCodes[u8Count].u8LEDControl = slot.u1LEDControl;
            u8Count++;
        }
    }
    return u8Count;
}

// The SPN goes low byte first, with its top three bits above the FMI in the third byte: SPN 100000
// (0x186A0) with FMI 3 and count 5 gives A0 86 23 05.
void putCode(U8* p, U32 u32SPN, U8 u8FMI, U8 u8OccCount)
{
    p[0] = static_cast<U8>(u32SPN);
    p[1] = static_cast<U8>(u32SPN >> 8);
    p[2] = static_cast<U8>(((u32SPN >> 16) & 0x07u) << 5 | (u8FMI & 0x1Fu));
    p[3] = static_cast<U8>(u8OccCount & 0x7Fu);
}

U32 pgnOf(DMNUMBER eDM)
{
    return eDM == DM_1 ? DM1_PGN : DM2_PGN;
}

BOOL fetchOurAddress(U8* pu8Address)
{
    U32 u32Address = 0;
    // The value is handed over even when the fetch returns FALSE; the single-frame sender uses it
    // anyway, while the transport senders go by the result.
    const BOOL bValid = H_DATABASE_bFetchU32(NV_OUR_ADDRESS, &u32Address);
    *pu8Address = static_cast<U8>(u32Address);
    return bValid;
}

}  // namespace

void h_DM_vLampBytes(U8 u8LEDControl, U8* pu8LampStatus, U8* pu8LampFlash)
{
    static constexpr U8 s_au8Status[8] = {0x00, 0x04, 0x04, 0x04, 0x10, 0x10, 0x10, 0x00};
    static constexpr U8 s_au8Flash[8] = {0x00, 0x0C, 0x00, 0x04, 0x30, 0x00, 0x10, 0x00};
    // Masking keeps the index within the eight rows, so code 9 reads the same row as code 1.
    const U8 u8Code = u8LEDControl & 0x07u;
    *pu8LampStatus = s_au8Status[u8Code];
    *pu8LampFlash = s_au8Flash[u8Code];
}

U8 u8CalculateNumberOfPackets(U8 u8NumberOfCodes)
{
    // Two lamp bytes plus four per code, rounded up to whole packets: 2 codes make 10 bytes and
    // (10 + 6) / 7 = 2 packets; 50 codes make 202 bytes and 29 packets.
    const U32 u32Size = 4u * u8NumberOfCodes + 2u;
    return static_cast<U8>((u32Size + DM_TP_DATA_BYTES - 1) / DM_TP_DATA_BYTES);
}

void h_SendSingleDMMessage(U32 u32SPN, U8 u8FMI, U8 u8OccCount, U8 u8LEDControl, DMNUMBER eDMessageNumber)
{
    if (eDMessageNumber != DM_1 && eDMessageNumber != DM_2) {
        return;
    }
    U8 au8Data[8];
    h_DM_vLampBytes(u8LEDControl, &au8Data[0], &au8Data[1]);
    putCode(&au8Data[2], u32SPN, u8FMI, u8OccCount);
    // One code fills six bytes, two for lamps and four for the code; the last two carry 0xFF, the
    // J1939 filler.
    au8Data[6] = 0xFF;
    au8Data[7] = 0xFF;
    U8 u8Address = 0;
    (void)fetchOurAddress(&u8Address);  // single frames go out with the stored address
    H_CANTRANSMIT_vSend(pgnOf(eDMessageNumber), DM_SINGLE_PRIORITY, u8Address, au8Data, ENGINE_BUS, 1);
}

void t_FaultMessage_vSendFaultMessage(DMNUMBER eDMessageNumber)
{
    DmCode stCode{};
    bool bFound = false;
    // The first qualifying slot is copied under the lock and sent after its release, so this
    // function does not hold the lock during the CAN call. When no slot qualifies nothing goes
    // out, whereas t_FaultMessages_u16SendFaultMessage then sends an empty code.
    t_FaultMessage_vLockList();
    for (const FAULTMESSAGESS& slot : stFaultMessages) {
        if (qualifies(slot, eDMessageNumber)) {
            stCode = {slot.u19SPNNumber, static_cast<U8>(slot.u5FMINumber), slot.u7OccCount,
                      static_cast<U8>(slot.u1LEDControl)};
            bFound = true;
            break;
        }
    }
    t_FaultMessage_vUnlockList();
    if (bFound) {
        h_SendSingleDMMessage(stCode.u32SPN, stCode.u8FMI, stCode.u8OccCount, stCode.u8LEDControl, eDMessageNumber);
    }
}

void t_FaultMessage_vLoadPacketBuffer(DMNUMBER eDMessageNumber)
{
    DmCode astCodes[FAULT_MESSAGE_SLOTS];
    // The caller may already hold this lock, as t_FaultMessages_u16SendFaultMessage does; that
    // works only because the lock is recursive.
    t_FaultMessage_vLockList();
    const U8 u8Count = collectCodes(eDMessageNumber, astCodes);
    // This is the highest lamp code over all active faults of the list, not just over the codes
    // collected above.
    const U8 u8Highest = t_FaultMessage_u8LEDControlHighestPrioity();
    t_FaultMessage_vUnlockList();

    U8 au8Payload[DM_MAX_PACKETS * DM_TP_DATA_BYTES];
    // 0xFF pads the unused end: 2 codes fill 10 of the 14 bytes in two packets, and the last 4
    // stay 0xFF.
    std::memset(au8Payload, 0xFF, sizeof(au8Payload));
    h_DM_vLampBytes(u8Highest, &au8Payload[0], &au8Payload[1]);
    for (U8 i = 0; i < u8Count; i++) {
        // Codes run on across packet borders: the second one takes payload bytes 6 to 9, one in
        // the first packet and three in the second.
        putCode(&au8Payload[2 + 4 * i], astCodes[i].u32SPN, astCodes[i].u8FMI, astCodes[i].u8OccCount);
    }
    for (U8 packet = 0; packet < DM_MAX_PACKETS; packet++) {
        s_au8PacketBuffer[packet * 8] = static_cast<U8>(packet + 1);
        std::memcpy(&s_au8PacketBuffer[packet * 8 + 1], &au8Payload[packet * DM_TP_DATA_BYTES], DM_TP_DATA_BYTES);
    }
}

void h_vStartMultipleDMSend(U16 u16MessageSize, U8 u8PaketCount, DMNUMBER eDMessageNumber)
{
    U8 u8Address = 0;
    if (!fetchOurAddress(&u8Address)) {
        return;
    }
    U8 au8Data[8];
    // Size and PGN go low byte first: a DM1 with 2 codes announces size 0A 00, 2 packets and, for
    // 65226 (0xFECA), CA FE 00.
    au8Data[0] = DM_TP_BAM_CONTROL;
    au8Data[1] = static_cast<U8>(u16MessageSize);
    au8Data[2] = static_cast<U8>(u16MessageSize >> 8);
    au8Data[3] = u8PaketCount;
    au8Data[4] = 0xFF;
    const U32 u32PGN = (eDMessageNumber == DM_1 || eDMessageNumber == DM_2) ? pgnOf(eDMessageNumber) : 0;
    au8Data[5] = static_cast<U8>(u32PGN);
    au8Data[6] = static_cast<U8>(u32PGN >> 8);
    au8Data[7] = static_cast<U8>(u32PGN >> 16);
    H_CANTRANSMIT_vSend(DM_TP_CM_PGN, DM_TRANSPORT_PRIORITY, u8Address, au8Data, ENGINE_BUS, 1);
}

U16 t_FaultMessages_u16SendFaultMessage(DMNUMBER eDMessageNumber)
{
    if (eDMessageNumber != DM_1 && eDMessageNumber != DM_2) {
        return 0;
    }
    if (eDMessageNumber == DM_1) {
        // This counts active faults of every source, while the DM1 carries only the panel's own,
        // so the two numbers can differ.
        H_DATABASE_vUpdateU32(DM_FAULT_ACTIVE, t_FaultMessages_u8NumberOfActiveFaults(), NORMAL_PRIORITY, 2);
    }
    // Count, pick and load under one hold of the list, so that the message
    // carries one consistent set of codes.
    DmCode stFirst{};
    t_FaultMessage_vLockList();
    DmCode astCodes[FAULT_MESSAGE_SLOTS];
    const U8 u8Count = collectCodes(eDMessageNumber, astCodes);
    if (u8Count == 1) {
        stFirst = astCodes[0];
    } else if (u8Count >= 2) {
        // The loader collects the codes again; the lock still held here makes its set the same one
        // u8Count was taken from.
        t_FaultMessage_vLoadPacketBuffer(eDMessageNumber);
    }
    t_FaultMessage_vUnlockList();

    if (u8Count == 0) {
        // An all-zero code tells the other nodes that there is no fault;
        // t_FaultMessage_vUpdateExternalFault reads it the same way.
        h_SendSingleDMMessage(0, 0, 0, 0, eDMessageNumber);
        return 0;
    }
    if (u8Count == 1) {
        h_SendSingleDMMessage(stFirst.u32SPN, stFirst.u8FMI, stFirst.u8OccCount, stFirst.u8LEDControl,
                              eDMessageNumber);
        return 0;
    }
    const U8 u8Packets = u8CalculateNumberOfPackets(u8Count);
    h_vStartMultipleDMSend(static_cast<U16>(4u * u8Count + 2u), u8Packets, eDMessageNumber);
    for (U8 packet = 0; packet < u8Packets; packet++) {
        // The wait comes before each packet, the first included, so the announcement is followed
        // by a gap too. 2 packets take 100 ms, 29 take 1450 ms.
        vTaskDelay(DM_PACKET_WAIT_MS);
        U8 u8Address = 0;
        if (fetchOurAddress(&u8Address)) {
            H_CANTRANSMIT_vSend(DM_TP_DT_PGN, DM_TRANSPORT_PRIORITY, u8Address, &s_au8PacketBuffer[packet * 8],
                                ENGINE_BUS, 1);
        }
    }
    return static_cast<U16>(DM_PACKET_WAIT_MS * u8Packets);
}

// ---- DM27 ------------------------------------------------------------------------
void h_DM27_AddMessage(U8 u8SourceAddress, U32 u32SPN, U8 u8FMI, U8 u8OccuranceCount)
{
    // Masked before the search, since an entry holds only 19 and 5 bits; a larger value would
    // never match its own entry and would claim another one on each report.
    const U32 u32Spn = u32SPN & 0x7FFFFu;
    const U8 u8Fmi = u8FMI & 0x1Fu;
    if (u32Spn == 0 && u8Fmi == 0) {
        return;
    }
    t_FaultMessage_vLockList();
    bool bIsNew = false;
    DM27MESSAGE* pEntry = findOrClaim(stDM27Messages, &s_u8NumberOfFaults, u8SourceAddress, u32Spn, u8Fmi, &bIsNew);
    // A known code keeps the occurrence count it first came with. The listing below is printed
    // only after a new code or when the table is full.
    if (pEntry != nullptr && !bIsNew) {
        t_FaultMessage_vUnlockList();
        return;
    }
    if (pEntry != nullptr) {
        pEntry->u7OccCount = u8OccuranceCount & 0x7Fu;
    }
    for (U8 i = 0; i < DM_TABLE_ENTRIES; i++) {
        const DM27MESSAGE& entry = stDM27Messages[i];
        if (entry.u19SPNNumber != 0 && entry.u5FMINumber != 0) {
            std::printf("\33[33mi: %u | SA: %u spn: %u fmi: %u oc: %u\33[0m\n\r", static_cast<unsigned>(i),
                        static_cast<unsigned>(entry.u8FaultSourceAddress), static_cast<unsigned>(entry.u19SPNNumber),
                        static_cast<unsigned>(entry.u5FMINumber), static_cast<unsigned>(entry.u7OccCount));
        }
    }
    t_FaultMessage_vUnlockList();
}

U8 h_DM27_u8NumberOfPendingFaults(void)
{
    return countLocked(s_u8NumberOfFaults);
}

BOOL h_DM27_vPopulateQRInfoByPosition(U8 u8FaultPosition, U32* pu32SPN, U8* u8FMI)
{
    return codeByPosition(stDM27Messages, s_u8NumberOfFaults, u8FaultPosition, pu32SPN, u8FMI);
}

void h_DM27_vClearTable(void)
{
    clearTable(stDM27Messages, &s_u8NumberOfFaults);
}

// ---- DM32 ------------------------------------------------------------------------
void h_DM32_AddMessage(U8 u8SourceAddress, U32 u32SPN, U8 u8FMI, U16 u16TotalActiveTimeRaw,
                       U16 u16TotalPreviouslyActiveTimeRaw, U8 u8TimeUntilDerateRaw)
{
    const U32 u32Spn = u32SPN & 0x7FFFFu;
    const U8 u8Fmi = u8FMI & 0x1Fu;
    if (u32Spn == 0 && u8Fmi == 0) {
        return;
    }
    t_FaultMessage_vLockList();
    bool bIsNew = false;
    DM32MESSAGE* pEntry =
        findOrClaim(stDM32Messages, &s_u8NumberOfDM32Faults, u8SourceAddress, u32Spn, u8Fmi, &bIsNew);
    // A known DM32 code takes the new times on each report, where a known DM27 code is left alone.
    if (pEntry != nullptr) {
        pEntry->u16TotalActiveTimeRaw = u16TotalActiveTimeRaw;
        pEntry->u16TotalPreviouslyActiveTimeRaw = u16TotalPreviouslyActiveTimeRaw;
        pEntry->u8TimeUntilDerateRaw = u8TimeUntilDerateRaw;
        if (!bIsNew) {
            t_FaultMessage_vUnlockList();
            return;
        }
    }
    for (U8 i = 0; i < DM_TABLE_ENTRIES; i++) {
        const DM32MESSAGE& entry = stDM32Messages[i];
        if (entry.u19SPNNumber != 0 && entry.u5FMINumber != 0) {
            // The table keeps raw values and only the printout scales them, for example raw 10 to
            // 2.0 at 0.2 a step and raw 8 to 2.0 at 0.25.
            std::printf("\33[33mDM32: %u | SA: %u spn: %u fmi: %u active: %f prevact: %f derate: %f\33[0m\n\r",
                        static_cast<unsigned>(i), static_cast<unsigned>(entry.u8FaultSourceAddress),
                        static_cast<unsigned>(entry.u19SPNNumber), static_cast<unsigned>(entry.u5FMINumber),
                        entry.u16TotalActiveTimeRaw * 0.2, entry.u16TotalPreviouslyActiveTimeRaw * 0.2,
                        entry.u8TimeUntilDerateRaw * 0.25);
        }
    }
    t_FaultMessage_vUnlockList();
}

U8 h_DM32_u8NumberOfPendingFaults(void)
{
    return countLocked(s_u8NumberOfDM32Faults);
}

BOOL h_DM32_vPopulateQRInfoByPosition(U8 u8FaultPosition, U32* pu32SPN, U8* u8FMI)
{
    return codeByPosition(stDM32Messages, s_u8NumberOfDM32Faults, u8FaultPosition, pu32SPN, u8FMI);
}

void h_DM32_vClearTable(void)
{
    clearTable(stDM32Messages, &s_u8NumberOfDM32Faults);
}
