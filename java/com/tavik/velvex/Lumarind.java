package com.tavik.velvex;

/** The player natives of liblumarind. A handle is returned by nativeInit and
 *  given up with one nativeDestroy; arrays are lent for one call only. */
public class Lumarind {
    public native int nativeInit(int width, int height);
    public native boolean nativeSetSWFBuffer(int handle, byte[] swf);
    public native boolean nativeGetPixels(int handle, int[] pixels);
    public native int nativeGetNumberOfFrames(int handle);
    public native boolean nativeIsPlaying(int handle);
    public native void nativeStep(int handle);
    public native void nativeRewind(int handle);
    public native int nativeGetFrameInterval(int handle);
    public native void nativeDestroy(int handle);
}
