// Least form of the request handler: no request is answered yet.
#include "Port/CAN/request.h"

void vRQST(struct tag_CanReceive* pMsg) { (void)pMsg; }
