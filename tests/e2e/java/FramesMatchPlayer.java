import com.tavik.velvex.Lumarind;

import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Files;
import javax.imageio.ImageIO;

/**
 * Plays a movie through the player natives and compares every frame with the
 * PNG file the application wrote for it; with x, y and an ARGB colour in hex
 * it also checks that pixel of the first frame (the movie's background).
 * Usage: FramesMatchPlayer movie.swf width height frames framesDir [x y argb]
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
            if (frame == 1 && args.length >= 8) {
                int x = Integer.parseInt(args[5]);
                int y = Integer.parseInt(args[6]);
                int want = (int) Long.parseLong(args[7], 16);
                check(png[y * width + x] == want, String.format("%s: pixel (%d,%d) is %08X, not %08X",
                        f.getName(), x, y, png[y * width + x], want));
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
