// The nine natives of com.tavik.velvex.Lumarind. Each turns its handle back
// into a live PlayerHost (any other handle is a refused call: false, -1 or
// nothing) and calls one of its operations; arrays are borrowed for the one
// call. Nothing is ever thrown into Java.
#include <jni.h>

#include "com_tavik_velvex_Lumarind.h"
#include "host/host_handles.h"
#include "host/player_host.h"

static_assert(sizeof(jint) == sizeof(uint32_t) && sizeof(jbyte) == 1, "Java int and byte widths");

JNIEXPORT jint JNICALL Java_com_tavik_velvex_Lumarind_nativeInit(JNIEnv*, jobject, jint width, jint height) {
    PlayerHost* host = PlayerHost_New(width, height);
    if (host == nullptr) {
        return 0;
    }
    int32_t handle = HostHandles_Add(host);
    if (handle == 0) {
        PlayerHost_Delete(host);
    }
    return handle;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_velvex_Lumarind_nativeSetSWFBuffer(JNIEnv* env, jobject, jint handle,
                                                                           jbyteArray swf) {
    PlayerHost* host = HostHandles_Find(handle);
    if (host == nullptr) {
        return JNI_FALSE;
    }
    if (swf == nullptr) {
        return PlayerHost_SetSwfBuffer(host, nullptr, 0) ? JNI_TRUE : JNI_FALSE;
    }
    jboolean isCopy = JNI_FALSE;
    jbyte* bytes = env->GetByteArrayElements(swf, &isCopy);
    if (bytes == nullptr) {
        if (env->ExceptionCheck()) {
            env->ExceptionClear();  // out of memory in the VM: a refusal, not a throw
        }
        return JNI_FALSE;
    }
    jsize length = env->GetArrayLength(swf);
    bool loaded = PlayerHost_SetSwfBuffer(host, (const uint8_t*)bytes, (uint32_t)length);
    env->ReleaseByteArrayElements(swf, bytes, 0);
    return loaded ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_velvex_Lumarind_nativeGetPixels(JNIEnv* env, jobject, jint handle,
                                                                        jintArray pixels) {
    PlayerHost* host = HostHandles_Find(handle);
    if (host == nullptr) {
        return JNI_FALSE;
    }
    if (pixels == nullptr) {
        return PlayerHost_CopyPixels(host, nullptr, 0) ? JNI_TRUE : JNI_FALSE;
    }
    jboolean isCopy = JNI_FALSE;
    jint* elements = env->GetIntArrayElements(pixels, &isCopy);
    if (elements == nullptr) {
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
        }
        return JNI_FALSE;
    }
    jsize length = env->GetArrayLength(pixels);
    bool copied = PlayerHost_CopyPixels(host, (uint32_t*)elements, (uint32_t)length);
    env->ReleaseIntArrayElements(pixels, elements, 0);  // copies back when the VM made a copy
    return copied ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_com_tavik_velvex_Lumarind_nativeGetNumberOfFrames(JNIEnv*, jobject, jint handle) {
    PlayerHost* host = HostHandles_Find(handle);
    return host != nullptr ? PlayerHost_GetFrameCount(host) : -1;
}

JNIEXPORT jboolean JNICALL Java_com_tavik_velvex_Lumarind_nativeIsPlaying(JNIEnv*, jobject, jint handle) {
    PlayerHost* host = HostHandles_Find(handle);
    return host != nullptr && PlayerHost_IsPlaying(host) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_tavik_velvex_Lumarind_nativeStep(JNIEnv*, jobject, jint handle) {
    PlayerHost* host = HostHandles_Find(handle);
    if (host != nullptr) {
        PlayerHost_Step(host);
    }
}

JNIEXPORT void JNICALL Java_com_tavik_velvex_Lumarind_nativeRewind(JNIEnv*, jobject, jint handle) {
    PlayerHost* host = HostHandles_Find(handle);
    if (host != nullptr) {
        PlayerHost_RewindAndPlay(host);
    }
}

JNIEXPORT jint JNICALL Java_com_tavik_velvex_Lumarind_nativeGetFrameInterval(JNIEnv*, jobject, jint handle) {
    PlayerHost* host = HostHandles_Find(handle);
    return host != nullptr ? PlayerHost_GetFrameInterval(host) : -1;
}

JNIEXPORT void JNICALL Java_com_tavik_velvex_Lumarind_nativeDestroy(JNIEnv*, jobject, jint handle) {
    // Taken out of the set first: a second destroy of the same handle is a no-op.
    PlayerHost_Delete(HostHandles_Take(handle));
}
