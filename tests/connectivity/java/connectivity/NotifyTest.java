package connectivity;

import java.util.List;

/** Device notifications: delivered on the library's own thread to the
 *  object that connected while connected, only logged when no handler is
 *  there to take them. */
public final class NotifyTest {
    public static void main(String[] args) throws Exception {
        Scenario.runAll("notifications", List.of(
            new Scenario("notices reach the connected object from the library's thread", null, """
                > plug Early 3 USB Early
                = ok
                > connect
                = true
                > plug S 5 USB Phone S
                = ok
                """ + Expect.notice(1, "S") + """
                > detached
                = true
                > plug Телефон 7 USB Телефон
                = ok
                """ + Expect.notice(1, "Телефон") + """
                > unplug S
                = ok
                """ + Expect.notice(2, "S") + """
                > new
                = obj2
                > unplug Early
                = ok
                """ + Expect.notice(2, "Early") + """
                > disconnect
                """ + Expect.DISCONNECT + """
                > plug T 9 USB T
                = ok
                """),

            new Scenario("a listener may call back into the bridge", null, """
                > connect
                = true
                > refresh 16
                = ok
                > plug A 3 USB Phone A
                = ok
                """ + Expect.notice(1, "A") + """
                notify-devices Phone A (ID:3)
                > disconnect-on-notify
                = ok
                > unplug A
                = ok
                """ + Expect.notice(2, "A") + """
                notify-devices null
                """ + Expect.DISCONNECT_ELSEWHERE + """
                notify-disconnect true
                > detached
                = true
                > status 2
                = -1
                """),

            // The library keeps calling when unregistering, releasing and
            // terminating all failed; with the handler gone the bridge only
            // logs. The removal's line shows that the arrival reached no one.
            new Scenario("after disconnect a notice is only logged", Expect.FAILING_RELEASES, """
                > connect
                = true
                > disconnect
                """ + Expect.FAILED_DISCONNECT + """
                > plug S 3 USB Phone S
                = ok
                HALB.DeviceNotifyCallback: dwStatus=1, pstrSerialNumber=S
                > unplug S
                = ok
                HALB.DeviceNotifyCallback: dwStatus=2, pstrSerialNumber=S
                """)));
    }
}
