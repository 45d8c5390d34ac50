// A sound sink for engine tests: it turns a FakeHost into a host with sound.
//
// Codec slots (0x58 open, 0x6C input, 0x5C decode, 0x60 close) decode raw
// PCM by copying it: each decoder reads frames of its format from the data
// of its last input, and past the end gives silence. The output slot 0x68
// keeps a copy of every buffer it is handed and, with ackInside, calls
// Player_OnSoundBufferDone before it returns, as a host whose device
// plays at once would. Slots 0x64 and 0x54 are counted.
//
//   FakeHost host;
//   Player* p = host.CreatePlayer();
//   SoundSink sink(host);
//   sink.Configure(4, 2, 2, 16384, 4);   // 44100 Hz 16-bit stereo, 4 x 16384 bytes
#ifndef VANTREL_TESTS_SUPPORT_SOUND_SINK_H
#define VANTREL_TESTS_SUPPORT_SOUND_SINK_H

#include <stdint.h>

#include <map>
#include <vector>

#include "engine/host_table.h"
#include "support/fake_host.h"

struct SoundSink {
    struct Decoder {
        HostSoundFormat format = {};
        uint32_t codec = 0;
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        uint32_t position = 0;  // bytes
        uint32_t inputs = 0;
        uint32_t decodedFrames = 0;  // given out or skipped
    };

    FakeHost& host;
    std::map<uint32_t, Decoder> decoders;  // open ones
    uint32_t nextHandle = 1;
    uint32_t opened = 0, closed = 0;
    std::vector<std::vector<uint8_t>> played;  // every buffer handed to slot 0x68, in order
    bool ackInside = false;
    int starts = 0, stops = 0;

    explicit SoundSink(FakeHost& host);
    // Gives the slots back to the fake host's defaults.
    ~SoundSink();
    SoundSink(const SoundSink&) = delete;
    SoundSink& operator=(const SoundSink&) = delete;

    // Player_InitSoundOutput with the raw codecs (0 and 3) unless codecs
    // are given.
    bool Configure(uint16_t kind, uint16_t sampleSize, uint16_t channels, uint16_t bufferBytes,
                   uint16_t bufferCount, std::vector<int32_t> codecs = {0x1030000, 0x1030001});
    // n host notices of a played buffer.
    void Ack(int n = 1);
    // The bytes of every buffer played so far, joined.
    std::vector<uint8_t> Joined() const;
};

#endif
