// Writes the sample theme movie that ships in samples/: a 240 x 320 phone
// screen at 12 frames a second, two frames of a coloured backdrop and a bar
// that slides across it over 24 frames, with a label at the loop point.
#include <cstdio>

#include "support/swf_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUT.swf\n");
    return 2;
  }
  const int kFrames = 24;
  SwfBuilder swf = SwfBuilder::Movie(4, {0, 240 * 20, 0, 320 * 20}, 12 << 8, kFrames);
  swf.SetBackgroundColor({0x20, 0x40, 0x80, 0xFF});
  swf.DefineRectShape(1, {0, 240 * 20, 0, 80 * 20}, {0xF0, 0xC0, 0x30, 0xFF});
  swf.DefineRectShape(2, {0, 60 * 20, 0, 60 * 20}, {0xE0, 0x30, 0x50, 0xFF});
  swf.FrameLabel("start");
  swf.PlaceObject(1, 1, SwfBuilder::Matrix::Translate(0, 240 * 20));
  for (int f = 0; f < kFrames; ++f) {
    SwfBuilder::Place p;
    p.depth = 2;
    if (f == 0) {
      p.id = 2;
    } else {
      p.move = true;
    }
    p.matrix = SwfBuilder::Matrix::Translate(f * 180 * 20 / (kFrames - 1), 130 * 20);
    swf.PlaceObject2(p);
    swf.ShowFrame();
  }
  swf.End();
  SwfBytes bytes = swf.Finish();
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
