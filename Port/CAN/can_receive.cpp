/*
 * Takes received CAN records off a queue and hands each to the decoder for its parameter group. A
 * task entry creates its queue, publishes the handle, registers it with q_setReceive and then
 * loops: pop, work out the group, look it up in a sorted table, call the handler. Groups without a
 * row go to the engine-maker decoder. The lookup is a binary search, so the order of the table is
 * checked at compile time. The queue must exist and be registered before the engine task passes
 * the start barrier.
 */
#include "Port/CAN/can_receive.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Platforms/K10/multithread.h"
#include "Platforms/host/host.h"
#include "Port/CAN/binary_data_transfer.h"
#include "Port/CAN/can_transmit.h"
#include "Port/CAN/j1939_decoders.h"
#include "Port/CAN/proprietary_config.h"
#include "Port/CAN/request.h"
#include "Port/CAN/transport.h"
#include "Port/COMPAT/can_glue.h"
#include "Port/Engines/engine_maker_dispatch.h"
#include "Port/System/database.h"
#include "Port/System/dbindex.h"
#include "Port/System/task.h"

// Atomic because the receive task stores the handle while other threads may read it; -1 means no
// queue yet.
std::atomic<q_handle> QueueENGBusCANReceive{-1};
std::atomic<q_handle> QueueKOVABusCANReceive{-1};

namespace {

// Common handler shape for the table; the small adapters below fit decoders with other argument
// lists to it.
typedef void (*PGNHANDLER_T)(CAN_BUS_SEL eBusSelect, tag_CanReceive* pMsg);

struct PGN_ROW {
  U32 u32PGN;
  PGNHANDLER_T pHandler;
};

// Handlers that take only the record.
template <void (*Decoder)(struct tag_CanReceive*)>
void recordOnly(CAN_BUS_SEL eBusSelect, tag_CanReceive* pMsg) {
  (void)eBusSelect;
  // The decoder is a template argument, so each table row gets its own plain function and no extra
  // pointer has to be stored.
  Decoder(pMsg);
}

void proprietaryConfig(CAN_BUS_SEL eBusSelect, tag_CanReceive* pMsg) {
  // Group 0xFFF0 serves two decoders, and a table group can have only one row, so both are called
  // here with the same record, the configuration decoder first.
  v65520KovaConfigMode(pMsg, eBusSelect);
  vRotaryEncoder2_Request_ADC_Counts(pMsg);
}

void binaryDataTransfer(CAN_BUS_SEL eBusSelect, tag_CanReceive* pMsg) { vL_BDT(pMsg, eBusSelect); }
void databaseCommand(CAN_BUS_SEL eBusSelect, tag_CanReceive* pMsg) { h_65525_DatabaseCommand(pMsg, eBusSelect); }

// The dispatch table, in ascending parameter-group order.
constexpr std::array<PGN_ROW, 50> kDispatch = {{
    {0xA200, recordOnly<vDecode_DM32_EmissionLevelExceedance>},
    {0xD500, recordOnly<vTDA>},
    {0xD700, binaryDataTransfer},
    {0xEA00, recordOnly<vRQST>},
    {0xEB00, recordOnly<vDecodeTPDT>},
    {0xEC00, recordOnly<vDecodeTPCM>},
    {0xF002, recordOnly<vDECODE_PGN_F002_ELEC_TRANS_CONTROLLER_1>},
    {0xF003, recordOnly<vDECODE_PGN_F003_EEC_2>},
    {0xF004, recordOnly<vEEC1EngineParameters>},
    {0xFC4A, recordOnly<vSCRSC_SCRSystemCleaning>},
    {0xFD07, recordOnly<vDLCC1DirectLampControlCommand>},
    {0xFD7B, recordOnly<vAT1S>},
    {0xFD7C, recordOnly<vDPFC1RegenStatus>},
    {0xFD82, recordOnly<vDecode_DM27_PendingDTCs>},
    {0xFDB2, recordOnly<vDECODE_PGN_FDB2_AFTERTREAMENT_1_INTERMEDIATE_GAS>},
    {0xFDB4, recordOnly<vDECODE_PGN_FDB4_AFTERTREAMENT_1_INTAKE_GAS_2>},
    {0xFE56, recordOnly<vAT1T1I>},
    {0xFE6A, recordOnly<vDECODE_PGN_FE6A_ENGINE_FUEL_LUBE>},
    {0xFE8C, recordOnly<vDECODE_PGN_FE8C_AUXILIARY_ANALOG_INFO>},
    {0xFE91, recordOnly<vDECODE_PGN_FE91_FUEL_LEAKAGE>},
    {0xFE9A, recordOnly<vDECODE_PGN_FE9A_TURBOCHARGER_INFO_2>},
    {0xFEA3, recordOnly<vDECODE_PGN_FEA3_EXHAUST_PORT_TEMPERATURE_1>},
    {0xFEA4, recordOnly<vDECODE_PGN_FEA4_ENGINE_TEMPERATURE_2>},
    {0xFEB1, recordOnly<vDECODE_PGN_FEB1_ECU_HISTORY>},
    {0xFEB3, recordOnly<vDECODE_PGN_FEB3_FUEL_INFORMATION_LIQUID>},
    {0xFEBD, recordOnly<vDECODE_PGN_FEBD_FAN_DRIVE>},
    {0xFECA, recordOnly<vDM1ActiveTroubleCodesTier4>},
    {0xFECB, recordOnly<vDM2PreviouslyActiveTroubleCodesTier4>},
    {0xFEDB, recordOnly<vDECODE_PGN_FEDB_ENG_FLUID_LEV_PRES_2>},
    {0xFEDD, recordOnly<vDECODE_PGN_FEDD_TURBOCHARGER>},
    {0xFEDE, recordOnly<vDECODE_PGN_FEDE_AIR_START_PRESSURE>},
    {0xFEDF, recordOnly<vDECODE_PGN_FEDF_ELECTRONIC_ENGINE_CONTROLLER_3>},
    {0xFEE4, recordOnly<vSHUTDN>},
    {0xFEE5, recordOnly<vHOURS>},
    {0xFEE9, recordOnly<vDECODE_PGN_FEE9_FUEL_CONSUMPTION>},
    {0xFEEE, recordOnly<vET1>},
    {0xFEEF, recordOnly<vEFL_P1>},
    {0xFEF2, recordOnly<vLFE1>},
    {0xFEF5, recordOnly<vDECODE_PGN_FEF5_AMBIENT_CONDITIONS>},
    {0xFEF6, recordOnly<vDECODE_PGN_FEF6_INLET_EXHAUST_CONDITIONS>},
    {0xFEF7, recordOnly<vVEP1>},
    {0xFEF8, recordOnly<vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS>},
    {0xFEFC, recordOnly<vDD>},
    {0xFEFF, recordOnly<vJ1939_OperatorIndicators>},
    {0xFF00, recordOnly<Actuator_SystemStatusReport_Message>},
    {0xFF1A, recordOnly<h_candecode_vTel_Status>},
    {0xFFF0, proprietaryConfig},
    {0xFFF1, recordOnly<vTrans>},
    {0xFFF5, databaseCommand},
    {0xFFF9, recordOnly<vNewRotaryBoardMessage>},
}};

// Proves the order that findRow's binary search depends on. The strict comparison also refuses
// duplicates, whose second row could never be reached. If the array size is larger than the number
// of rows, the spare rows are zero-filled, and their group 0 at the end fails the check too.
constexpr bool tableAscending() {
  for (size_t i = 1; i < kDispatch.size(); ++i) {
    if (kDispatch[i - 1].u32PGN >= kDispatch[i].u32PGN) return false;
  }
  return true;
}
static_assert(tableAscending(), "dispatch rows are in ascending, unique parameter-group order");
static_assert(kDispatch.front().u32PGN == 0xA200 && kDispatch.back().u32PGN == 0xFFF9, "first and last rows");

const PGN_ROW* findRow(U32 u32PGN) {
  // lower_bound gives the first row not below the group, which need not be a match: 0xF005 lands
  // on the 0xFC4A row, so the equality test after it is needed.
  auto it = std::lower_bound(kDispatch.begin(), kDispatch.end(), u32PGN,
                             [](const PGN_ROW& row, U32 pgn) { return row.u32PGN < pgn; });
  if (it == kDispatch.end() || it->u32PGN != u32PGN) return nullptr;
  // Points into the constant table, so the result stays valid for the life of the program.
  return &*it;
}

// One debug line the first time a parameter group arrives, so that the
// bus traffic reaching the panel can be seen on its console.
std::array<std::atomic<U32>, (1u << 18) / 32> s_seenPGN{};

// One bit per possible group: 18 bits give 262144 groups in 8192 words. Group 0xFEEE (65262) is
// word 2039, bit 14. The group must stay below 1 << 18, which holds for values from
// h_canreveice_u32PGN.
void noteFirstFrame(U32 u32PGN, const tag_CanReceive* pMsg) {
  U32 bit = 1u << (u32PGN % 32);
  // fetch_or returns the word as it was before, so when two threads bring the same new group only
  // one of them sees the bit clear and prints.
  if ((s_seenPGN[u32PGN / 32].fetch_or(bit) & bit) != 0) return;
  dbgprintf("CAN RX: first frame of PGN %u (0x%05X) from source %u\n", static_cast<unsigned>(u32PGN),
            static_cast<unsigned>(u32PGN), static_cast<unsigned>(pMsg->u8SourceAddress));
}

std::atomic<taskSettings*> s_pEngRxRow{nullptr};
std::atomic<taskSettings*> s_pKovaRxRow{nullptr};

// Handles records one at a time in arrival order. The quit flag is read only between records, so a
// task waiting in the pop notices it only after the pop returns; a failed pop also ends the loop.
// The row must outlive the task.
void runReceive(taskSettings* row, q_handle queue, CAN_BUS_SEL eBusSelect) {
  while (row->quit.load() == task_RUN) {
    tag_CanReceive record;
    if (q_pop_block(queue, &record) != 0) break;
    h_canreveice_vProcessMessage(eBusSelect, &record);
  }
}

}  // namespace

// Example: identifier 0xEAFF is below 0xF000, so the destination 0xFF is cleared and the 0xEA00
// row is found; 0xFEEE is kept whole because its low byte is part of the group number.
U32 h_canreveice_u32PGN(const tag_CanReceive* pMsg) {
  U32 u32Identifier = pMsg->u18Identifier;
  return u32Identifier < 0xF000u ? (u32Identifier & 0x3FF00u) : u32Identifier;
}

BOOL h_canreveice_bTableRow(U32 u32PGN) { return findRow(u32PGN) != nullptr ? TRUE : FALSE; }

// Runs on the receiving task, so a slow decoder delays the records queued behind it. The steps are
// note, forwarding hook, decode; the record is passed by pointer and is the same one throughout.
void h_canreveice_vProcessMessage(CAN_BUS_SEL eBusSelect, tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  U32 u32PGN = h_canreveice_u32PGN(pMsg);
  noteFirstFrame(u32PGN, pMsg);

  U32 u32ConfigActive = 0;
  H_DATABASE_bFetchU32(CONFIG_ACTIVE, &u32ConfigActive);
  (void)u32ConfigActive;  // read as on the panel; the forwarding hooks below forward nothing

  // The length picks the hook; other lengths, such as a transport message's total size, go
  // straight to the decoder.
  if (pMsg->u4DataLength == 8) {
    H_CANTRANSMIT_vRepeatMessage(pMsg, eBusSelect, 0);
  } else if (pMsg->u4DataLength == 3) {
    H_CANTRANSMIT_vRepeatMessage3Bytes(pMsg, eBusSelect, 0);
  }

  // A table row takes precedence: the engine-maker decoder sees only groups that have no row.
  if (const PGN_ROW* pRow = findRow(u32PGN)) {
    pRow->pHandler(eBusSelect, pMsg);
  } else {
    h_EngineProprietary_vDecodePGN(u32PGN, pMsg);
  }
}

void* T_CANRECEIVE_ENGBus_xInit(void* pvRow) {
  taskSettings* row = static_cast<taskSettings*>(pvRow);
  taskSettings* pExpected = nullptr;
  // Only the first entry finds the null pointer and stores its row. The pointer is not reset when
  // the task ends, so a later entry fails here as well.
  if (!s_pEngRxRow.compare_exchange_strong(pExpected, row)) {
    // Entered a second time in the life of the process: end the application.
    host_run("killall gauge");
    return nullptr;
  }
  // Create, publish and register before the barrier, so that a thread released by it finds the
  // receive path ready.
  q_handle queue = q_create(sizeof(tag_CanReceive), ENGBUS_RX_QUEUE_SLOTS);
  QueueENGBusCANReceive = queue;
  q_setReceive("T_CANRECEIVE_ENGBus_xInit", 0, queue);
  dbgprintf(TASK_WALL_AT, "T_CANRECEIVE_ENGBus_xInit");
  pthread_barrier_wait(&pThreadsWall);
  dbgprintf(TASK_WALL_THROUGH, "T_CANRECEIVE_ENGBus_xInit");
  runReceive(row, queue, ENGINE_BUS);
  return nullptr;
}

void* T_CANRECEIVE_KOVABus_xInit(void* pvRow) {
  taskSettings* row = static_cast<taskSettings*>(pvRow);
  // Unlike the engine-bus entry, this one has no guard against a second entry and does not wait at
  // the start barrier.
  s_pKovaRxRow = row;
  q_handle queue = q_create(sizeof(tag_CanReceive), ENGBUS_RX_QUEUE_SLOTS);
  QueueKOVABusCANReceive = queue;
  q_setReceive("T_CANRECEIVE_KOVABus_xInit", 1, queue);  // channel 1: ignored
  runReceive(row, queue, KOVA_BUS);
  return nullptr;
}
