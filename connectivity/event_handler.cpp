#include "connectivity/event_handler.h"

#include <stdint.h>

#include <new>

#include "connectivity/connection_state.h"
#include "connectivity/dravel_log.h"

HALBEventHandler* HALBEventHandler::Create(JNIEnv* env, jobject obj)
{
    JavaVM* javaVm = NULL;
    if (env->GetJavaVM(&javaVm) != JNI_OK || javaVm == NULL)
        return NULL;
    jobject ref = env->NewGlobalRef(obj);
    if (ref == NULL) {
        env->ExceptionClear();
        return NULL;
    }
    HALBEventHandler* handler = new (std::nothrow) HALBEventHandler(env, javaVm, ref);
    if (handler == NULL)
        env->DeleteGlobalRef(ref);
    return handler;
}

HALBEventHandler::HALBEventHandler(JNIEnv* env, JavaVM* javaVm, jobject globalRef)
    : m_pEnv(env), object(globalRef), vm(javaVm), m_state2(0), m_state8(0), m_state200(0),
      m_state4000(0)
{
}

HALBEventHandler::~HALBEventHandler()
{
    DravelLog_Line("HALB.HALBEventHandler.Dtor: ... 1: m_pEnv=%X\n", (unsigned)(uintptr_t)m_pEnv);
    /* The reference is released through the destroying thread's own
     * environment, which need not be the one that connected. */
    JNIEnv* env = NULL;
    if (vm->GetEnv((void**)&env, JNI_VERSION_1_2) == JNI_OK && env != NULL)
        env->DeleteGlobalRef(object);
    DravelLog_Line("HALB.HALBEventHandler.Dtor: ... 2\n");
}

jint HALBEventHandler::getState(jint code) const
{
    switch (code) {
    case 2:
        return m_state2;
    case 8:
        return m_state8;
    case 0x200:
        return m_state200;
    case 0x4000:
        return m_state4000;
    default:
        return 0;
    }
}

uint32_t DeviceNotifyCallback(uint32_t dwStatus, const char* pstrSerialNumber)
{
    DravelLog_Line("HALB.DeviceNotifyCallback: dwStatus=%X, pstrSerialNumber=%s\n", dwStatus,
                   pstrSerialNumber != NULL ? pstrSerialNumber : "(null)");
    HALBEventHandler* handler = pEventHandler.load();
    if (handler == NULL)
        return 0;
    /* Taken before calling Java: a listener that disconnects destroys the
     * handler while this call is still under way. */
    JavaVM* vm = handler->getJavaVM();
    jobject object = handler->getObject();

    JNIEnv* env = NULL;
    bool attachedHere = false;
    if (vm->GetEnv((void**)&env, JNI_VERSION_1_2) != JNI_OK) {
        /* Fails while the VM shuts down: then there is nobody to tell. */
        if (vm->AttachCurrentThread((void**)&env, NULL) != JNI_OK || env == NULL)
            return 0;
        attachedHere = true;
    }
    jclass cls = env->GetObjectClass(object);
    jfieldID instanceField = env->GetStaticFieldID(cls, "instance", "Lcom/tavik/phone/deploy/HALB;");
    if (instanceField != NULL) {
        /* Read and not used: the application relies on the field being there. */
        env->GetStaticObjectField(cls, instanceField);
        jmethodID fire = env->GetMethodID(cls, "fireDeviceNotify", "(II)V");
        if (fire != NULL)
            env->CallVoidMethod(object, fire, (jint)dwStatus, (jint)-1);
    }
    if (attachedHere)
        vm->DetachCurrentThread();
    return 0;
}
