// Least form of the engine-maker dispatch: no template has a maker decoder
// yet, so the frame is ignored.
#include "Port/Engines/engine_maker_dispatch.h"

void h_EngineProprietary_vDecodePGN(U32 u32PGN, struct tag_CanReceive* pMsg) {
  (void)u32PGN;
  (void)pMsg;
}
