#include "connectivity/connection_state.h"

HALBHandle hDMHandle = 0;
HALBHandle hFSHandle = 0;
std::atomic<HALBEventHandler*> pEventHandler(nullptr);
int32_t bServiceLayerConnected = 0;
bool bLibraryInitialized = false;
