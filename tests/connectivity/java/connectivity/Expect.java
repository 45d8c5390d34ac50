package connectivity;

/** Output blocks that several scenarios expect. */
final class Expect {
    private Expect() {
    }

    /** A disconnect after a connect where every release succeeds; the
     *  handler's destructor reports the environment of the connecting thread. */
    static final String DISCONNECT = """
            ~ HALB.disconnectServiceLayer: env={hex:env}, obj={hex}
            HALB.disconnectServiceLayer: ... 0
            HALB.disconnectServiceLayer: ... 1
            HALB.disconnectServiceLayer: ... 2: outResult=0
            HALB.disconnectServiceLayer: ... 3: outResult=0
            HALB.disconnectServiceLayer: ... 4
            HALB.disconnectServiceLayer: ... 5: outResult=0
            ~ HALB.disconnectServiceLayer: ... 6: pEventHandler={hex}
            ~ HALB.HALBEventHandler.Dtor: ... 1: m_pEnv={=env}
            HALB.HALBEventHandler.Dtor: ... 2
            HALB.disconnectServiceLayer: ... 7
            = true
            """;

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
