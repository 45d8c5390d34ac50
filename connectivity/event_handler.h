/* Forwards the connectivity library's device notifications to the Java
 * object that connected. */
#ifndef DRAVEL_EVENT_HANDLER_H
#define DRAVEL_EVENT_HANDLER_H

#include <jni.h>
#include <stdint.h>

/* Holds the virtual machine and a global reference to the connected HALB
 * object, and the four file-operation states that getStatus reports. */
class HALBEventHandler {
public:
    /* NULL when the VM or the global reference cannot be had or the handler
     * cannot be allocated. */
    static HALBEventHandler* Create(JNIEnv* env, jobject object);
    ~HALBEventHandler();

    jobject getObject() const { return object; }
    JavaVM* getJavaVM() const { return vm; }
    /* The state of file operation 2, 8, 0x200 or 0x4000; 0 for others. */
    jint getState(jint code) const;

private:
    HALBEventHandler(JNIEnv* env, JavaVM* javaVm, jobject globalRef);
    HALBEventHandler(const HALBEventHandler&) = delete;
    HALBEventHandler& operator=(const HALBEventHandler&) = delete;

    JNIEnv* m_pEnv;   /* the connecting thread's, for the destructor's log line only */
    jobject object;
    JavaVM* vm;
    /* File-operation states by operation code; nothing updates them yet. */
    jint m_state2;
    jint m_state8;
    jint m_state200;
    jint m_state4000;
};

/* Registered with HALBSetDeviceNotify; runs on the library's thread. */
uint32_t DeviceNotifyCallback(uint32_t dwStatus, const char* pstrSerialNumber);

#endif
