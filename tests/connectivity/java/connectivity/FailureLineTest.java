package connectivity;

import java.util.ArrayList;
import java.util.List;

/**
 * Every result code injected into each call that prints an error line:
 * inside the call's own codes the line names the code, outside them it
 * prints the default text (with the code for the folder and copy calls).
 */
public final class FailureLineTest {
    /** Code, name, and the calls that name it: I initialise, D open device
     *  management, F open file system, S set folder, C create folder,
     *  Y copy, N install. */
    private static final String[][] CODES = {
        {"80100000", "EHALB_INIT_FAILED", "I"},
        {"80100002", "EHALB_INIT_FAILED_COM_INTERFACE", "ID"},
        {"80100004", "EHALB_NOT_INITIALIZED", "DFSCYN"},
        {"80100005", "EHALB_UNSUPPORTED_API_VERSION", "I"},
        {"80100006", "EHALB_NOT_SUPPORTED_MANUFACTURER", "IFN"},
        {"80100010", "EHALB_UNKNOWN_ERROR", "DFSCYN"},
        {"80100011", "EHALB_UNKNOWN_ERROR_DEVICE", "SCYN"},
        {"80100012", "EHALB_INVALID_POINTER", "IDF"},
        {"80100013", "EHALB_INVALID_PARAMETER", "ISCYN"},
        {"80100014", "EHALB_INVALID_HANDLE", "SCYN"},
        {"80100015", "EHALB_NOT_ENOUGH_MEMORY", "DF"},
        {"80100020", "EHALB_CANCELLED", "SCYN"},
        {"80100022", "EHALB_FAILED_TIMEOUT", "FSCYN"},
        {"80100023", "EHALB_NOT_SUPPORTED_DEVICE", "FN"},
        {"80200000", "EHALB_DEVICE_NOT_FOUND", "F"},
        {"80200001", "EHALB_NO_CONNECTION_VIA_MEDIA", "F"},
        {"80200005", "EHALB_CONNECTION_BUSY", "FSCYN"},
        {"80200006", "EHALB_CONNECTION_LOST", "FSCYN"},
        {"80200008", "EHALB_CONNECTION_FAILED", "F"},
        {"80300001", "EHALB_MEMORY_FULL", "YN"},
        {"80400001", "EHALB_FILE_NAME_INVALID", "YN"},
        {"80400003", "EHALB_FILE_ALREADY_EXIST", "YN"},
        {"80400004", "EHALB_FILE_NOT_FOUND", "YN"},
        {"80400005", "EHALB_FILE_NO_PERMISSION", "YN"},
        {"80400007", "EHALB_FILE_BUSY", "YN"},
        {"80400008", "EHALB_FILE_TOO_BIG_DEVICE", "YN"},
        {"80400009", "EHALB_FILE_TYPE_NOT_SUPPORTED", "YN"},
        {"8040000A", "EHALB_FILE_NO_PERMISSION_ON_PC", "YN"},
        {"80500000", "EHALB_INVALID_DATA_DEVICE", "CYN"},
        {"80500001", "EHALB_CURRENT_FOLDER_NOT_FOUND", "SCYN"},
        {"80500002", "EHALB_FOLDER_PATH_TOO_LONG", "SCYN"},
        {"80500003", "EHALB_FOLDER_NAME_INVALID", "SC"},
        {"80500004", "EHALB_FOLDER_ALREADY_EXIST", "C"},
        {"80500005", "EHALB_FOLDER_NOT_FOUND", "YN"},
        {"80500006", "EHALB_FOLDER_NO_PERMISSION", "SCY"},
        {"80500008", "EHALB_FOLDER_NO_PERMISSION_ON_PC", "Y"},
        {"80600000", "EHALB_DEVICE_INSTALLER_BUSY", "N"},
        {"1234ABCD", null, ""},   // no call's code
    };

    /** One call: its letter, the function named in the line, the commands
     *  that lead up to it, the command that makes it, and whether the
     *  default text carries the code. */
    private record Call(char letter, String function, String setup, String command, boolean codeInDefault) {
    }

    private static final String CONNECTED = """
            > plug P 3 USB Phone P
            = ok
            > connect
            = true
            """;
    private static final String OPENED = CONNECTED + """
            > open 3
            = true
            """;

    private static final Call[] CALLS = {
        new Call('I', "HALBInitialize", "", "connect", false),
        new Call('D', "HALBOpenDM", "", "connect", false),
        new Call('F', "HALBOpenFS", CONNECTED, "open 3", false),
        new Call('S', "HALBSetCurrentFolder", OPENED, "cd /", true),
        new Call('C', "HALBCreateFolder", OPENED, "mkdir fresh", false),
        new Call('Y', "HALBCopyFile", OPENED + "> pcfile a.thm A\n= ok\n", "put $PC / a.thm", true),
        new Call('N', "HALBInstallApplication", OPENED + "> pcfile app.jar J\n= ok\n",
                 "install $PC app.jar null 1 false", false),
    };

    private static String nameFor(Call call, String[] code) {
        if (code[1] != null && code[2].indexOf(call.letter()) >= 0)
            return code[1];
        return call.codeInDefault() ? "THIS SHOULD NOT SEEN!!!, code=" + code[0] : "THIS SHOULD NOT SEEN!!!";
    }

    public static void main(String[] args) throws Exception {
        List<Scenario> scenarios = new ArrayList<>();
        for (Call call : CALLS) {
            StringBuilder fail = new StringBuilder();
            StringBuilder script = new StringBuilder(call.setup());
            for (int i = 0; i < CODES.length; i++) {
                String[] code = CODES[i];
                fail.append(i == 0 ? "" : ",").append(call.function()).append('#').append(i + 1)
                        .append("=0x").append(code[0]);
                script.append("> ").append(call.command()).append('\n');
                if (call.letter() == 'Y') {
                    script.append(Expect.copy("a.thm", "$PC", "/", code[0], nameFor(call, code)));
                } else {
                    script.append(call.function()).append(" error: ").append(nameFor(call, code)).append('\n');
                    script.append("= false\n");
                }
            }
            scenarios.add(new Scenario(call.function() + " names each code it can give", fail.toString(),
                    script.toString()));
        }
        Scenario.runAll("failure lines", scenarios);
    }
}
