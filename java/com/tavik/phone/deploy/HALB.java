package com.tavik.phone.deploy;

/** The connectivity natives of libdravel. The bridge calls fireDeviceNotify
 *  from the connectivity library's own thread and reads 'instance' first. */
public class HALB {
    public static HALB instance;

    /** Receives device notifications; the application may replace it. */
    public interface Listener {
        void deviceNotify(int status, int operation);
    }

    private volatile Listener listener;

    public HALB() {
        instance = this;
    }

    public void setListener(Listener l) {
        listener = l;
    }

    public void fireDeviceNotify(int status, int operation) {
        Listener l = listener;
        if (l != null) {
            l.deviceNotify(status, operation);
        }
    }

    public native boolean native_connectServiceLayer();
    public native boolean native_disconnectServiceLayer();
    public native boolean native_updateDeviceList();
    public native String native_getDevices(int medium);
    public native String native_getDeviceType(int deviceId);
    public native boolean native_openConnectionTo(int deviceId);
    public native boolean native_closeConnection();
    public native boolean native_setCurrentFolder(String folder);
    public native boolean native_createFolder(String folder);
    public native boolean native_putFile(String filePath, String targetPath, String fileName);
    public native boolean native_installFile(String path, String file, String secondFile, int type, boolean flag);
    public native int native_getStatus(int operation);
    public native String native_getVersion();
}
