import com.tavik.velvex.Lumarind;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;

/**
 * Drives liblumarind.so through the natives of Lumarind in the real JVM.
 * One group of cases per run (the argument); any failed check ends the run
 * with a non-zero exit status.
 */
public final class LumarindBridgeTest {
    private static final int WHITE = 0xFFFFFFFF;
    private static int failures = 0;

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.err.println("FAILED: " + what);
        }
    }

    private static void checkEquals(long expected, long actual, String what) {
        check(expected == actual, what + ": expected " + expected + ", got " + actual);
    }

    /** Writes value into n bits, most significant first. */
    private static final class Bits {
        private final ByteArrayOutputStream out = new ByteArrayOutputStream();
        private int current = 0;
        private int used = 0;

        void put(long value, int n) {
            for (int i = n - 1; i >= 0; i--) {
                current = (current << 1) | (int) ((value >> i) & 1);
                if (++used == 8) {
                    out.write(current);
                    current = 0;
                    used = 0;
                }
            }
        }

        byte[] finish() {
            if (used > 0) {
                put(0, 8 - used);
            }
            return out.toByteArray();
        }
    }

    /**
     * An uncompressed SWF movie: header, frame rect (twips), rate (8.8),
     * frame count, a ShowFrame tag per frame and End.
     */
    static byte[] movie(int version, int widthTwips, int heightTwips, int rate88, int frames) {
        Bits rect = new Bits();
        int nbits = 1 + Math.max(32 - Integer.numberOfLeadingZeros(widthTwips),
                                 32 - Integer.numberOfLeadingZeros(heightTwips));
        rect.put(nbits, 5);
        rect.put(0, nbits);
        rect.put(widthTwips, nbits);
        rect.put(0, nbits);
        rect.put(heightTwips, nbits);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write('F');
        out.write('W');
        out.write('S');
        out.write(version);
        for (int i = 0; i < 4; i++) {
            out.write(0);  // length, patched below
        }
        byte[] r = rect.finish();
        out.write(r, 0, r.length);
        out.write(rate88 & 0xFF);
        out.write(rate88 >> 8);
        out.write(frames & 0xFF);
        out.write(frames >> 8);
        for (int i = 0; i < frames; i++) {
            out.write(0x40);  // ShowFrame: code 1, length 0
            out.write(0x00);
        }
        out.write(0);  // End
        out.write(0);
        byte[] bytes = out.toByteArray();
        putU32(bytes, 4, bytes.length);
        return bytes;
    }

    static void putU32(byte[] b, int offset, int v) {
        for (int i = 0; i < 4; i++) {
            b[offset + i] = (byte) (v >> (8 * i));
        }
    }

    static byte[] standardMovie() {
        return movie(4, 3520, 4160, 0x0C00, 3);  // 176 x 208 pixels, 12 fps, 3 frames
    }

    static String trace() throws Exception {
        String path = System.getenv("LUMARIND_TRACE");
        if (path == null || !Files.exists(Paths.get(path))) {
            return "";
        }
        return new String(Files.readAllBytes(Paths.get(path)), StandardCharsets.ISO_8859_1);
    }

    static void clearTrace() throws Exception {
        String path = System.getenv("LUMARIND_TRACE");
        if (path != null) {
            Files.deleteIfExists(Paths.get(path));
        }
    }

    static boolean allWhite(int[] pixels, int count) {
        for (int i = 0; i < count; i++) {
            if (pixels[i] != WHITE) {
                return false;
            }
        }
        return true;
    }

    // ---- groups ------------------------------------------------------------

    static void fresh(Lumarind l) {
        int h = l.nativeInit(24, 16);
        check(h != 0, "nativeInit gives a handle");
        checkEquals(-1, l.nativeGetNumberOfFrames(h), "frame count before a movie");
        checkEquals(100, l.nativeGetFrameInterval(h), "frame interval before a movie");
        check(!l.nativeIsPlaying(h), "not playing before a movie");
        l.nativeStep(h);
        l.nativeRewind(h);
        int[] pixels = new int[24 * 16];
        Arrays.fill(pixels, 0x12345678);
        check(l.nativeGetPixels(h, pixels), "pixels before a movie");
        check(allWhite(pixels, pixels.length), "every pixel is opaque white");
        l.nativeDestroy(h);
    }

    static void headers(Lumarind l) {
        int h = l.nativeInit(24, 16);
        byte[] good = standardMovie();
        // The frame RECT of 176 x 208 takes 8 bytes: rate at 16, count at 18.
        checkEquals(0x0C00, (good[16] & 0xFF) | (good[17] & 0xFF) << 8, "rate offset of the fixture");
        Object[][] cases = {
            {"compressed CWS", patch(good, 0, 'C')},
            {"version 5", patch(good, 3, 5)},
            {"declared length one more", withLength(good, good.length + 1)},
            {"declared length one less", withLength(good, good.length - 1)},
            {"array one byte longer", Arrays.copyOf(good, good.length + 1)},
            {"array one byte shorter", Arrays.copyOf(good, good.length - 1)},
            {"rate 0", patch(patch(good, 16, 0), 17, 0)},
            {"rate above 120 fps", patch(patch(good, 16, 0x01), 17, 0x78)},
            {"zero frames", patch(patch(good, 18, 0), 19, 0)},
            {"too short for a header", Arrays.copyOf(good, 7)},
            {"empty", new byte[0]},
            {"null", null},
        };
        for (Object[] c : cases) {
            check(!l.nativeSetSWFBuffer(h, (byte[]) c[1]), "refused: " + c[0]);
            checkEquals(-1, l.nativeGetNumberOfFrames(h), "frame count after " + c[0]);
        }
        // Refused before the engine saw them: the handle's one load is still free.
        check(l.nativeSetSWFBuffer(h, good), "the good movie loads after the refusals");
        checkEquals(3, l.nativeGetNumberOfFrames(h), "frame count of the good movie");
        l.nativeDestroy(h);
    }

    static byte[] patch(byte[] b, int offset, int v) {
        byte[] copy = b.clone();
        copy[offset] = (byte) v;
        return copy;
    }

    static byte[] withLength(byte[] b, int declared) {
        byte[] copy = b.clone();
        putU32(copy, 4, declared);
        return copy;
    }

    static void movie(Lumarind l) throws Exception {
        // Frame count and interval as the engine reports them, and the movie
        // size the host traces (pixels are twips / 20, rounded down).
        Object[][] cases = {
            // width, height (twips), rate (8.8), frames, interval, trace
            {3520, 4160, 0x0C00, 3, 83, "176 x 208 (3 frames)"},
            {2019, 39, 0x1800, 1, 41, "100 x 1 (1 frames)"},
            {11000, 8000, 0x0C80, 2, 80, "550 x 400 (2 frames)"},
            {4800, 6400, 0x0100, 1, 1000, "240 x 320 (1 frames)"},
            {4800, 6400, 0x7800, 300, 8, "240 x 320 (300 frames)"},
            {200, 200, 0x0002, 1, 128000, "10 x 10 (1 frames)"},
        };
        for (Object[] c : cases) {
            clearTrace();
            int h = l.nativeInit(240, 320);
            String what = "movie " + c[5];
            check(l.nativeSetSWFBuffer(h, movie(4, (Integer) c[0], (Integer) c[1], (Integer) c[2], (Integer) c[3])),
                  what + " loads");
            checkEquals((Integer) c[3], l.nativeGetNumberOfFrames(h), what + ": frame count");
            checkEquals((Integer) c[4], l.nativeGetFrameInterval(h), what + ": frame interval");
            String t = trace();
            check(t.contains("SWF Dimensions: " + c[5] + "\n"), what + ": movie-size trace: " + t);
            l.nativeDestroy(h);
        }

        clearTrace();
        int h = l.nativeInit(240, 320);
        byte[] bytes = standardMovie();
        check(l.nativeSetSWFBuffer(h, bytes), "the standard movie loads");
        Arrays.fill(bytes, (byte) 0);  // the engine keeps its own copy
        int[] pixels = new int[240 * 320];
        for (int i = 0; i < 5; i++) {
            l.nativeStep(h);
            check(l.nativeGetPixels(h, pixels), "pixels after step " + i);
        }
        for (int p : pixels) {
            if ((p >>> 24) != 0xFF) {
                check(false, "every pixel is opaque");
                break;
            }
        }
        byte[] second = movie(4, 2000, 2000, 0x1800, 7);
        check(!l.nativeSetSWFBuffer(h, second), "a second movie is refused");
        checkEquals(3, l.nativeGetNumberOfFrames(h), "the first movie's frame count stays");
        checkEquals(83, l.nativeGetFrameInterval(h), "the first movie's interval stays");
        check(l.nativeIsPlaying(h), "the first movie plays on");
        l.nativeDestroy(h);
    }

    /**
     * nativeIsPlaying while Java steps and rewinds: after each operation
     * (L load, S step, R rewind) the expected answer. The root timeline loops,
     * so three frames play on; a one-frame movie comes to rest after its
     * frame, a step does not replay it, and a rewind plays it once more. A
     * movie whose first tag runs past the end of the file loads, and stops for
     * good at its first step.
     */
    static void playback(Lumarind l) {
        byte[] corrupt = movie(4, 3520, 4160, 0x0C00, 1);
        // Its ShowFrame becomes a SetBackgroundColor claiming 10 bytes.
        corrupt[20] = (byte) ((9 << 6) | 10);
        corrupt[21] = (byte) (9 >> 2);
        Object[][] cases = {
            {"three frames", movie(4, 3520, 4160, 0x0C00, 3), "LSSSSSRSS", "TTTTTTTTT"},
            {"one frame", movie(4, 3520, 4160, 0x0C00, 1), "LSSSRSS", "TTFFFTF"},
            {"corrupt", corrupt, "LSSRS", "TFFFF"},
        };
        for (Object[] c : cases) {
            String ops = (String) c[2];
            String expected = (String) c[3];
            int h = l.nativeInit(240, 320);
            StringBuilder got = new StringBuilder();
            for (char op : ops.toCharArray()) {
                switch (op) {
                    case 'L': check(l.nativeSetSWFBuffer(h, (byte[]) c[1]), c[0] + " loads"); break;
                    case 'S': l.nativeStep(h); break;
                    case 'R': l.nativeRewind(h); break;
                    default: throw new IllegalStateException("operation " + op);
                }
                got.append(l.nativeIsPlaying(h) ? 'T' : 'F');
            }
            check(expected.contentEquals(got), c[0] + ", " + ops + ": playing " + got + ", expected " + expected);
            int[] pixels = new int[240 * 320];
            check(l.nativeGetPixels(h, pixels), c[0] + ": pixels after playing");
            l.nativeDestroy(h);
        }
    }

    static void pixels(Lumarind l) {
        int w = 10;
        int hgt = 7;
        int h = l.nativeInit(w, hgt);
        int frame = w * hgt;
        int[] lengths = {0, 1, frame - 1, frame, frame + 1, 3 * frame};
        for (int length : lengths) {
            int[] pixels = new int[length];
            Arrays.fill(pixels, 0x0BADF00D);
            check(l.nativeGetPixels(h, pixels), "copy into " + length);
            int copied = Math.min(length, frame);
            check(allWhite(pixels, copied), "the first " + copied + " of " + length + " are white");
            for (int i = copied; i < length; i++) {
                if (pixels[i] != 0x0BADF00D) {
                    check(false, "entry " + i + " of " + length + " is left alone");
                    break;
                }
            }
        }
        check(l.nativeGetPixels(h, null), "a null array copies nothing and succeeds");
        l.nativeDestroy(h);
        // A handle without a frame buffer copies nothing.
        int none = l.nativeInit(0, 5);
        check(none != 0, "a handle even without a frame buffer");
        int[] one = {0x0BADF00D};
        check(!l.nativeGetPixels(none, one), "no frame buffer: false");
        checkEquals(0x0BADF00D, one[0], "no frame buffer: array untouched");
        l.nativeDestroy(none);
    }

    static void handles(Lumarind l) {
        int a = l.nativeInit(4, 4);
        int b = l.nativeInit(8, 2);
        check(a != 0 && b != 0 && a != b, "two handles at once");
        int[] pixels = new int[40];
        Arrays.fill(pixels, 7);
        check(l.nativeGetPixels(a, pixels), "first handle copies");
        checkEquals(7, pixels[16], "first handle copies its own 16 pixels");
        Arrays.fill(pixels, 7);
        check(l.nativeGetPixels(b, pixels), "second handle copies");
        checkEquals(WHITE, pixels[15], "second handle copies its own 16 pixels");
        checkEquals(7, pixels[16], "and no more");
        check(l.nativeSetSWFBuffer(a, standardMovie()), "the first handle loads its movie");
        check(l.nativeSetSWFBuffer(b, movie(4, 2000, 2000, 0x1800, 7)), "the second handle loads its own");
        checkEquals(3, l.nativeGetNumberOfFrames(a), "first handle's frame count");
        checkEquals(83, l.nativeGetFrameInterval(a), "first handle's interval");
        checkEquals(7, l.nativeGetNumberOfFrames(b), "second handle's frame count");
        checkEquals(41, l.nativeGetFrameInterval(b), "second handle's interval");
        l.nativeStep(a);
        l.nativeStep(b);

        l.nativeDestroy(a);
        l.nativeDestroy(a);  // twice: the second is ignored
        checkEquals(-1, l.nativeGetFrameInterval(a), "stale handle: interval refused");
        checkEquals(WHITE, l.nativeGetPixels(b, pixels) ? pixels[0] : 0, "the other handle lives on");
        checkEquals(7, l.nativeGetNumberOfFrames(b), "with its own movie");

        int[] others = {a, 0, -1, 1, 12345, Integer.MIN_VALUE, Integer.MAX_VALUE, b + 4, b - 8};
        for (int bad : others) {
            int[] untouched = {5};
            checkEquals(-1, l.nativeGetNumberOfFrames(bad), "frames of " + bad);
            checkEquals(-1, l.nativeGetFrameInterval(bad), "interval of " + bad);
            check(!l.nativeIsPlaying(bad), "playing of " + bad);
            check(!l.nativeSetSWFBuffer(bad, standardMovie()), "load into " + bad);
            check(!l.nativeGetPixels(bad, untouched), "pixels of " + bad);
            checkEquals(5, untouched[0], "pixels of " + bad + " untouched");
            l.nativeStep(bad);
            l.nativeRewind(bad);
            l.nativeDestroy(bad);
        }
        checkEquals(WHITE, l.nativeGetPixels(b, pixels) ? pixels[0] : 0, "still alive after the bad handles");
        l.nativeDestroy(b);
    }

    /**
     * A destroyed handle stays dead when the next player takes the freed
     * memory: the allocator hands the same block back for the same sizes,
     * so each round would give the old handle to the new player if handles
     * were addresses.
     */
    static void reuse(Lumarind l) {
        int[] pixels = new int[16];
        for (int round = 0; round < 8; round++) {
            int old = l.nativeInit(4, 4);
            l.nativeDestroy(old);
            int now = l.nativeInit(4, 4);
            check(old != 0 && now != 0, "round " + round + ": both handles made");
            check(old != now, "round " + round + ": the destroyed handle " + old + " came back");
            check(!l.nativeSetSWFBuffer(old, standardMovie()), "round " + round + ": load into the dead handle");
            checkEquals(-1, l.nativeGetNumberOfFrames(now), "round " + round + ": the new player has no movie");
            l.nativeDestroy(old);  // must not reach the new player
            check(l.nativeSetSWFBuffer(now, standardMovie()), "round " + round + ": the new player loads");
            checkEquals(3, l.nativeGetNumberOfFrames(now), "round " + round + ": the new player's frames");
            check(l.nativeGetPixels(now, pixels), "round " + round + ": the new player copies");
            l.nativeDestroy(now);
            checkEquals(-1, l.nativeGetNumberOfFrames(now), "round " + round + ": destroyed in the end");
        }
    }

    public static void main(String[] args) throws Exception {
        System.loadLibrary("lumarind");
        Lumarind l = new Lumarind();
        String group = args.length > 0 ? args[0] : "";
        switch (group) {
            case "fresh": fresh(l); break;
            case "headers": headers(l); break;
            case "movie": movie(l); break;
            case "playback": playback(l); break;
            case "pixels": pixels(l); break;
            case "handles": handles(l); break;
            case "reuse": reuse(l); break;
            default:
                System.err.println("unknown group: " + group);
                System.exit(2);
        }
        if (failures > 0) {
            System.err.println(failures + " check(s) failed in " + group);
            System.exit(1);
        }
        System.out.println(group + ": all checks passed");
    }
}
