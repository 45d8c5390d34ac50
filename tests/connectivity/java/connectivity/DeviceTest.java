package connectivity;

import java.util.List;

/** Listing the connected phones by medium and naming a device's medium. */
public final class DeviceTest {
    public static void main(String[] args) throws Exception {
        String x200 = "x".repeat(200);
        String euro60 = "€".repeat(60);
        String emoji40 = "a" + "😀".repeat(40);
        Scenario.runAll("devices", List.of(
            new Scenario("phones listed by medium in the library's order", null, """
                > plug A 3 USB Phone A;7 BLUETOOTH Phone A BT
                = ok
                > plug B 5 USB Phone B
                = ok
                > plug C 9 IRDA Old Phone;11 RS232 Cable Phone;not a connection line
                = ok
                > devices 16
                = null
                > connect
                = true
                > update
                = true
                > devices 16
                = Phone A (ID:3),Phone B (ID:5)
                > devices 8
                = Phone A BT (ID:7)
                > devices 2
                = Old Phone (ID:9)
                > devices 4
                = Cable Phone (ID:11)
                > devices 1
                = null
                > type 3
                = USB
                > type 7
                = BLUETOOTH
                > type 9
                = IRDA
                > type 11
                = RS232
                > type 4
                = null
                """),

            // The first records query of the library fails: a list with no
            // phone must not have asked for records, so the first query is
            // the one made once a phone is there.
            new Scenario("no phone gives null without querying the records",
                "HALBQueryDevices#1=0x80100010", """
                > connect
                = true
                > devices 16
                = null
                > type 3
                = null
                > open 3
                = false
                > plug A 3 USB Phone A
                = ok
                """ + Expect.notice(1, "A") + """
                > devices 16
                = null
                > devices 16
                = Phone A (ID:3)
                """),

            // An entry holds 127 bytes of modified UTF-8: long names are cut
            // on a character boundary (a surrogate pair stays whole) and the
            // ID is kept.
            new Scenario("names cross in modified UTF-8 and long ones are cut", null,
                "> plug L 6 USB " + x200 + "\n= ok\n"
                + "> plug M 8 USB " + euro60 + "\n= ok\n"
                + "> plug N 4 USB Čajník 電話 😀\n= ok\n"
                + "> plug P 10 USB " + emoji40 + "\n= ok\n"
                + """
                > connect
                = true
                """
                + "> devices 16\n= " + "x".repeat(120) + " (ID:6)," + "€".repeat(40) + " (ID:8),"
                + "Čajník 電話 😀 (ID:4)," + "a" + "😀".repeat(19) + " (ID:10)\n")));
    }
}
