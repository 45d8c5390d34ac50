package connectivity;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

/**
 * One scenario: a script run in a child JVM with its own phone folder, and
 * the exact output it must give. A script line "> command" is sent to the
 * child; the lines under it are what must come back, in order, except the
 * "= result" line, which may come anywhere among them (a notification's
 * lines are printed by the library's thread while the command answers).
 * Lines starting "~ " are patterns: {hex} is a hexadecimal number, {hex:n}
 * one remembered as n, {=n} the one remembered. $PC is the PC folder.
 */
public final class Scenario {
    private static final long LINE_WAIT_SECONDS = 30;
    private static final String EOF = "\u0000EOF";
    private static final Pattern PLACEHOLDER = Pattern.compile("\\{hex(?::(\\w+))?\\}|\\{=(\\w+)\\}");

    final String name;
    final String halbFail;
    final String script;

    Scenario(String name, String halbFail, String script) {
        this.name = name;
        this.halbFail = halbFail;
        this.script = script;
    }

    private static final class Step {
        final String command;
        final List<String> expected = new ArrayList<>();

        Step(String command) {
            this.command = command;
        }
    }

    private List<Step> steps(String pcFolder) {
        List<Step> steps = new ArrayList<>();
        for (String raw : script.split("\n")) {
            String line = raw.strip();
            if (line.isEmpty())
                continue;
            line = line.replace("$PC", pcFolder);
            if (line.startsWith("> ")) {
                steps.add(new Step(line.substring(2)));
            } else if (steps.isEmpty()) {
                throw new IllegalArgumentException(name + ": expected output before the first command: " + line);
            } else {
                steps.get(steps.size() - 1).expected.add(line);
            }
        }
        return steps;
    }

    private static boolean matches(String expected, String actual, Map<String, String> seen) {
        if (!expected.startsWith("~ "))
            return expected.equals(actual);
        String text = expected.substring(2);
        StringBuilder regex = new StringBuilder();
        List<String> names = new ArrayList<>();
        Matcher m = PLACEHOLDER.matcher(text);
        int at = 0;
        while (m.find()) {
            regex.append(Pattern.quote(text.substring(at, m.start())));
            if (m.group(2) != null) {
                String value = seen.get(m.group(2));
                regex.append(value == null ? "(?!)" : Pattern.quote(value));
            } else {
                regex.append("([0-9A-F]+)");
                names.add(m.group(1));
            }
            at = m.end();
        }
        regex.append(Pattern.quote(text.substring(at)));
        Matcher a = Pattern.compile(regex.toString()).matcher(actual);
        if (!a.matches())
            return false;
        for (int i = 0; i < names.size(); i++) {
            if (names.get(i) != null)
                seen.put(names.get(i), a.group(i + 1));
        }
        return true;
    }

    /** Compares one command's output: the result line anywhere, the rest in order. */
    private static String compareBlock(List<String> expected, List<String> actual, Map<String, String> seen) {
        List<String> expectedRest = new ArrayList<>();
        List<String> actualRest = new ArrayList<>();
        String expectedResult = null;
        String actualResult = null;
        for (String e : expected) {
            if (e.startsWith("= "))
                expectedResult = e;
            else
                expectedRest.add(e);
        }
        for (String a : actual) {
            if (a.startsWith("= ") && actualResult == null)
                actualResult = a;
            else
                actualRest.add(a);
        }
        boolean ok = expectedRest.size() == actualRest.size()
                && (expectedResult == null ? actualResult == null : expectedResult.equals(actualResult));
        for (int i = 0; ok && i < expectedRest.size(); i++)
            ok = matches(expectedRest.get(i), actualRest.get(i), seen);
        if (ok)
            return null;
        return "    expected:\n      " + String.join("\n      ", expected) + "\n    got:\n      "
                + String.join("\n      ", actual);
    }

    /** Runs the scenario; null when it passed, else what went wrong. */
    String run() throws Exception {
        Path root = Files.createTempDirectory("dravel-test-");
        Path devices = Files.createDirectories(root.resolve("devices"));
        Path pc = Files.createDirectories(root.resolve("pc"));
        Process child = null;
        try {
            ProcessBuilder pb = new ProcessBuilder(
                    Paths.get(System.getProperty("java.home"), "bin", "java").toString(), "-Xcheck:jni",
                    "-cp", System.getProperty("java.class.path"),
                    "-Djava.library.path=" + System.getProperty("java.library.path"),
                    "connectivity.ScenarioChild");
            pb.environment().put("HALBREK_DEVICES", devices.toString());
            pb.environment().put("DRAVEL_TEST_PC", pc.toString());
            if (halbFail != null)
                pb.environment().put("HALB_FAIL", halbFail);
            else
                pb.environment().remove("HALB_FAIL");
            pb.redirectError(ProcessBuilder.Redirect.INHERIT);
            child = pb.start();

            BlockingQueue<String> lines = new LinkedBlockingQueue<>();
            Process reading = child;
            Thread reader = new Thread(() -> {
                try (BufferedReader r = new BufferedReader(
                        new InputStreamReader(reading.getInputStream(), StandardCharsets.UTF_8))) {
                    String l;
                    while ((l = r.readLine()) != null)
                        lines.add(l);
                } catch (IOException ignored) {
                    // The child went away; EOF below tells the rest.
                }
                lines.add(EOF);
            });
            reader.setDaemon(true);
            reader.start();

            Writer toChild = new OutputStreamWriter(child.getOutputStream(), StandardCharsets.UTF_8);
            Map<String, String> seen = new HashMap<>();
            for (Step step : steps(pc.toString())) {
                toChild.write(step.command + "\n");
                toChild.flush();
                List<String> got = new ArrayList<>();
                for (int i = 0; i < step.expected.size(); i++) {
                    String l = lines.poll(LINE_WAIT_SECONDS, TimeUnit.SECONDS);
                    if (l == null || l.equals(EOF))
                        break;
                    got.add(l);
                }
                String diff = compareBlock(step.expected, got, seen);
                if (diff != null)
                    return "  > " + step.command + "\n" + diff;
            }
            toChild.write("quit\n");
            toChild.flush();
            List<String> extra = new ArrayList<>();
            for (;;) {
                String l = lines.poll(LINE_WAIT_SECONDS, TimeUnit.SECONDS);
                if (l == null)
                    return "  the child did not end";
                if (l.equals(EOF))
                    break;
                extra.add(l);
            }
            if (!extra.isEmpty())
                return "  unexpected output after the last command:\n      " + String.join("\n      ", extra);
            if (!child.waitFor(LINE_WAIT_SECONDS, TimeUnit.SECONDS))
                return "  the child did not exit";
            if (child.exitValue() != 0)
                return "  the child exited with " + child.exitValue();
            return null;
        } finally {
            if (child != null)
                child.destroyForcibly();
            try (Stream<Path> all = Files.walk(root)) {
                all.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    /** Runs every scenario of a group and exits non-zero when one failed. */
    static void runAll(String group, List<Scenario> scenarios) throws Exception {
        int failed = 0;
        for (Scenario s : scenarios) {
            String problem = s.run();
            System.out.println((problem == null ? "PASS " : "FAIL ") + group + ": " + s.name);
            if (problem != null) {
                System.out.println(problem);
                failed++;
            }
        }
        System.out.println(group + ": " + (scenarios.size() - failed) + " of " + scenarios.size() + " passed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
