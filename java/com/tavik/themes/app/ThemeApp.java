package com.tavik.themes.app;

import com.tavik.phone.deploy.HALB;
import com.tavik.velvex.Lumarind;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;

/**
 * Stands in for the theme application that the launcher starts. It uses the
 * two native libraries the way the application does: it previews a theme
 * movie frame by frame through Lumarind, writes the frames as PNG files and
 * puts the movie on the first connected phone through HALB.
 *
 * Usage: ThemeApp [--size WxH] [--frames N] [--write LIST] [--out DIR]
 *                 [--fast] [--phone-folder NAME] [movie.swf]
 * Without a movie it plays samples/sample.swf of the install directory.
 */
public class ThemeApp {
    private static final int[] MEDIA = {16, 8, 4, 2};
    private static final int PROGRESS_FROM = 20;

    static final class Options {
        int width = 240;
        int height = 320;
        int frames = -1;          // -1: one pass over the movie's frames
        String write = "all";
        String out = "frames";
        boolean fast;
        String phoneFolder = "Themes";
        String movie;
    }

    static final class Failure extends Exception {
        Failure(String message) {
            super(message);
        }
    }

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        try {
            run(parse(args));
        } catch (Failure f) {
            System.out.flush();
            System.err.println("ThemeApp: " + f.getMessage());
            System.err.flush();
            System.exit(2);
        }
    }

    static Options parse(String[] args) throws Failure {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            switch (a) {
                case "--size": {
                    String v = value(args, ++i, a);
                    String[] wh = v.toLowerCase().split("x");
                    if (wh.length != 2) {
                        throw new Failure("--size wants WIDTHxHEIGHT, not " + v);
                    }
                    o.width = number(wh[0], a);
                    o.height = number(wh[1], a);
                    if (o.width <= 0 || o.height <= 0 || o.width > 4096 || o.height > 4096) {
                        throw new Failure("--size out of range: " + v);
                    }
                    break;
                }
                case "--frames": {
                    String v = value(args, ++i, a);
                    o.frames = number(v, a);
                    if (o.frames < 1) {
                        throw new Failure("--frames wants a number of frames, 1 or more, not " + v);
                    }
                    break;
                }
                case "--write":
                    o.write = value(args, ++i, a);
                    chosenFrames(o.write, 0);  // refuses a malformed list before anything runs
                    break;
                case "--out":
                    o.out = value(args, ++i, a);
                    break;
                case "--fast":
                    o.fast = true;
                    break;
                case "--phone-folder":
                    o.phoneFolder = value(args, ++i, a);
                    break;
                default:
                    if (a.startsWith("-") && a.length() > 1) {
                        throw new Failure("unknown option " + a);
                    }
                    if (o.movie != null) {
                        throw new Failure("one movie at a time, not " + o.movie + " and " + a);
                    }
                    o.movie = a;
            }
        }
        if (o.movie == null) {
            String dir = System.getProperty("tavik.themes.install.dir", ".");
            o.movie = new File(new File(dir, "samples"), "sample.swf").getPath();
        }
        return o;
    }

    private static String value(String[] args, int i, String option) throws Failure {
        if (i >= args.length) {
            throw new Failure(option + " needs a value");
        }
        return args[i];
    }

    private static int number(String s, String option) throws Failure {
        try {
            return Integer.parseInt(s.trim());
        } catch (NumberFormatException e) {
            throw new Failure(option + " wants a number, not " + s);
        }
    }

    /** Frame numbers (1-based) chosen by "all" or a list such as "1,4-6". */
    static boolean[] chosenFrames(String list, int count) throws Failure {
        boolean[] chosen = new boolean[count + 1];
        if (list.equals("all")) {
            for (int i = 1; i <= count; i++) {
                chosen[i] = true;
            }
            return chosen;
        }
        if (list.equals("none")) {
            return chosen;
        }
        for (String part : list.split(",", -1)) {
            String[] range = part.split("-", -1);
            if (range.length > 2 || range[0].isEmpty()) {
                throw new Failure("--write wants all, none, or frame numbers and ranges such as 1,4-6, not "
                        + list);
            }
            int from = number(range[0], "--write");
            int to = range.length > 1 ? number(range[1], "--write") : from;
            if (from < 1 || to < from) {
                throw new Failure("--write wants all, none, or frame numbers and ranges such as 1,4-6, not "
                        + list);
            }
            for (int i = Math.max(1, from); i <= Math.min(count, to); i++) {
                chosen[i] = true;
            }
        }
        return chosen;
    }

    static void run(Options o) throws Failure {
        File movie = new File(o.movie);
        if (!movie.isFile()) {
            throw new Failure("movie not found: " + o.movie);
        }
        byte[] swf;
        try {
            swf = Files.readAllBytes(movie.toPath());
        } catch (IOException e) {
            throw new Failure("cannot read " + o.movie + ": " + e.getMessage());
        }
        if (swf.length >= 3 && swf[0] == 'C' && swf[1] == 'W' && swf[2] == 'S') {
            throw new Failure(o.movie + " is a compressed movie; the player shows uncompressed"
                    + " movies (FWS) of version 4 or lower");
        }

        loadLibrary("lumarind");
        Lumarind player = new Lumarind();
        int handle = player.nativeInit(o.width, o.height);
        if (handle == 0) {
            throw new Failure("could not create a player of " + o.width + " x " + o.height);
        }
        int shown;
        List<File> written = new ArrayList<>();
        File outDir = new File(o.out);
        try {
            if (!player.nativeSetSWFBuffer(handle, swf)) {
                throw new Failure(o.movie + " is not a movie the player can show (an uncompressed"
                        + " SWF of version 4 or lower with a valid header is needed)");
            }
            int frameCount = player.nativeGetNumberOfFrames(handle);
            int frames = o.frames >= 0 ? o.frames : Math.max(frameCount, 1);
            boolean[] chosen = chosenFrames(o.write, frames);
            System.out.println("Movie: " + movie.getPath() + " (" + frameCount + " frames, "
                    + player.nativeGetFrameInterval(handle) + " ms a frame), player "
                    + o.width + " x " + o.height);
            if (!outDir.isDirectory() && !outDir.mkdirs()) {
                throw new Failure("cannot create the folder " + outDir.getPath());
            }
            shown = render(player, handle, o, frames, chosen, outDir, written);
        } finally {
            player.nativeDestroy(handle);
        }
        System.out.println("Frames shown: " + shown);
        System.out.println("PNG frames: " + written.size() + " in " + outDir.getAbsolutePath());

        deploy(movie, o.phoneFolder);
    }

    private static int render(Lumarind player, int handle, Options o, int frames,
                              boolean[] chosen, File outDir, List<File> written) throws Failure {
        int[] pixels = new int[o.width * o.height];
        BufferedImage image = new BufferedImage(o.width, o.height, BufferedImage.TYPE_INT_RGB);
        boolean progress = frames > PROGRESS_FROM;
        long due = System.nanoTime();
        for (int frame = 1; frame <= frames; frame++) {
            if (!o.fast) {
                long wait = due - System.nanoTime();
                if (wait > 0) {
                    try {
                        Thread.sleep(wait / 1000000L, (int) (wait % 1000000L));
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                }
                due += player.nativeGetFrameInterval(handle) * 1000000L;
            }
            player.nativeStep(handle);
            if (chosen[frame]) {
                player.nativeGetPixels(handle, pixels);
                image.setRGB(0, 0, o.width, o.height, pixels, 0, o.width);
                File f = new File(outDir, String.format("frame-%04d.png", frame));
                try {
                    ImageIO.write(image, "png", f);
                } catch (IOException e) {
                    throw new Failure("cannot write " + f.getPath() + ": " + e.getMessage());
                }
                written.add(f);
            }
            if (progress) {
                System.out.print("\rRendering frame " + frame + " of " + frames);
                System.out.flush();
            }
        }
        if (progress) {
            System.out.println();
        }
        return frames;
    }

    /** Copies the movie into the theme folder of the first connected phone. */
    private static void deploy(File movie, String folder) throws Failure {
        loadLibrary("dravel");
        HALB halb = new HALB();
        if (!halb.native_connectServiceLayer()) {
            throw new Failure("could not connect to the phone service");
        }
        try {
            halb.native_updateDeviceList();
            String entry = null;
            String medium = null;
            for (int m : MEDIA) {
                String list = halb.native_getDevices(m);
                if (list != null && !list.isEmpty()) {
                    entry = list.split(",")[0];
                    break;
                }
            }
            if (entry == null) {
                System.out.println("Phone: none connected; the movie was not copied");
                return;
            }
            int at = entry.lastIndexOf(" (ID:");
            if (at < 0 || !entry.endsWith(")")) {
                throw new Failure("unexpected device entry: " + entry);
            }
            String name = entry.substring(0, at);
            int id = number(entry.substring(at + 5, entry.length() - 1), "device ID");
            medium = halb.native_getDeviceType(id);
            if (!halb.native_openConnectionTo(id)) {
                throw new Failure("could not open a connection to " + name);
            }
            try {
                halb.native_setCurrentFolder("/");
                halb.native_createFolder(folder);
                String pcFolder = movie.getAbsoluteFile().getParent();
                if (!halb.native_putFile(pcFolder, "/" + folder, movie.getName())) {
                    throw new Failure("could not copy " + movie.getName() + " to " + name);
                }
            } finally {
                halb.native_closeConnection();
            }
            System.out.println("Phone: " + name + " (ID:" + id + ", " + medium + ") got /"
                    + folder + "/" + movie.getName());
        } finally {
            halb.native_disconnectServiceLayer();
        }
    }

    private static void loadLibrary(String name) throws Failure {
        try {
            System.loadLibrary(name);
        } catch (UnsatisfiedLinkError e) {
            throw new Failure("cannot load the native library " + name + ": " + e.getMessage());
        }
    }
}
