// Arbitrary records through every J1939 decoder, with the settings the
// decoders read (data sources, the old SPN layout, the tachometer factor,
// the third sender's assignment, the local offsets) also taken from the
// input. The bit-field helpers must read back what they placed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Port/App/fault_messages.h"
#include "Port/CAN/j1939_bits.h"
#include "Port/CAN/j1939_decoders.h"
#include "Port/System/database.h"

namespace {

typedef void (*DECODER)(struct tag_CanReceive*);

const DECODER kDecoders[] = {
    vEEC1EngineParameters, vDECODE_PGN_F003_EEC_2, vDECODE_PGN_F002_ELEC_TRANS_CONTROLLER_1,
    vDECODE_PGN_FEDF_ELECTRONIC_ENGINE_CONTROLLER_3, vET1, vEFL_P1, vDECODE_PGN_FEDB_ENG_FLUID_LEV_PRES_2, vHOURS,
    vDECODE_PGN_FEB1_ECU_HISTORY, vDECODE_PGN_FEE9_FUEL_CONSUMPTION, vLFE1, vDECODE_PGN_FEB3_FUEL_INFORMATION_LIQUID,
    vDECODE_PGN_FEF5_AMBIENT_CONDITIONS, vDECODE_PGN_FEF6_INLET_EXHAUST_CONDITIONS, vVEP1,
    vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS, vDD, vJ1939_OperatorIndicators, vSHUTDN, vAT1S, vAT1T1I, vDPFC1RegenStatus,
    vSCRSC_SCRSystemCleaning, vDLCC1DirectLampControlCommand, vDECODE_PGN_FE6A_ENGINE_FUEL_LUBE,
    vDECODE_PGN_FE8C_AUXILIARY_ANALOG_INFO, vDECODE_PGN_FE91_FUEL_LEAKAGE, vDECODE_PGN_FE9A_TURBOCHARGER_INFO_2,
    vDECODE_PGN_FDB2_AFTERTREAMENT_1_INTERMEDIATE_GAS, vDECODE_PGN_FDB4_AFTERTREAMENT_1_INTAKE_GAS_2,
    vDECODE_PGN_FEA3_EXHAUST_PORT_TEMPERATURE_1, vDECODE_PGN_FEA4_ENGINE_TEMPERATURE_2, vDECODE_PGN_FEBD_FAN_DRIVE,
    vDECODE_PGN_FEDD_TURBOCHARGER, vDECODE_PGN_FEDE_AIR_START_PRESSURE, h_candecode_vTel_Status,
    Actuator_SystemStatusReport_Message, vNewRotaryBoardMessage, vTDA, vTrans, vDM1ActiveTroubleCodesTier4,
    vDM2PreviouslyActiveTroubleCodesTier4, vDecode_DM27_PendingDTCs, vDecode_DM32_EmissionLevelExceedance,
    vDECODE_PGN_F005_ELEC_TRANS_CONTROLLER_2, vDECODE_PGN_DE00_TRIP_RESET,
};
constexpr size_t kDecoderCount = sizeof(kDecoders) / sizeof(kDecoders[0]);

// A setting written from four input bytes, or invalidated by the fifth.
const DBINDEX kSettings[] = {
    NV_ENGINE_TACH_DATA_SOURCE, NV_ENGINE_COOLANT_TEMP_DATA_SOURCE, NV_ENGINE_OIL_PRESSURE_DATA_SOURCE,
    NV_ENGINE_HOURS_DATA_SOURCE, NV_J1939_SPN_VERSION, NV_TACH_CALIBRATION_FACTOR, NV_SENDER_3_ASSIGNMENT,
    NV_LOCAL_HOUR_OFFSET_p125, NV_LOCAL_MINUTE_OFFSET_p125, ACTUATOR_f_POSITION,
};

constexpr size_t kRecordBytes = 12;  // decoder, source, length (2), data (8)

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_j1939_decoders: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t off = 0;
  if (size < 1) return 0;
  // Settings: a mask byte, then five bytes per selected setting.
  const uint8_t mask = data[off++];
  for (size_t i = 0; i < sizeof(kSettings) / sizeof(kSettings[0]) && off + 5 <= size; ++i) {
    if (((mask >> (i % 8)) & 1u) == 0) continue;
    U32 value;
    std::memcpy(&value, data + off, 4);
    H_DATABASE_vUpdateU32(kSettings[i], 0, OVERRIDE_PRIORITY, 0);
    H_DATABASE_vUpdateU32(kSettings[i], value, NORMAL_PRIORITY, data[off + 4] & 1u ? DB_TTL_FOREVER : 0);
    off += 5;
  }
  while (off + kRecordBytes <= size) {
    const uint8_t* r = data + off;
    off += kRecordBytes;
    tag_CanReceive record;
    std::memset(&record, 0, sizeof(record));
    record.u8SourceAddress = r[1];
    record.u4DataLength = static_cast<U16>(r[2] | (r[3] << 8));
    std::memcpy(record.au8Data, r + 4, 8);
    const tag_CanReceive copy = record;
    kDecoders[r[0] % kDecoderCount](&record);
    check(std::memcmp(&copy, &record, sizeof(record)) == 0, "a decoder changed its record");

    // The bit helpers on the same bytes: a field placed reads back.
    U8 bytes[8];
    std::memcpy(bytes, r + 4, 8);
    const U8 start = static_cast<U8>(r[0] % 64);
    U8 length = static_cast<U8>(1 + r[1] % 32);
    if (start + length > 64) length = static_cast<U8>(64 - start);
    const U32 value = static_cast<U32>(r[2]) | (static_cast<U32>(r[3]) << 8) | (static_cast<U32>(r[4]) << 16) |
                      (static_cast<U32>(r[5]) << 24);
    F_SPN_vSetBits(bytes, start, length, value);
    const U32 want = length == 32 ? value : (value & ((1u << length) - 1));
    check(F_SPN_u32readBits(bytes, start, length) == want, "a placed field does not read back");
  }
  // Keep the fault list from filling up across runs.
  t_FaultMessage_vClearAllFaults();
  return 0;
}
