package com.tavik.themes.app;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * A test application started by the launcher: it writes what it was given
 * (arguments, virtual machine options, system properties, PATH) to the file
 * named by THEMEAPP_REPORT, one "key=value" line each. The property
 * "themeapp.mode" picks a behaviour: "throw" makes main throw after the
 * report, "thread" leaves a non-daemon thread running when main returns.
 */
public class ThemeApp {
    public static void main(String[] args) throws Exception {
        List<String> lines = new ArrayList<>();
        lines.add("argc=" + args.length);
        for (String a : args) {
            lines.add("arg=" + a);
        }
        for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            lines.add("vmarg=" + option);
        }
        Map<String, String> props = new TreeMap<>();
        for (String name : System.getProperties().stringPropertyNames()) {
            if (name.startsWith("tavik.") || name.equals("java.class.path") || name.equals("foo")) {
                props.put(name, System.getProperty(name));
            }
        }
        for (Map.Entry<String, String> p : props.entrySet()) {
            lines.add("prop." + p.getKey() + "=" + p.getValue());
        }
        String path = System.getenv("PATH");
        lines.add("PATH=" + (path == null ? "(unset)" : path));

        String mode = System.getProperty("themeapp.mode", "");
        if (mode.equals("thread")) {
            lines.add("main-returned");
        }
        write(lines);
        if (mode.equals("thread")) {
            // Outlives main: its line appears only if the launcher waits for it.
            Thread worker = new Thread(() -> {
                try {
                    Thread.sleep(1500);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                append("thread-finished");
            });
            worker.setDaemon(false);
            worker.start();
        }
        if (mode.equals("throw")) {
            throw new IllegalStateException("themeapp-thrown");
        }
    }

    private static synchronized void write(List<String> lines) throws IOException {
        Files.write(Paths.get(System.getenv("THEMEAPP_REPORT")), lines, StandardCharsets.UTF_8);
    }

    private static synchronized void append(String line) {
        try {
            Files.write(Paths.get(System.getenv("THEMEAPP_REPORT")), List.of(line), StandardCharsets.UTF_8,
                    StandardOpenOption.APPEND);
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }
}
