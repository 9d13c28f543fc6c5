// J1939 decoders: broadcast and diagnostic parameter groups into database
// entries, the fault list and the DM27 and DM32 tables; each takes one
// received record and reads all eight of its data bytes.
#pragma once

#include "Port/CAN/can_types.h"
#include "Port/System/dbindex.h"

void vEEC1EngineParameters(struct tag_CanReceive* pMsg);
void vDECODE_PGN_F003_EEC_2(struct tag_CanReceive* pMsg);
void vDECODE_PGN_F002_ELEC_TRANS_CONTROLLER_1(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEDF_ELECTRONIC_ENGINE_CONTROLLER_3(struct tag_CanReceive* pMsg);
void vET1(struct tag_CanReceive* pMsg);
void vEFL_P1(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEDB_ENG_FLUID_LEV_PRES_2(struct tag_CanReceive* pMsg);
void vHOURS(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEB1_ECU_HISTORY(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEE9_FUEL_CONSUMPTION(struct tag_CanReceive* pMsg);
void vLFE1(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEB3_FUEL_INFORMATION_LIQUID(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEF5_AMBIENT_CONDITIONS(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEF6_INLET_EXHAUST_CONDITIONS(struct tag_CanReceive* pMsg);
void vVEP1(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS(struct tag_CanReceive* pMsg);
void vDD(struct tag_CanReceive* pMsg);
void vJ1939_OperatorIndicators(struct tag_CanReceive* pMsg);
void vSHUTDN(struct tag_CanReceive* pMsg);
void vAT1S(struct tag_CanReceive* pMsg);
void vAT1T1I(struct tag_CanReceive* pMsg);
void vDPFC1RegenStatus(struct tag_CanReceive* pMsg);
void vSCRSC_SCRSystemCleaning(struct tag_CanReceive* pMsg);
void vDLCC1DirectLampControlCommand(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FE6A_ENGINE_FUEL_LUBE(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FE8C_AUXILIARY_ANALOG_INFO(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FE91_FUEL_LEAKAGE(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FE9A_TURBOCHARGER_INFO_2(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FDB2_AFTERTREAMENT_1_INTERMEDIATE_GAS(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FDB4_AFTERTREAMENT_1_INTAKE_GAS_2(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEA3_EXHAUST_PORT_TEMPERATURE_1(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEA4_ENGINE_TEMPERATURE_2(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEBD_FAN_DRIVE(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEDD_TURBOCHARGER(struct tag_CanReceive* pMsg);
void vDECODE_PGN_FEDE_AIR_START_PRESSURE(struct tag_CanReceive* pMsg);
void h_candecode_vTel_Status(struct tag_CanReceive* pMsg);
void Actuator_SystemStatusReport_Message(struct tag_CanReceive* pMsg);
void vNewRotaryBoardMessage(struct tag_CanReceive* pMsg);
void vTDA(struct tag_CanReceive* pMsg);
void vTrans(struct tag_CanReceive* pMsg);

// The time and local offset of a time/date message: FALSE (and nothing
// set) when a time or date field is outside its range or not available.
// A local offset byte outside its range (minutes -59 to +59, hours -24 to
// +23, both offset by 125) is taken from the stored setting, else as 0.
BOOL h_candecode_bDecodeTDA(const U8* pau8Data, U32* pu32Epoch, long* pliOffset);

// Diagnostic groups, one trouble code per call (bytes 2 to 5; DM32 from
// byte 0). The transport reception calls the DM1, DM2 and DM27 decoders once
// per code of a multi-packet message, with u4DataLength set to the
// message's total size.
void vDM1ActiveTroubleCodesTier4(struct tag_CanReceive* pMsg);
void vDM2PreviouslyActiveTroubleCodesTier4(struct tag_CanReceive* pMsg);
void vDecode_DM27_PendingDTCs(struct tag_CanReceive* pMsg);
void vDecode_DM32_EmissionLevelExceedance(struct tag_CanReceive* pMsg);

// In no dispatch row; they do nothing.
void vDECODE_PGN_F005_ELEC_TRANS_CONTROLLER_2(struct tag_CanReceive* pMsg);
void vDECODE_PGN_DE00_TRIP_RESET(struct tag_CanReceive* pMsg);

// The SPN of a trouble code in bytes 2 to 5 of pau8Data. Method 0: the
// current layout. Method 1: the old layout chosen by NV_J1939_SPN_VERSION
// (0 or 1; any other value the current layout); while that setting has
// lapsed *pu32DM1SPN is left as it was.
void vSPNConversionDecode(U8 u8DM1SPNConversionMethod, U32* pu32DM1SPN, U8* pau8Data);

// A lamp entry from a lamp status and flash pair: written only when the
// status is 1 (on): 2 for flash 0 (slow), 3 for flash 1 (fast), 1 for any
// other flash value (steady); priority 1, time-to-live 255 for REDLEDSTATUS
// and 10 s for any other entry.
void vSetLedMode(const DBINDEX dbIndex, const U8 u8LampStatus, const U8 u8Flashing);

// The lamp code handed to the fault list for the lamp bytes 0 and 1 of a
// DM1: red stop lamp first (5 slow, 6 fast, 4 steady), else the amber
// warning lamp (2 slow, 3 fast, 1 steady), else 0.
U8 h_candecode_u8DM1LampCode(const U8* pau8Data);
