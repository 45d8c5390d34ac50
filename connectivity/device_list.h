/* The connected devices as the natives see them: the device-list text and
 * copies of one device's record. */
#ifndef DRAVEL_DEVICE_LIST_H
#define DRAVEL_DEVICE_LIST_H

#include <stdint.h>

#include "halbrek/halbrek.h"

/* Room for one device-list entry, its terminator included. */
enum { kDeviceEntrySize = 128 };

/* A new malloc'd string holding a then b; NULL counts as empty. NULL when
 * out of memory. */
char* concatStrings(const char* a, const char* b);

/* A copy of the (last) device that has a connection with that ID: the
 * record, its own serial number text and its connection records (without
 * their names, which belong to the library). NULL when none has it or a
 * query fails. */
DeviceEntry* findDeviceById(int32_t deviceId);
void freeDeviceCopy(DeviceEntry* copy);

/* The medium of the last connection of the device with that ID. */
uint32_t DeviceList_MediumOf(const DeviceEntry* device, int32_t deviceId);

/* Formats "<name> (ID:<id>)" in modified UTF-8 into out. A name too long
 * for the entry is cut, the ID always stays. */
void DeviceList_FormatEntry(const ConnectionEntry* connection, char out[kDeviceEntrySize]);

/* The entries of every connection on that medium, in the library's order,
 * joined by "," as a malloc'd text. NULL when there is no device (the
 * records are then not queried), none matched, a query failed or memory
 * ran out. */
char* DeviceList_Describe(HALBHandle hDM, uint32_t medium);

#endif
