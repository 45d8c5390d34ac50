#include "connectivity/device_list.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "connectivity/connection_state.h"
#include "connectivity/wide_text.h"

namespace {

/* Queries the device records; on success the caller releases them with
 * DeviceList_Release. */
bool DeviceList_Query(HALBHandle hDM, DeviceEntry** devices, uint32_t* count)
{
    uint32_t n = 0;
    if (HALBQueryDeviceCount(hDM, &n) != 0 || n == 0)
        return false;
    DeviceEntry* records = (DeviceEntry*)calloc(n, sizeof(DeviceEntry));
    if (records == NULL)
        return false;
    uint32_t filled = n;
    if (HALBQueryDevices(hDM, &filled, records) != 0) {
        free(records);
        return false;
    }
    /* Only the records the library had room for can have been filled. */
    *count = filled < n ? filled : n;
    *devices = records;
    return true;
}

void DeviceList_Release(DeviceEntry* devices, uint32_t count)
{
    HALBReleaseDevices(count, devices);
    free(devices);
}

bool DeviceList_HasId(const DeviceEntry* device, int32_t deviceId)
{
    for (uint32_t j = 0; j < device->dwConnectionCount; j++) {
        if (device->pConnections[j].iDeviceID == deviceId)
            return true;
    }
    return false;
}

DeviceEntry* DeviceList_Copy(const DeviceEntry* device)
{
    DeviceEntry* copy = (DeviceEntry*)calloc(1, sizeof(DeviceEntry));
    if (copy == NULL)
        return NULL;
    const char* serial = device->pstrSerialNumber != NULL ? device->pstrSerialNumber : "";
    char* serialCopy = strdup(serial);
    ConnectionEntry* connections = NULL;
    if (device->dwConnectionCount > 0) {
        connections = (ConnectionEntry*)malloc(device->dwConnectionCount * sizeof(ConnectionEntry));
        if (connections != NULL) {
            memcpy(connections, device->pConnections, device->dwConnectionCount * sizeof(ConnectionEntry));
            for (uint32_t j = 0; j < device->dwConnectionCount; j++)
                connections[j].pstrDeviceName = NULL;
        }
    }
    if (serialCopy == NULL || (device->dwConnectionCount > 0 && connections == NULL)) {
        free(serialCopy);
        free(connections);
        free(copy);
        return NULL;
    }
    copy->pstrSerialNumber = serialCopy;
    copy->dwConnectionCount = device->dwConnectionCount;
    copy->pConnections = connections;
    return copy;
}

} // namespace

char* concatStrings(const char* a, const char* b)
{
    size_t la = a != NULL ? strlen(a) : 0;
    size_t lb = b != NULL ? strlen(b) : 0;
    char* s = (char*)malloc(la + lb + 1);
    if (s == NULL)
        return NULL;
    if (la > 0)
        memcpy(s, a, la);
    if (lb > 0)
        memcpy(s + la, b, lb);
    s[la + lb] = 0;
    return s;
}

DeviceEntry* findDeviceById(int32_t deviceId)
{
    DeviceEntry* devices;
    uint32_t count;
    if (!DeviceList_Query(hDMHandle, &devices, &count))
        return NULL;
    DeviceEntry* found = NULL;
    for (uint32_t i = 0; i < count; i++) {
        if (!DeviceList_HasId(&devices[i], deviceId))
            continue;
        freeDeviceCopy(found);
        found = DeviceList_Copy(&devices[i]);
        if (found == NULL)
            break;
    }
    DeviceList_Release(devices, count);
    return found;
}

void freeDeviceCopy(DeviceEntry* copy)
{
    if (copy == NULL)
        return;
    free((void*)copy->pstrSerialNumber);
    free(copy->pConnections);
    free(copy);
}

uint32_t DeviceList_MediumOf(const DeviceEntry* device, int32_t deviceId)
{
    uint32_t medium = 0;
    for (uint32_t j = 0; j < device->dwConnectionCount; j++) {
        if (device->pConnections[j].iDeviceID == deviceId)
            medium = device->pConnections[j].dwMedium;
    }
    return medium;
}

void DeviceList_FormatEntry(const ConnectionEntry* connection, char out[kDeviceEntrySize])
{
    static const HALBChar kNullName[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    char suffix[24];
    int suffixLen = snprintf(suffix, sizeof suffix, " (ID:%i)", (int)connection->iDeviceID);
    size_t room = kDeviceEntrySize - 1 - (size_t)suffixLen;
    const HALBChar* name = connection->pstrDeviceName != NULL ? connection->pstrDeviceName : kNullName;
    size_t n = WideText_PutModifiedUtf8(name, out, room);
    memcpy(out + n, suffix, (size_t)suffixLen + 1);
}

char* DeviceList_Describe(HALBHandle hDM, uint32_t medium)
{
    DeviceEntry* devices;
    uint32_t count;
    if (!DeviceList_Query(hDM, &devices, &count))
        return NULL;
    bool ok = true;
    char* text = NULL;
    for (uint32_t i = 0; i < count && ok; i++) {
        for (uint32_t j = 0; j < devices[i].dwConnectionCount && ok; j++) {
            const ConnectionEntry* c = &devices[i].pConnections[j];
            if (c->dwMedium != medium)
                continue;
            char entry[kDeviceEntrySize];
            DeviceList_FormatEntry(c, entry);
            char* withComma = text != NULL ? concatStrings(text, ",") : NULL;
            char* longer = (text == NULL || withComma != NULL) ? concatStrings(withComma, entry) : NULL;
            free(withComma);
            free(text);
            text = longer;
            ok = longer != NULL;
        }
    }
    DeviceList_Release(devices, count);
    return text;
}
