/* The simulated phones: the subfolders of HALBREK_DEVICES and the
 * connections each one lists. */
#ifndef HALBREK_DEVICE_SCAN_H
#define HALBREK_DEVICE_SCAN_H

#include <stddef.h>
#include <stdint.h>

#include "halbrek/halbrek.h"

/* Serial numbers of the phones present, sorted bytewise. */
struct PhoneList {
    char** serials;
    uint32_t count;
};

/* Lists the phones present now (none when HALBREK_DEVICES is unset or not
 * a folder). False only when out of memory. */
bool DeviceScan_ListPhones(PhoneList* list);
void DeviceScan_FreePhones(PhoneList* list);

/* True when serial is one folder name (not hidden, no separator). */
bool DeviceScan_IsValidSerial(const char* serial);

/* Writes the phone's folder (HALBREK_DEVICES/serial) into out. False when
 * there is no devices folder, the serial is not valid or out is too small. */
bool DeviceScan_PhoneFolder(const char* serial, char* out, size_t outSize);

/* True while the phone's folder exists. */
bool DeviceScan_IsPresent(const char* serial);

/* Fills entry for the phone with its own copies of the serial number, the
 * connection records and the names. Lines of "connections" that do not
 * parse are skipped; a phone without the file has no connections.
 * False when out of memory (entry is then empty). */
bool DeviceScan_FillEntry(const char* serial, DeviceEntry* entry);

/* Frees what FillEntry put into entry and clears it. */
void DeviceScan_ClearEntry(DeviceEntry* entry);

#endif
