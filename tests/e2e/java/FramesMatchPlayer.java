import com.tavik.velvex.Lumarind;

import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Files;
import javax.imageio.ImageIO;

/**
 * Plays a movie through the player natives and compares every frame with the
 * PNG file the application wrote for it; with x, y and an ARGB colour in hex
 * it also checks known pixels of given frames, and with "ink" and a box that
 * the box holds at least 20 dark pixels (text drawn by the host's font renderer,
 * whose exact pixels are its own).
 * Usage: FramesMatchPlayer movie.swf width height frames framesDir
 *            [frame x y argb | ink frame x0 y0 x1 y1]...
 * (the box runs from x0, y0 up to but not including x1, y1)
 */
public class FramesMatchPlayer {
    public static void main(String[] args) throws Exception {
        System.setProperty("java.awt.headless", "true");
        byte[] swf = Files.readAllBytes(new File(args[0]).toPath());
        int width = Integer.parseInt(args[1]);
        int height = Integer.parseInt(args[2]);
        int frames = Integer.parseInt(args[3]);
        File dir = new File(args[4]);

        System.loadLibrary("lumarind");
        Lumarind player = new Lumarind();
        int handle = player.nativeInit(width, height);
        check(handle != 0, "no player");
        check(player.nativeSetSWFBuffer(handle, swf), "movie refused");
        int[] pixels = new int[width * height];
        int[] png = new int[width * height];
        for (int frame = 1; frame <= frames; frame++) {
            player.nativeStep(handle);
            check(player.nativeGetPixels(handle, pixels), "no pixels");
            File f = new File(dir, String.format("frame-%04d.png", frame));
            BufferedImage image = ImageIO.read(f);
            check(image != null, "missing or unreadable " + f);
            check(image.getWidth() == width && image.getHeight() == height, "size of " + f);
            image.getRGB(0, 0, width, height, png, 0, width);
            for (int k = 5; k < args.length; ) {
                if (args[k].equals("ink")) {
                    check(k + 5 < args.length, "ink needs a frame and a box");
                    int x0 = Integer.parseInt(args[k + 2]), y0 = Integer.parseInt(args[k + 3]);
                    int x1 = Integer.parseInt(args[k + 4]), y1 = Integer.parseInt(args[k + 5]);
                    if (Integer.parseInt(args[k + 1]) == frame) {
                        check(x0 >= 0 && y0 >= 0 && x1 <= width && y1 <= height && x0 < x1 && y0 < y1,
                                "ink box outside the frame");
                        int dark = darkPixels(png, width, x0, y0, x1, y1);
                        check(dark >= 20, String.format("%s: %d dark pixels in (%d,%d)-(%d,%d), not 20 or more",
                                f.getName(), dark, x0, y0, x1, y1));
                    }
                    k += 6;
                    continue;
                }
                check(k + 3 < args.length, "a pixel check needs frame, x, y and a colour");
                if (Integer.parseInt(args[k]) == frame) {
                    int x = Integer.parseInt(args[k + 1]);
                    int y = Integer.parseInt(args[k + 2]);
                    int want = (int) Long.parseLong(args[k + 3], 16);
                    check(png[y * width + x] == want, String.format("%s: pixel (%d,%d) is %08X, not %08X",
                            f.getName(), x, y, png[y * width + x], want));
                }
                k += 4;
            }
            for (int i = 0; i < pixels.length; i++) {
                if (png[i] != pixels[i]) {
                    fail(String.format("%s: pixel (%d,%d) is %08X, the player gave %08X",
                            f.getName(), i % width, i / width, png[i], pixels[i]));
                }
            }
        }
        File extra = new File(dir, String.format("frame-%04d.png", frames + 1));
        check(!extra.exists(), "more frames written than asked: " + extra);
        player.nativeDestroy(handle);
        System.out.println("frames match: " + frames);
    }

    // Pixels whose red, green and blue are all below 0x60.
    static int darkPixels(int[] argb, int width, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                int p = argb[y * width + x];
                if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60)
                    n++;
            }
        }
        return n;
    }

    static void check(boolean ok, String what) {
        if (!ok) {
            fail(what);
        }
    }

    static void fail(String what) {
        System.out.println("FAIL: " + what);
        System.exit(1);
    }
}
