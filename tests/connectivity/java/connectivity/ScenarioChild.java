package connectivity;

import com.tavik.phone.deploy.HALB;

import java.io.BufferedReader;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.lang.ref.WeakReference;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Comparator;
import java.util.stream.Stream;

/**
 * The process a scenario runs in: reads one command a line from standard
 * input, calls the natives and answers "= result" on standard output, where
 * the bridge's own lines appear too. Device notifications print
 * "notify status operation objN main=..." from the thread that delivers them.
 */
public final class ScenarioChild {
    private static PrintStream out;
    private static final Thread mainThread = Thread.currentThread();
    private static HALB current;
    private static int objectCount;
    private static WeakReference<HALB> previous = new WeakReference<>(null);
    private static volatile Thread lastNotifyThread;
    private static volatile int refreshMedium = -1;
    private static volatile boolean disconnectOnNotify;
    private static Path devices;
    private static Path pc;

    public static void main(String[] args) throws Exception {
        out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
        System.setOut(out);
        devices = Paths.get(System.getenv("HALBREK_DEVICES"));
        pc = Paths.get(System.getenv("DRAVEL_TEST_PC"));
        System.loadLibrary("dravel");
        newObject();
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        String line;
        while ((line = in.readLine()) != null) {
            if (line.equals("quit"))
                break;
            out.println("= " + run(line));
        }
        out.flush();
        System.exit(0);
    }

    private static String newObject() {
        int number = ++objectCount;
        previous = new WeakReference<>(current);
        current = new HALB();
        current.setListener((status, operation) -> onNotify(number, status, operation));
        return "obj" + number;
    }

    private static void onNotify(int number, int status, int operation) {
        // What this notice does is decided when it arrives: a command the
        // parent sends once it has read the first lines must not change it.
        int refresh = refreshMedium;
        boolean disconnect = disconnectOnNotify;
        lastNotifyThread = Thread.currentThread();
        out.println("notify " + status + " " + operation + " obj" + number
                + " main=" + (Thread.currentThread() == mainThread));
        if (refresh >= 0)
            out.println("notify-devices " + current.native_getDevices(refresh));
        if (disconnect)
            out.println("notify-disconnect " + current.native_disconnectServiceLayer());
    }

    private static String arg(String token) {
        if (token.equals("null"))
            return null;
        if (token.equals("''"))
            return "";
        return token;
    }

    private static String run(String line) throws Exception {
        String[] t = line.split(" ");
        switch (t[0]) {
        case "new":
            return newObject();
        case "connect":
            return String.valueOf(current.native_connectServiceLayer());
        case "disconnect":
            return String.valueOf(current.native_disconnectServiceLayer());
        case "update":
            return String.valueOf(current.native_updateDeviceList());
        case "devices":
            return String.valueOf(current.native_getDevices(Integer.parseInt(t[1])));
        case "type":
            return String.valueOf(current.native_getDeviceType(Integer.parseInt(t[1])));
        case "open":
            return String.valueOf(current.native_openConnectionTo(Integer.parseInt(t[1])));
        case "close":
            return String.valueOf(current.native_closeConnection());
        case "cd":
            return String.valueOf(current.native_setCurrentFolder(arg(t[1])));
        case "mkdir":
            return String.valueOf(current.native_createFolder(arg(t[1])));
        case "put":
            return String.valueOf(current.native_putFile(arg(t[1]), arg(t[2]), arg(t[3])));
        case "install":
            return String.valueOf(current.native_installFile(arg(t[1]), arg(t[2]), arg(t[3]),
                    Integer.parseInt(t[4]), Boolean.parseBoolean(t[5])));
        case "status":
            return String.valueOf(current.native_getStatus(Integer.parseInt(t[1])));
        case "version":
            return String.valueOf(current.native_getVersion());
        case "repeat": {
            String result = null;
            String rest = String.join(" ", Arrays.copyOfRange(t, 2, t.length));
            for (int i = Integer.parseInt(t[1]); i > 0; i--)
                result = run(rest);
            return result;
        }
        case "plug":
            plug(t[1], line.substring(line.indexOf(t[1], 5) + t[1].length()).trim());
            return "ok";
        case "unplug":
            unplug(t[1]);
            return "ok";
        case "pcfile":
            Files.writeString(pc.resolve(t[1]), line.substring(line.indexOf(t[1], 7) + t[1].length()).trim());
            return "ok";
        case "cat": {
            Path p = devices.resolve(t[1]).resolve("storage").resolve(t[2].substring(1));
            if (Files.isDirectory(p))
                return "folder";
            return Files.exists(p) ? Files.readString(p) : "missing";
        }
        case "refresh":
            refreshMedium = Integer.parseInt(t[1]);
            return "ok";
        case "disconnect-on-notify":
            disconnectOnNotify = true;
            return "ok";
        case "detached": {
            Thread t1 = lastNotifyThread;
            if (t1 == null)
                return "no notice";
            t1.join(20000);
            return String.valueOf(!t1.isAlive());
        }
        case "gc-old":
            for (int i = 0; i < 10 && previous.get() != null; i++) {
                System.gc();
                Thread.sleep(50);
            }
            return previous.get() == null ? "collected" : "alive";
        default:
            return "unknown command " + t[0];
        }
    }

    /** A phone appears whole: built under a hidden name, then renamed. */
    private static void plug(String serial, String connections) throws IOException {
        Path staging = devices.resolve("." + serial + ".new");
        Files.createDirectories(staging.resolve("storage"));
        Files.writeString(staging.resolve("connections"), String.join("\n", connections.split(";")) + "\n");
        Files.move(staging, devices.resolve(serial));
    }

    private static void unplug(String serial) throws IOException {
        Path gone = devices.resolve("." + serial + ".gone");
        Files.move(devices.resolve(serial), gone);
        try (Stream<Path> all = Files.walk(gone)) {
            all.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
    }
}
