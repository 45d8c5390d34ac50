/* The bridge's one connection state for the whole process. The natives are
 * called from one Java thread at a time; only the device callback reads
 * pEventHandler from the library's thread, hence the atomic. */
#ifndef DRAVEL_CONNECTION_STATE_H
#define DRAVEL_CONNECTION_STATE_H

#include <stdint.h>

#include <atomic>

#include "halbrek/halbrek.h"

class HALBEventHandler;

extern HALBHandle hDMHandle;                          /* device management, 0 when none */
extern HALBHandle hFSHandle;                          /* file-system connection, 0 when none */
extern std::atomic<HALBEventHandler*> pEventHandler;  /* NULL when none */
extern int32_t bServiceLayerConnected;                /* set by a connect that registered; never cleared */
extern bool bLibraryInitialized;                      /* a HALBTerminate is owed */

#endif
