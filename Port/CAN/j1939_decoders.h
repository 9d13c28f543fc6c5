// J1939 decoders: broadcast and diagnostic parameter groups into database
// entries and the fault list; each takes one received record.
#pragma once

#include "Port/CAN/can_types.h"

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
void vDM1ActiveTroubleCodesTier4(struct tag_CanReceive* pMsg);
void vDM2PreviouslyActiveTroubleCodesTier4(struct tag_CanReceive* pMsg);
void vDecode_DM27_PendingDTCs(struct tag_CanReceive* pMsg);
void vDecode_DM32_EmissionLevelExceedance(struct tag_CanReceive* pMsg);
void vDECODE_PGN_F005_ELEC_TRANS_CONTROLLER_2(struct tag_CanReceive* pMsg);
void vDECODE_PGN_DE00_TRIP_RESET(struct tag_CanReceive* pMsg);
