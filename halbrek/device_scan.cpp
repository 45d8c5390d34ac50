/*
 * Turns the subfolders of the devices folder into a sorted list of serial numbers, and one phone's
 * "connections" text into a filled DeviceEntry. Nothing is cached: the environment and the disk
 * are read again on each query. DeviceScan_PhoneFolder checks the serial and builds the path that
 * listing, presence test and filling rely on. Missing folders and files count as empty, and
 * listing and filling fail only when memory runs out. Results are heap copies that the caller
 * gives back through DeviceScan_FreePhones or DeviceScan_ClearEntry, which also clean up
 * half-built results.
 */
#include "halbrek/device_scan.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "halbrek/utf.h"

namespace {

/* A connections file is a few lines; anything past this is not read. */
const size_t kMaxConnectionsFile = 64 * 1024;

// An empty variable counts as unset; otherwise phone paths would start at the file system's root.
// The string belongs to the environment and must not be freed.
const char* DeviceScan_Root()
{
    const char* root = getenv("HALBREK_DEVICES");
    return (root != NULL && root[0] != 0) ? root : NULL;
}

// qsort passes pointers to the array elements, which are themselves char*, hence the extra
// dereference.
int DeviceScan_CompareSerials(const void* a, const void* b)
{
    return strcmp(*(char* const*)a, *(char* const*)b);
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool DeviceScan_IsFolder(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

struct MediumName {
    const char* name;
    uint32_t medium;
};

// Names must match exactly, including case, so a line with "usb" is skipped.
const MediumName kMedia[] = {
    {"IRDA", HALB_MEDIUM_IRDA},
    {"RS232", HALB_MEDIUM_RS232},
    {"BLUETOOTH", HALB_MEDIUM_BLUETOOTH},
    {"USB", HALB_MEDIUM_USB},
};

/* Parses "<id> <medium> <name>" from line[0..len). */
bool DeviceScan_ParseLine(const char* line, size_t len, int32_t* id, uint32_t* medium,
                          const char** name, size_t* nameLen)
{
    // The line is not NUL-terminated, so the digits are copied here for strtoll.
    char buf[32];
    size_t p = 0;
    while (p < len && (line[p] == ' ' || line[p] == '\t'))
        p++;
    size_t start = p;
    if (p < len && line[p] == '-')
        p++;
    while (p < len && line[p] >= '0' && line[p] <= '9')
        p++;
    // At most 11 characters pass, just enough for "-2147483648", so the copy fits buf and strtoll
    // cannot overflow. A value such as 2147483648 passes this test and is refused by the range
    // check.
    if (p == start || p - start >= 12 || p >= len || (line[p] != ' ' && line[p] != '\t'))
        return false;
    memcpy(buf, line + start, p - start);
    buf[p - start] = 0;
    long long v = strtoll(buf, NULL, 10);
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    *id = (int32_t)v;
    while (p < len && (line[p] == ' ' || line[p] == '\t'))
        p++;
    start = p;
    while (p < len && line[p] != ' ' && line[p] != '\t')
        p++;
    bool known = false;
    for (const MediumName& m : kMedia) {
        // Comparing lengths first keeps "US" or "USB2" from matching "USB".
        if (strlen(m.name) == p - start && memcmp(m.name, line + start, p - start) == 0) {
            *medium = m.medium;
            known = true;
        }
    }
    if (!known)
        return false;
    // The rest of the line is the name, inner blanks included, and it may be empty. "7 USB My
    // Phone" gives id 7, HALB_MEDIUM_USB and a name of length 8. The name points into the line, so
    // the buffer must outlive its use.
    while (p < len && (line[p] == ' ' || line[p] == '\t'))
        p++;
    *name = line + p;
    *nameLen = len - p;
    return true;
}

/* Reads the whole connections file into a malloc'd buffer (NULL, size 0 when
 * there is none). False when out of memory. */
bool DeviceScan_ReadConnections(const char* folder, char** data, size_t* size)
{
    *data = NULL;
    *size = 0;
    char path[4096];
    if (snprintf(path, sizeof path, "%s/connections", folder) >= (int)sizeof path)
        return true;
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        return true;
    // The buffer is not NUL-terminated, so readers must go by size. An empty file still yields a
    // buffer that has to be freed.
    char* buf = (char*)malloc(kMaxConnectionsFile);
    if (buf == NULL) {
        fclose(f);
        return false;
    }
    *size = fread(buf, 1, kMaxConnectionsFile, f);
    fclose(f);
    *data = buf;
    return true;
}

} // namespace

// Refusing a leading dot also rules out "." and "..", and with no slash allowed the joined path
// names a direct child of the root.
bool DeviceScan_IsValidSerial(const char* serial)
{
    return serial != NULL && serial[0] != 0 && serial[0] != '.' && strchr(serial, '/') == NULL &&
           strlen(serial) < 256;
}

bool DeviceScan_PhoneFolder(const char* serial, char* out, size_t outSize)
{
    const char* root = DeviceScan_Root();
    if (root == NULL || !DeviceScan_IsValidSerial(serial))
        return false;
    int n = snprintf(out, outSize, "%s/%s", root, serial);
    // snprintf returns the length it needed, so n equal to outSize already means the last
    // character was cut.
    return n > 0 && (size_t)n < outSize;
}

bool DeviceScan_IsPresent(const char* serial)
{
    char folder[4096];
    return DeviceScan_PhoneFolder(serial, folder, sizeof folder) && DeviceScan_IsFolder(folder);
}

bool DeviceScan_ListPhones(PhoneList* list)
{
    list->serials = NULL;
    list->count = 0;
    const char* root = DeviceScan_Root();
    if (root == NULL)
        return true;
    DIR* dir = opendir(root);
    if (dir == NULL)
        return true;
    uint32_t capacity = 0;
    bool ok = true;
    struct dirent* de;
    while ((de = readdir(dir)) != NULL) {
        if (!DeviceScan_IsValidSerial(de->d_name))
            continue;
        char folder[4096];
        if (!DeviceScan_PhoneFolder(de->d_name, folder, sizeof folder) || !DeviceScan_IsFolder(folder))
            continue;
        // Capacity goes 8, 16, 32 and so on. The list takes over the new block at once, so the
        // cleanup after a later failure frees the right one.
        if (list->count == capacity) {
            uint32_t grown = capacity ? capacity * 2 : 8;
            char** more = (char**)realloc(list->serials, grown * sizeof(char*));
            if (more == NULL) {
                ok = false;
                break;
            }
            list->serials = more;
            capacity = grown;
        }
        char* copy = strdup(de->d_name);
        if (copy == NULL) {
            ok = false;
            break;
        }
        // The count rises only once the copy is stored, so DeviceScan_FreePhones never meets an
        // unset slot.
        list->serials[list->count++] = copy;
    }
    closedir(dir);
    if (!ok) {
        DeviceScan_FreePhones(list);
        return false;
    }
    // readdir promises no order, so sorting is what makes the result repeatable.
    if (list->count > 1)
        qsort(list->serials, list->count, sizeof(char*), DeviceScan_CompareSerials);
    return true;
}

void DeviceScan_FreePhones(PhoneList* list)
{
    for (uint32_t i = 0; i < list->count; i++)
        free(list->serials[i]);
    free(list->serials);
    list->serials = NULL;
    list->count = 0;
}

bool DeviceScan_FillEntry(const char* serial, DeviceEntry* entry)
{
    memset(entry, 0, sizeof *entry);
    char folder[4096];
    char* data = NULL;
    size_t size = 0;
    char* serialCopy = strdup(serial);
    if (serialCopy == NULL)
        return false;
    entry->pstrSerialNumber = serialCopy;
    // If no folder path can be built, the file is not read and the entry succeeds with its serial
    // number and no connections.
    if (DeviceScan_PhoneFolder(serial, folder, sizeof folder) && !DeviceScan_ReadConnections(folder, &data, &size)) {
        DeviceScan_ClearEntry(entry);
        return false;
    }
    /* Two passes: count the lines that parse, then fill the records. */
    for (int pass = 0; pass < 2; pass++) {
        // Both passes parse the same buffer in the same way, so the second finds as many lines as
        // the first counted and n stays inside the array.
        uint32_t n = 0;
        size_t p = 0;
        while (p < size) {
            size_t end = p;
            while (end < size && data[end] != '\n')
                end++;
            size_t len = end - p;
            if (len > 0 && data[p + len - 1] == '\r')
                len--;
            int32_t id;
            uint32_t medium;
            const char* name;
            size_t nameLen;
            if (DeviceScan_ParseLine(data + p, len, &id, &medium, &name, &nameLen)) {
                if (pass == 1) {
                    ConnectionEntry* c = &entry->pConnections[n];
                    HALBChar* wide = Utf_Utf8ToUtf16(name, nameLen);
                    if (wide == NULL) {
                        free(data);
                        DeviceScan_ClearEntry(entry);
                        return false;
                    }
                    c->iDeviceID = id;
                    c->dwMedium = medium;
                    c->pstrDeviceName = wide;
                    // Raised only after the record is complete, so clearing after a failed name
                    // conversion frees just the finished names.
                    entry->dwConnectionCount = n + 1;
                }
                n++;
            }
            p = end + 1;
        }
        if (pass == 0) {
            if (n == 0)
                break;
            entry->pConnections = (ConnectionEntry*)calloc(n, sizeof(ConnectionEntry));
            if (entry->pConnections == NULL) {
                free(data);
                DeviceScan_ClearEntry(entry);
                return false;
            }
        }
    }
    free(data);
    return true;
}

// An entry must be zeroed or filled before it comes here. The final memset makes a second call
// harmless.
void DeviceScan_ClearEntry(DeviceEntry* entry)
{
    for (uint32_t i = 0; i < entry->dwConnectionCount; i++)
        free((void*)entry->pConnections[i].pstrDeviceName);
    free(entry->pConnections);
    free((void*)entry->pstrSerialNumber);
    memset(entry, 0, sizeof *entry);
}
