// The sound sink of the test kit (see sound_sink.h).
#include "support/sound_sink.h"

#include <string.h>

#include "engine/player_api.h"

// The handlers capture this, so the sink has to stay at one address and must be destroyed before
// the host it refers to.
SoundSink::SoundSink(FakeHost& h) : host(h)
{
    host.OnCall(0x58, [this](FakeHost&, const FakeHostCall& c) {
        Decoder d;
        d.format = *(const HostSoundFormat*)c.Ptr(0);
        d.codec = c.args[1];
        uint32_t handle = nextHandle++;
        // Handles count up from 1 and are not reused after a close, so a late call with a closed
        // handle finds no decoder.
        decoders[handle] = d;
        opened++;
        return handle;
    });
    host.OnCall(0x6C, [this](FakeHost&, const FakeHostCall& c) {
        auto it = decoders.find(c.args[0]);
        if (it != decoders.end()) {
            const HostDecoderInput* in = (const HostDecoderInput*)c.Ptr(1);
            // Only the pointer is kept: the caller's data must stay valid while frames are decoded
            // from it. New input replaces the old, including any part not yet read.
            it->second.data = (const uint8_t*)in->data;
            it->second.length = in->length;
            it->second.position = 0;
            it->second.inputs++;
        }
        return 0u;
    });
    host.OnCall(0x5C, [this](FakeHost&, const FakeHostCall& c) {
        auto it = decoders.find(c.args[0]);
        if (it == decoders.end())
            return 0u;
        Decoder& d = it->second;
        uint32_t frameBytes = (uint32_t)d.format.bytesPerSample * d.format.channels;
        // For 16-bit stereo a frame is 4 bytes, so 100 frames want 400 bytes. If 250 are left,
        // those are copied and 150 bytes of silence follow.
        uint32_t want = c.args[2] * frameBytes;
        uint32_t have = d.position < d.length ? d.length - d.position : 0;
        uint32_t copy = want < have ? want : have;
        // A null output pointer skips the frames: the position still advances below.
        if (uint8_t* out = (uint8_t*)c.Ptr(1)) {
            if (copy)
                memcpy(out, d.data + d.position, copy);
            // 8-bit PCM is unsigned, so its silence is the midpoint 0x80 rather than 0.
            memset(out + copy, d.format.bytesPerSample == 1 ? 0x80 : 0, want - copy);
        }
        d.position += copy;
        d.decodedFrames += c.args[2];
        // The full request is returned even past the end of the data, so the caller can't detect
        // the end from this result.
        return c.args[2];
    });
    host.OnCall(0x60, [this](FakeHost&, const FakeHostCall& c) {
        if (decoders.erase(c.args[0]))
            closed++;
        return 0u;
    });
    host.OnCall(0x68, [this](FakeHost& h, const FakeHostCall& c) {
        const HostSoundBuffer* b = (const HostSoundBuffer*)c.Ptr(0);
        const uint8_t* data = (const uint8_t*)b->data;
        played.emplace_back(data, data + b->size);
        // The buffer is already stored at this point, so if the notice makes the engine hand over
        // another one at once, that one lands behind it in order.
        if (ackInside)
            Player_OnSoundBufferDone(h.player);
        return 0u;
    });
    host.OnCall(0x64, [this](FakeHost&, const FakeHostCall&) {
        starts++;
        return 0u;
    });
    host.OnCall(0x54, [this](FakeHost&, const FakeHostCall&) {
        stops++;
        return 0u;
    });
}

SoundSink::~SoundSink()
{
    // Otherwise the host would keep handlers that point to a destroyed sink.
    for (uint32_t slot : {0x54u, 0x58u, 0x5Cu, 0x60u, 0x64u, 0x68u, 0x6Cu})
        host.Reset(slot);
}

bool SoundSink::Configure(uint16_t kind, uint16_t sampleSize, uint16_t channels, uint16_t bufferBytes,
                          uint16_t bufferCount, std::vector<int32_t> codecs)
{
    // The engine keeps a copy of the codec list.
    SoundOutputFormat format = {kind, sampleSize, channels};
    SoundOutputRequest request = {bufferBytes, bufferCount, (uint16_t)codecs.size(), codecs.data()};
    return Player_InitSoundOutput(host.player, &format, &request) == 1;
}

void SoundSink::Ack(int n)
{
    for (int i = 0; i < n; ++i)
        Player_OnSoundBufferDone(host.player);
}

std::vector<uint8_t> SoundSink::Joined() const
{
    std::vector<uint8_t> all;
    for (const auto& b : played)
        all.insert(all.end(), b.begin(), b.end());
    return all;
}
