// libjpeg objects made outside the engine (the test kit's encoder and
// reference decoder, benchmark anchors). Every program that links the engine
// runs libjpeg on the engine's memory layer, which looks for its allocator
// in the words in front of the libjpeg object; these objects carry such
// words naming the C allocator.
//
//   TestJpegObject<jpeg_compress_struct> c;   // then &c.cinfo as usual
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "engine/render/jpeg_mem.h"

void* TestJpeg_Alloc(void* heap, uint32_t bytes);
void TestJpeg_Free(void* heap, void* memory);

template <class T>
struct TestJpegObject {
  JpegMemHeader mem;
  T cinfo;
  TestJpegObject() { JpegMem_SetAllocator(&mem, this, TestJpeg_Alloc, TestJpeg_Free); }
  TestJpegObject(const TestJpegObject&) = delete;
  TestJpegObject& operator=(const TestJpegObject&) = delete;
};
static_assert(offsetof(TestJpegObject<jpeg_compress_struct>, cinfo) == sizeof(JpegMemHeader),
              "the header lies directly in front of the compressor");
static_assert(offsetof(TestJpegObject<jpeg_decompress_struct>, cinfo) == sizeof(JpegMemHeader),
              "the header lies directly in front of the decompressor");
