package connectivity;

/** Output blocks that several scenarios expect. */
final class Expect {
    private Expect() {
    }

    /** The lines of a disconnect after a connect, without its result: env
     *  and handlerEnv match the disconnecting and the handler's environment,
     *  the codes are what unregistering, releasing and terminating returned. */
    private static String disconnectSteps(String env, String handlerEnv, String unregistered,
                                          String released, String terminated) {
        return "~ HALB.disconnectServiceLayer: env=" + env + ", obj={hex}\n"
                + "HALB.disconnectServiceLayer: ... 0\n"
                + "HALB.disconnectServiceLayer: ... 1\n"
                + "HALB.disconnectServiceLayer: ... 2: outResult=" + unregistered + "\n"
                + "HALB.disconnectServiceLayer: ... 3: outResult=" + released + "\n"
                + "HALB.disconnectServiceLayer: ... 4\n"
                + "HALB.disconnectServiceLayer: ... 5: outResult=" + terminated + "\n"
                + "~ HALB.disconnectServiceLayer: ... 6: pEventHandler={hex}\n"
                + "~ HALB.HALBEventHandler.Dtor: ... 1: m_pEnv=" + handlerEnv + "\n"
                + "HALB.HALBEventHandler.Dtor: ... 2\n"
                + "HALB.disconnectServiceLayer: ... 7\n";
    }

    /** A disconnect after a connect where every release succeeds; the
     *  handler's destructor reports the environment of the connecting thread. */
    static final String DISCONNECT = disconnectSteps("{hex:env}", "{=env}", "0", "0", "0") + "= true\n";

    /** The same lines from a disconnect on another thread, up to its result. */
    static final String DISCONNECT_ELSEWHERE = disconnectSteps("{hex}", "{hex}", "0", "0", "0");

    /** Library failures that make every release of a disconnect fail, and
     *  the disconnect they give. */
    static final String FAILING_RELEASES =
            "HALBSetDeviceNotify#2=0x80100010,HALBReleaseDM=0x80100014,HALBTerminate=0x80100004";
    static final String FAILED_DISCONNECT =
            disconnectSteps("{hex}", "{hex}", "80100010", "80100014", "80100004") + "= false\n";

    /** The handler of an earlier connect being given up. */
    static final String HANDLER_GONE = """
            ~ HALB.HALBEventHandler.Dtor: ... 1: m_pEnv={hex}
            HALB.HALBEventHandler.Dtor: ... 2
            """;

    /** The lines of one copy; code is null for a copy that succeeds, else
     *  the hexadecimal code and errorName the name printed for it. */
    static String copy(String name, String path, String target, String code, String errorName) {
        StringBuilder b = new StringBuilder();
        b.append("~ HALBCopyFile: filename=").append(name).append(", filepath=").append(path)
                .append(", targetpath=").append(target).append(", hFSHandle={hex}, dwOptions=14\n");
        b.append("~ HALBCopyFile: ...1: env={hex}, filename=").append(name).append('\n');
        b.append("HALBCopyFile: ...1.1: targetpath=").append(target).append('\n');
        b.append("HALBCopyFile: ...1.2: filepath=").append(path).append('\n');
        b.append("HALBCopyFile: ...2\n");
        if (code == null) {
            b.append("HALBCopyFile: ...2.1\n");
            b.append("HALBCopyFile: ...3: retVal=1\n= true\n");
        } else {
            b.append("HALBCopyFile: ...2.2: outResult=").append(code).append('\n');
            b.append("HALBCopyFile error: ").append(errorName).append('\n');
            b.append("HALBCopyFile: ...3: retVal=0\n= false\n");
        }
        return b.toString();
    }

    /** A phone arriving (1) or going (2) while obj1 is connected. */
    static String notice(int status, String serial) {
        return "HALB.DeviceNotifyCallback: dwStatus=" + status + ", pstrSerialNumber=" + serial + "\n"
                + "notify " + status + " -1 obj1 main=false\n";
    }
}
