package connectivity;

import java.util.List;

/** Connecting and disconnecting: the exact lines, the results, and what a
 *  reconnect or a failed connect leaves behind. */
public final class SessionTest {
    public static void main(String[] args) throws Exception {
        Scenario.runAll("session", List.of(
            new Scenario("connect, status, version and disconnect", null, """
                > status 2
                = -1
                > disconnect
                ~ HALB.disconnectServiceLayer: env={hex}, obj={hex}
                = true
                > connect
                = true
                > status 2
                = 0
                > status 8
                = 0
                > status 512
                = 0
                > status 16384
                = 0
                > status 7
                = 0
                > version
                = dravel.DLL version 1.0
                > disconnect
                """ + Expect.DISCONNECT + """
                > status 8
                = -1
                > disconnect
                ~ HALB.disconnectServiceLayer: env={hex}, obj={hex}
                HALB.disconnectServiceLayer: ... 0
                HALB.disconnectServiceLayer: ... 4
                HALB.disconnectServiceLayer: ... 7
                = true
                > connect
                = true
                > disconnect
                """ + Expect.DISCONNECT),

            // The library serves four device-management handles at a time:
            // a reconnect that kept the earlier one would run out.
            new Scenario("a reconnect gives up the earlier session and its object", null, """
                > connect
                = true
                > new
                = obj2
                > connect
                """ + Expect.HANDLER_GONE + """
                = true
                > gc-old
                = collected
                > repeat 5 connect
                """ + Expect.HANDLER_GONE.repeat(5) + """
                = true
                > status 2
                = 0
                > disconnect
                """ + Expect.DISCONNECT),

            new Scenario("a failed connect leaves nothing to disconnect",
                "HALBSetDeviceNotify#1=0x80100010,HALBOpenDM#2=0x80100015,HALBInitialize#3=0x80100005", """
                > connect
                = false
                > status 2
                = -1
                > disconnect
                ~ HALB.disconnectServiceLayer: env={hex}, obj={hex}
                = true
                > connect
                HALBOpenDM error: EHALB_NOT_ENOUGH_MEMORY
                = false
                > connect
                HALBInitialize error: EHALB_UNSUPPORTED_API_VERSION
                = false
                > disconnect
                ~ HALB.disconnectServiceLayer: env={hex}, obj={hex}
                = true
                > connect
                = true
                > disconnect
                """ + Expect.DISCONNECT),

            new Scenario("failed releases make disconnect false", Expect.FAILING_RELEASES, """
                > connect
                = true
                > disconnect
                """ + Expect.FAILED_DISCONNECT + """
                > status 2
                = -1
                """)));
    }
}
