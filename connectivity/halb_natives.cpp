/*
 * The natives of com.tavik.phone.deploy.HALB over the connectivity library.
 * They return only booleans, strings and integers, never throw, and print a
 * line for every failed library call they name and for the progress of
 * disconnecting and copying.
 */
#include "com_tavik_phone_deploy_HALB.h"

#include <stdint.h>
#include <stdlib.h>

#include "connectivity/connection_state.h"
#include "connectivity/device_list.h"
#include "connectivity/dravel_log.h"
#include "connectivity/event_handler.h"
#include "connectivity/result_names.h"
#include "connectivity/wide_text.h"
#include "halbrek/halbrek.h"

namespace {

const uint32_t kInterfaceVersion = 10;
const uint32_t kCopyOptions = 0x14;
const uint32_t kInstallOptions = 0x10;
// Equal to kInstallOptions with bit 0x10000 added: 0x10 | 0x10000 = 0x10010. A change to the
// shared 0x10 bit has to be made in both constants.
const uint32_t kInstallReplaceOptions = 0x10010;

// Narrows a pointer for the %X log fields, which take an unsigned int. On a 64-bit platform the
// upper half is dropped, so the value serves only to match log lines and cannot be turned back
// into a pointer.
unsigned Bridge_Hex(const void* p)
{
    return (unsigned)(uintptr_t)p;
}

// The function text and the call value must belong to the same library call: call selects which
// codes ResultName_Format can name, while function is only printed.
void Bridge_PrintError(const char* function, uint32_t code, HalbCall call)
{
    char name[kResultNameSize];
    ResultName_Format(code, call, name);
    DravelLog_Line("%s error: %s\n", function, name);
}

/* Gives up whatever an earlier connect left open: its registration, its
 * device-management handle, its initialisation and its handler. Results are
 * not reported; this is cleanup on the way to a new state. */
void Bridge_EndSession(bool registered)
{
    if (hDMHandle != 0) {
        // Unregistering needs the open handle, so it comes before the release. The connect paths
        // that fail pass false, because at that point no registration has succeeded.
        if (registered)
            HALBSetDeviceNotify(hDMHandle, HALB_NOTIFY_UNREGISTER, DeviceNotifyCallback);
        HALBReleaseDM(hDMHandle);
        hDMHandle = 0;
    }
    // The flag pairs each successful HALBInitialize with one HALBTerminate; without it a cleanup
    // after an ordinary disconnect would terminate a second time.
    if (bLibraryInitialized) {
        HALBTerminate(0);
        bLibraryInitialized = false;
    }
    // The exchange empties the shared pointer before the destructor runs, so a notification that
    // loads it from then on finds NULL and returns. When there was no handler, deleting NULL does
    // nothing.
    delete pEventHandler.exchange(nullptr);
}

} // namespace

extern "C" {

// Opens the session in the order initialise, device-management handle, notification, handler. Each
// failure after the first step undoes the steps before it through Bridge_EndSession and returns
// false, so a later connect starts from nothing.
JNIEXPORT jboolean JNICALL Java_com_tavik_phone_deploy_HALB_native_1connectServiceLayer(JNIEnv* env, jobject thiz)
{
    /* A connect on top of a live one starts afresh, so that the earlier
     * handle, handler and initialisation are not lost. */
    if (bLibraryInitialized)
        Bridge_EndSession(true);

    HALBResult r = HALBInitialize(kInterfaceVersion, NULL, NULL);
    if (r != 0) {
        Bridge_PrintError("HALBInitialize", r, HALBCALL_INITIALIZE);
        return JNI_FALSE;
    }
    bLibraryInitialized = true;

    // The handle goes into a local first and reaches hDMHandle only on success. After a failed
    // open, Bridge_EndSession therefore has no new handle to release and just terminates the
    // library.
    HALBHandle dm = 0;
    r = HALBOpenDM(&dm);
    if (r != 0) {
        Bridge_PrintError("HALBOpenDM", r, HALBCALL_OPEN_DM);
        Bridge_EndSession(false);
        return JNI_FALSE;
    }
    hDMHandle = dm;

    if (HALBSetDeviceNotify(hDMHandle, HALB_NOTIFY_REGISTER, DeviceNotifyCallback) != 0) {
        Bridge_EndSession(false);
        return JNI_FALSE;
    }
    // Set only once all three library calls have succeeded; disconnectServiceLayer returns early
    // while it is still 0.
    bServiceLayerConnected = 1;
    // The handler is stored after the registration, so a notification that arrives in between
    // finds no handler and is dropped. Create can return NULL and the connect still reports true;
    // getStatus then answers -1.
    pEventHandler.store(HALBEventHandler::Create(env, thiz));
    return JNI_TRUE;
}

// Runs every cleanup step even when an earlier one fails. A failed release or terminate turns the
// result false, whereas a failed unregistration is only logged.
JNIEXPORT jboolean JNICALL Java_com_tavik_phone_deploy_HALB_native_1disconnectServiceLayer(JNIEnv* env, jobject thiz)
{
    DravelLog_Line("HALB.disconnectServiceLayer: env=%X, obj=%X\n", Bridge_Hex(env), Bridge_Hex(thiz));
    // True when no connect has succeeded yet, as there is nothing to undo. The flag is not cleared
    // below, so a repeated disconnect passes this test and depends on the handle, initialisation
    // and handler checks to skip work already done.
    if (bServiceLayerConnected == 0)
        return JNI_TRUE;
    jboolean result = JNI_TRUE;
    DravelLog_Line("HALB.disconnectServiceLayer: ... 0\n");
    if (hDMHandle != 0) {
        DravelLog_Line("HALB.disconnectServiceLayer: ... 1\n");
        HALBResult r = HALBSetDeviceNotify(hDMHandle, HALB_NOTIFY_UNREGISTER, DeviceNotifyCallback);
        DravelLog_Line("HALB.disconnectServiceLayer: ... 2: outResult=%X\n", r);
        r = HALBReleaseDM(hDMHandle);
        DravelLog_Line("HALB.disconnectServiceLayer: ... 3: outResult=%X\n", r);
        if (r != 0)
            result = JNI_FALSE;
        // Zeroed even if the release failed, so that neither a second disconnect nor
        // Bridge_EndSession releases the same handle again.
        hDMHandle = 0;
    }
    DravelLog_Line("HALB.disconnectServiceLayer: ... 4\n");
    /* Only the initialisation of the last connect is ended: a second
     * disconnect must not terminate the library once more. */
    if (bLibraryInitialized) {
        HALBResult r = HALBTerminate(0);
        bLibraryInitialized = false;
        DravelLog_Line("HALB.disconnectServiceLayer: ... 5: outResult=%X\n", r);
        if (r != 0)
            result = JNI_FALSE;
    }
    // The handler goes last, after the registration and the library that could still call it have
    // been ended.
    HALBEventHandler* handler = pEventHandler.load();
    if (handler != NULL) {
        DravelLog_Line("HALB.disconnectServiceLayer: ... 6: pEventHandler=%X\n", Bridge_Hex(handler));
        /* Cleared first, so that a late notification finds no handler. */
        pEventHandler.store(nullptr);
        delete handler;
    }
    DravelLog_Line("HALB.disconnectServiceLayer: ... 7\n");
    return result;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_phone_deploy_HALB_native_1updateDeviceList(JNIEnv*, jobject)
{
    // A failed rescan is reported through the return value alone, with no line in the log.
    return HALBRescanDevices(hDMHandle, 0) == 0 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_com_tavik_phone_deploy_HALB_native_1getDevices(JNIEnv* env, jobject, jint medium)
{
    char* text = DeviceList_Describe(hDMHandle, (uint32_t)medium);
    if (text == NULL)
        return NULL;
    // NewStringUTF makes its own copy, so the described text is freed afterwards whether or not
    // the string could be made.
    jstring result = env->NewStringUTF(text);
    // A failed NewStringUTF leaves a Java exception pending. Clearing it lets the caller see a
    // plain null, in keeping with natives that never throw.
    if (result == NULL)
        env->ExceptionClear();
    free(text);
    return result;
}

JNIEXPORT jstring JNICALL Java_com_tavik_phone_deploy_HALB_native_1getDeviceType(JNIEnv* env, jobject, jint deviceId)
{
    DeviceEntry* device = findDeviceById(deviceId);
    if (device == NULL)
        return NULL;
    // The medium is read out before the device copy is freed; the switch below then needs only the
    // number. An unknown id and a medium without a name here both give null.
    uint32_t medium = DeviceList_MediumOf(device, deviceId);
    freeDeviceCopy(device);
    const char* name;
    switch (medium) {
    case HALB_MEDIUM_IRDA:
        name = "IRDA";
        break;
    case HALB_MEDIUM_RS232:
        name = "RS232";
        break;
    case HALB_MEDIUM_BLUETOOTH:
        name = "BLUETOOTH";
        break;
    case HALB_MEDIUM_USB:
        name = "USB";
        break;
    default:
        return NULL;
    }
    jstring result = env->NewStringUTF(name);
    if (result == NULL)
        env->ExceptionClear();
    return result;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_phone_deploy_HALB_native_1openConnectionTo(JNIEnv*, jobject, jint deviceId)
{
    // An unknown id returns before the current connection is touched, so that one stays open.
    DeviceEntry* device = findDeviceById(deviceId);
    if (device == NULL)
        return JNI_FALSE;
    uint32_t medium = DeviceList_MediumOf(device, deviceId);
    int32_t id = deviceId;
    /* The connection this one replaces is released, not left open. */
    if (hFSHandle != 0) {
        HALBReleaseFS(hFSHandle);
        hFSHandle = 0;
    }
    HALBHandle fs = 0;
    // The serial number belongs to the device copy, which is why the copy is freed only after this
    // call. If the open fails, the previous connection is already gone and hFSHandle stays 0.
    HALBResult r = HALBOpenFS(device->pstrSerialNumber, &medium, &fs, &id);
    freeDeviceCopy(device);
    if (r != 0) {
        Bridge_PrintError("HALBOpenFS", r, HALBCALL_OPEN_FS);
        return JNI_FALSE;
    }
    hFSHandle = fs;
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_phone_deploy_HALB_native_1closeConnection(JNIEnv*, jobject)
{
    // On failure hFSHandle keeps its value, so a later closeConnection can try the same handle
    // again.
    if (HALBReleaseFS(hFSHandle) != 0)
        return JNI_FALSE;
    hFSHandle = 0;
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_phone_deploy_HALB_native_1setCurrentFolder(JNIEnv* env, jobject, jstring folder)
{
    HALBChar* text;
    // False here means out of memory. A null folder converts successfully and reaches the library
    // as NULL, and free accepts that NULL too.
    if (!WideText_FromJava(env, folder, &text))
        return JNI_FALSE;
    HALBResult r = HALBSetCurrentFolder(hFSHandle, text);
    free(text);
    if (r != 0) {
        Bridge_PrintError("HALBSetCurrentFolder", r, HALBCALL_SET_CURRENT_FOLDER);
        return JNI_FALSE;
    }
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_phone_deploy_HALB_native_1createFolder(JNIEnv* env, jobject, jstring folder)
{
    HALBChar* text;
    if (!WideText_FromJava(env, folder, &text))
        return JNI_FALSE;
    HALBResult r = HALBCreateFolder(hFSHandle, text, 0);
    free(text);
    if (r != 0) {
        Bridge_PrintError("HALBCreateFolder", r, HALBCALL_CREATE_FOLDER);
        return JNI_FALSE;
    }
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_phone_deploy_HALB_native_1putFile(JNIEnv* env, jobject, jstring filePath,
                                                                           jstring targetPath, jstring fileName)
{
    // All three start as NULL because the conversions stop at the first failure. If targetPath
    // fails, for example, name was never converted, and the shared cleanup can still free all
    // three.
    HALBChar* path = NULL;
    HALBChar* target = NULL;
    HALBChar* name = NULL;
    if (!WideText_FromJava(env, filePath, &path) || !WideText_FromJava(env, targetPath, &target) ||
        !WideText_FromJava(env, fileName, &name)) {
        free(path);
        free(target);
        free(name);
        return JNI_FALSE;
    }
    char* pathLog = WideText_ToUtf8(path);
    char* targetLog = WideText_ToUtf8(target);
    char* nameLog = WideText_ToUtf8(name);
    // These copies serve only the log lines. A null text would come back as "(null)", so NULL here
    // means out of memory, and the file is then not copied at all.
    if (pathLog == NULL || targetLog == NULL || nameLog == NULL) {
        free(pathLog);
        free(targetLog);
        free(nameLog);
        free(path);
        free(target);
        free(name);
        return JNI_FALSE;
    }
    DravelLog_Line("HALBCopyFile: filename=%s, filepath=%s, targetpath=%s, hFSHandle=%X, dwOptions=%X\n", nameLog,
                   pathLog, targetLog, hFSHandle, kCopyOptions);
    // The library takes name, source path, target, whereas the Java method passes source path,
    // target, name.
    HALBResult r = HALBCopyFile(hFSHandle, kCopyOptions, name, path, target);
    DravelLog_Line("HALBCopyFile: ...1: env=%X, filename=%s\n", Bridge_Hex(env), nameLog);
    free(name);
    DravelLog_Line("HALBCopyFile: ...1.1: targetpath=%s\n", targetLog);
    free(target);
    DravelLog_Line("HALBCopyFile: ...1.2: filepath=%s\n", pathLog);
    free(path);
    free(pathLog);
    free(targetLog);
    free(nameLog);
    DravelLog_Line("HALBCopyFile: ...2\n");
    jboolean result;
    if (r == 0) {
        DravelLog_Line("HALBCopyFile: ...2.1\n");
        result = JNI_TRUE;
    } else {
        DravelLog_Line("HALBCopyFile: ...2.2: outResult=%X\n", r);
        Bridge_PrintError("HALBCopyFile", r, HALBCALL_COPY_FILE);
        result = JNI_FALSE;
    }
    DravelLog_Line("HALBCopyFile: ...3: retVal=%X\n", (unsigned)result);
    return result;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_phone_deploy_HALB_native_1installFile(JNIEnv* env, jobject, jstring path,
                                                                               jstring file, jstring secondFile,
                                                                               jint type, jboolean flag)
{
    HALBChar* folder = NULL;
    HALBChar* first = NULL;
    HALBChar* second = NULL;
    if (!WideText_FromJava(env, path, &folder) || !WideText_FromJava(env, file, &first)) {
        free(folder);
        free(first);
        return JNI_FALSE;
    }
    // The flag changes nothing but the options; both kinds of install accept either set.
    uint32_t options = flag ? kInstallReplaceOptions : kInstallOptions;
    const HALBChar* names[2];
    if (type == 2) {
        if (!WideText_FromJava(env, secondFile, &second)) {
            free(folder);
            free(first);
            return JNI_FALSE;
        }
        // With two files the second Java argument comes first: file "A" and secondFile "B" give
        // names = {B, A}. With type 1 the array is {A, NULL} and secondFile is never read.
        names[0] = second;
        names[1] = first;
    } else if (type == 1) {
        names[0] = first;
        names[1] = NULL;
    } else {
        // An unsupported type ends without a library call. Only folder and first need freeing,
        // since second is converted for type 2 alone.
        free(folder);
        free(first);
        return JNI_FALSE;
    }
    HALBResult r = HALBInstallApplication(hFSHandle, (uint32_t)type, names, options, folder, 0);
    // names merely points at these copies, so they are freed once the call has returned. For type
    // 1 second is still NULL and its free does nothing.
    free(second);
    free(first);
    free(folder);
    if (r != 0) {
        Bridge_PrintError("HALBInstallApplication", r, HALBCALL_INSTALL_APPLICATION);
        return JNI_FALSE;
    }
    return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_com_tavik_phone_deploy_HALB_native_1getStatus(JNIEnv*, jobject, jint operation)
{
    HALBEventHandler* handler = pEventHandler.load();
    // -1 means there is no handler, which differs from a state of 0: operation 3 gives 0 while a
    // handler exists and -1 otherwise.
    return handler != NULL ? handler->getState(operation) : -1;
}

JNIEXPORT jstring JNICALL Java_com_tavik_phone_deploy_HALB_native_1getVersion(JNIEnv* env, jobject)
{
    jstring result = env->NewStringUTF("dravel.DLL version 1.0");
    if (result == NULL)
        env->ExceptionClear();
    return result;
}

} // extern "C"
