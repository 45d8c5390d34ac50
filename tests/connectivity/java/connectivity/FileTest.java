package connectivity;

import java.util.List;

/** Opening a connection, folders, copying a file and installing
 *  applications, each checked on the phone's own storage. */
public final class FileTest {
    public static void main(String[] args) throws Exception {
        Scenario.runAll("files", List.of(
            new Scenario("open, create and set folders, copy and find the file on the phone", null, """
                > pcfile theme.thm hello theme
                = ok
                > pcfile Тема.thm второй
                = ok
                > plug P 3 USB Phone P
                = ok
                > open 3
                = false
                > connect
                = true
                > open 99
                = false
                > open 3
                = true
                > mkdir themes
                = true
                > cat P /themes
                = folder
                > mkdir themes
                HALBCreateFolder error: EHALB_FOLDER_ALREADY_EXIST
                = false
                > mkdir a/b
                HALBCreateFolder error: EHALB_FOLDER_NAME_INVALID
                = false
                > cd /missing
                HALBSetCurrentFolder error: EHALB_CURRENT_FOLDER_NOT_FOUND
                = false
                > cd ../..
                HALBSetCurrentFolder error: EHALB_FOLDER_NAME_INVALID
                = false
                > cd themes
                = true
                > put $PC '' theme.thm
                """ + Expect.copy("theme.thm", "$PC", "", null, null) + """
                > cat P /themes/theme.thm
                = hello theme
                > put $PC/Тема.thm \\themes Тема.thm
                """ + Expect.copy("Тема.thm", "$PC/Тема.thm", "\\themes", null, null) + """
                > cat P /themes/Тема.thm
                = второй
                > put $PC /themes theme.thm
                """ + Expect.copy("theme.thm", "$PC", "/themes", "80400003", "EHALB_FILE_ALREADY_EXIST") + """
                > put $PC /themes missing.thm
                """ + Expect.copy("missing.thm", "$PC", "/themes", "80400004", "EHALB_FILE_NOT_FOUND") + """
                > put $PC /absent theme.thm
                """ + Expect.copy("theme.thm", "$PC", "/absent", "80500005", "EHALB_FOLDER_NOT_FOUND") + """
                > cat P /absent/theme.thm
                = missing
                > close
                = true
                > close
                = false
                > cd /
                HALBSetCurrentFolder error: EHALB_INVALID_HANDLE
                = false
                """),

            new Scenario("null strings reach the library as missing texts", null, """
                > plug P 3 USB Phone P
                = ok
                > connect
                = true
                > open 3
                = true
                > cd null
                HALBSetCurrentFolder error: EHALB_INVALID_PARAMETER
                = false
                > mkdir null
                HALBCreateFolder error: EHALB_INVALID_PARAMETER
                = false
                > put null / a.thm
                """ + Expect.copy("a.thm", "(null)", "/", "80100013", "EHALB_INVALID_PARAMETER") + """
                > install null app.jar null 1 false
                HALBInstallApplication error: EHALB_INVALID_PARAMETER
                = false
                """),

            // The library holds eight connections: one replaced by a new
            // open must be released, not lost.
            new Scenario("a new connection replaces the open one", null, """
                > plug A 3 USB Phone A
                = ok
                > plug B 5 USB Phone B
                = ok
                > connect
                = true
                > repeat 10 open 3
                = true
                > open 5
                = true
                > mkdir onB
                = true
                > cat B /onB
                = folder
                > cat A /onB
                = missing
                > unplug B
                = ok
                """ + Expect.notice(2, "B") + """
                > mkdir again
                HALBCreateFolder error: EHALB_CONNECTION_LOST
                = false
                > close
                = true
                """),

            // The library's first install call fails: a refused type 3 must
            // not have been that call.
            new Scenario("install types 1 and 2 into the phone's applications",
                "HALBInstallApplication#1=0x80600000", """
                > pcfile app.jar JAR
                = ok
                > pcfile app.jad JAD
                = ok
                > plug P 3 USB Phone P
                = ok
                > connect
                = true
                > open 3
                = true
                > install $PC app.jar null 3 false
                = false
                > install $PC app.jar null 1 false
                HALBInstallApplication error: EHALB_DEVICE_INSTALLER_BUSY
                = false
                > install $PC app.jar null 1 false
                = true
                > cat P /apps/app.jar
                = JAR
                > install $PC app.jar null 1 false
                HALBInstallApplication error: EHALB_FILE_ALREADY_EXIST
                = false
                > install $PC app.jar app.jad 2 true
                = true
                > cat P /apps/app.jad
                = JAD
                > install $PC app.jar null 2 true
                HALBInstallApplication error: EHALB_INVALID_PARAMETER
                = false
                > install $PC other.jar null 1 false
                HALBInstallApplication error: EHALB_FILE_NOT_FOUND
                = false
                """)));
    }
}
