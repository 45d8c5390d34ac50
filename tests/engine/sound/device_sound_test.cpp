// Device sounds: classification, container search and its bounds, and
// playback through the host's device-sound slots from a movie.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/sound/device_sound.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

// Builds a zero-filled SMAF header: "MMMD" at offset 0, "CNTI" at offset 8 and the byte that
// selects the format at offset 17. Length must be at least 4. The later parts are written only
// where they fit, so a length of 17 ends at offset 16 and drops byte17.
std::vector<uint8_t> Smaf(uint8_t byte17, size_t length = 24)
{
    std::vector<uint8_t> d(length, 0);
    memcpy(d.data(), "MMMD", 4);
    if (length >= 12) memcpy(d.data() + 8, "CNTI", 4);
    if (length > 17) d[17] = byte17;
    return d;
}

// Takes exactly four characters of the tag and pads with 0x11, so the default result is 12 bytes.
// The tag needs at least four characters.
std::vector<uint8_t> Tagged(const char* tag, size_t extra = 8)
{
    std::vector<uint8_t> d(tag, tag + 4);
    d.resize(4 + extra, 0x11);
    return d;
}

// Appends the most significant byte first: 0x20000 becomes 00 02 00 00.
void PutBE32(std::vector<uint8_t>& d, uint32_t v)
{
    for (int i = 3; i >= 0; --i) d.push_back((uint8_t)(v >> (8 * i)));
}

// "FLCS", a byte, the count, then {code, length, data} entries.
std::vector<uint8_t> Container(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& entries)
{
    // The count takes one byte, which puts the first entry at offset 5 and limits a container to
    // 255 entries.
    std::vector<uint8_t> d = {'F', 'L', 'C', 'S', (uint8_t)entries.size()};
    for (const auto& e : entries) {
        PutBE32(d, e.first);
        PutBE32(d, (uint32_t)e.second.size());
        d.insert(d.end(), e.second.begin(), e.second.end());
    }
    return d;
}

// Gives each test its own host and player, with the answer to call 0x40 fixed so that tests can
// follow the handle 0x77 through later calls. Tests call List before Load, because the listed
// formats decide what happens to a sound when it is defined as well as when it starts.
struct DeviceFixture : testing::Test {
    FakeHost host;
    Player* p = nullptr;
    Mixer* m = nullptr;
    void SetUp() override
    {
        p = host.CreatePlayer();
        ASSERT_NE(p, nullptr);
        m = Mixer_OfPlayer(p);
        host.Answer(0x40, 0x77);  // the cached-sound handle
    }
    // A second call replaces the earlier list. The ASSERT returns only from this helper, so the
    // calling test goes on after a failure.
    void List(std::vector<uint32_t> formats)
    {
        ASSERT_EQ(Player_SetDeviceSoundFormats(p, (uint16_t)formats.size(), formats.data()), 1);
    }
    bool Load(const SwfBytes& movie) { return Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1) == 1; }
};

}  // namespace

// The first four bytes choose the family, and SMAF data also needs "CNTI" and the byte at offset
// 17. The pairs 0x31/0x32 and 0x38/0x39 sit on either side of a change in result. The "MMMD
// without CNTI" case has 24 bytes, as many as a default Smaf, so its length cannot be what rejects
// it.
TEST(DeviceSound, Classification)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint32_t family;
    } cases[] = {
        {"short", {'M', 'T', 'h'}, 0},
        {"MIDI", Tagged("MThd"), 0x20000},
        {"MFi", Tagged("melo"), 0x10000},
        {"container", Tagged("FLCS"), 0x1000},
        {"other", Tagged("RIFF"), 0},
        {"SMAF 0x00", Smaf(0x00), 0x40002},
        {"SMAF 0x2F", Smaf(0x2F), 0x40002},
        {"SMAF 0x31", Smaf(0x31), 0x40002},
        {"SMAF 0x32", Smaf(0x32), 0x40003},
        {"SMAF 0x43", Smaf(0x43), 0x40003},
        {"SMAF 0x54", Smaf(0x54), 0x40005},
        {"SMAF 0x38", Smaf(0x38), 0x40005},
        {"SMAF 0x39", Smaf(0x39), 0},
        {"SMAF 0x68", Smaf(0x68), 0},
        {"SMAF of 17 bytes", Smaf(0x32, 17), 0},
        {"MMMD without CNTI", Tagged("MMMD", 20), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sound_ClassifyDeviceData(c.data.data(), (uint32_t)c.data.size()), c.family) << c.what;
}

TEST_F(DeviceFixture, ContainerEntryListedEarliestWins)
{
    // The list order is the reverse of the container order below, so the result shows which of the
    // two decides.
    List({0x40002, 0x20000});
    std::vector<uint8_t> midi = Tagged("MThd"), smaf = Smaf(0x10);
    std::vector<uint8_t> c = Container({{0x20000, midi}, {0x40002, smaf}});
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(Mixer_MatchDeviceFormat(m, p, c.data(), (uint32_t)c.size(), &data, &length), 0x40002u);
    // The match points into the caller's buffer, past the 5-byte header, the first entry (8 + 12)
    // and the second entry's own 8-byte header: offset 33.
    EXPECT_EQ(data, c.data() + 5 + 8 + midi.size() + 8);
    EXPECT_EQ(length, smaf.size());
    // MFi data matches any listed MFi format; others must be equal, the
    // cache bit ignored.
    List({0x80010003, 0x80020000});
    std::vector<uint8_t> melo = Tagged("melo");
    // The listed value comes back, cache bit included, and not the family 0x10000 that the data
    // classifies as.
    EXPECT_EQ(Mixer_MatchDeviceFormat(m, p, melo.data(), (uint32_t)melo.size(), &data, &length), 0x80010003u);
    EXPECT_EQ(Mixer_MatchDeviceFormat(m, p, midi.data(), (uint32_t)midi.size(), &data, &length), 0x80020000u);
    // The same SMAF data matched under the first list.
    EXPECT_EQ(Mixer_MatchDeviceFormat(m, p, smaf.data(), (uint32_t)smaf.size(), &data, &length), 0u);
    EXPECT_TRUE(host.Errors().empty());
    // The SMAF bit is still set although the second list holds no SMAF format.
    EXPECT_EQ(p->soundCaps & 0xF, PLAYER_SOUND_CAP_MFI | PLAYER_SOUND_CAP_MIDI | PLAYER_SOUND_CAP_SMAF);
}

TEST_F(DeviceFixture, TruncatedContainersAreCorrupt)
{
    List({0x20000});
    // 57 bytes in all: the 5-byte header, 8 + 24 for the SMAF entry and 8 + 12 for the MIDI entry.
    // The cuts below are taken from this layout: 9 bytes leave half of the first entry header, and
    // 20 leave 7 of the 24 SMAF bytes.
    std::vector<uint8_t> whole = Container({{0x40002, Smaf(0x10)}, {0x20000, Tagged("MThd")}});
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({'F', 'L', 'C', 'S'});                    // no count byte
    bad.push_back(std::vector<uint8_t>(whole.begin(), whole.begin() + 9));   // header across the end
    bad.push_back(std::vector<uint8_t>(whole.begin(), whole.begin() + 20));  // entry data past the end
    bad.push_back(std::vector<uint8_t>(whole.begin(), whole.end() - 1));     // the last entry one short
    std::vector<uint8_t> more = whole;
    // The listed MIDI entry is intact here, yet the result must be 0: finding a match does not
    // excuse a bad entry after it.
    more[4] = 3;  // a third entry that is not there
    bad.push_back(more);
    std::vector<uint8_t> huge = Container({{0x20000, Tagged("MThd")}});
    huge[12] = 0xFF;  // length 0xFF0000xx
    bad.push_back(huge);
    for (size_t i = 0; i < bad.size(); ++i) {
        // A corrupt container reports error 3 and leaves the player dead, so each case needs a
        // fresh host and player.
        FakeHost h;
        Player* q = h.CreatePlayer();
        uint32_t midi = 0x20000;
        ASSERT_EQ(Player_SetDeviceSoundFormats(q, 1, &midi), 1);
        // Copied so that the sanitizer sees every byte past the end.
        std::vector<uint8_t> data(bad[i]);
        const uint8_t* out = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(Mixer_MatchDeviceFormat(Mixer_OfPlayer(q), q, data.data(), (uint32_t)data.size(), &out, &length),
                  0u) << i;
        EXPECT_EQ(h.Errors(), std::vector<int32_t>{3}) << i;
        EXPECT_TRUE(q->dead) << i;
    }
    const uint8_t* out = nullptr;
    uint32_t length = 0;
    // The undamaged container still matches on the fixture's player, which shows that the cases
    // above fail because of their damage. Its first entry is unlisted and is passed over.
    EXPECT_EQ(Mixer_MatchDeviceFormat(m, p, whole.data(), (uint32_t)whole.size(), &out, &length), 0x20000u);
}

TEST_F(DeviceFixture, CachedMfiIsCachedAtDefinitionAndPlayedByHandle)
{
    // The top bit marks the format as cached, which sends the sound through calls 0x40, 0x44 and
    // 0x48 in place of 0x4C.
    List({0x80010000});
    std::vector<uint8_t> melo = Tagged("melo", 40);
    SwfBytes movie = SwfBuilder::Movie()
                         .DefineSound(1, 0xF0, 0, melo)
                         .StartSound(1, SwfBuilder::SoundInfo{false, false, {}, {}, 2, {}})
                         .ShowFrame()
                         .End()
                         .Finish();
    ASSERT_TRUE(Load(movie));
    Player_Step(p, 1);
    ASSERT_EQ(host.CountCalls(0x40), 1u);
    FakeHostCall cache = host.CallsTo(0x40)[0];
    // The host is given the whole 44-byte sound, since it is not wrapped in a container.
    EXPECT_EQ(0, memcmp(cache.Ptr(0), melo.data(), melo.size()));
    EXPECT_EQ(cache.args[1], melo.size());
    EXPECT_EQ(cache.args[2], 0x80010000u);
    ASSERT_EQ(host.CountCalls(0x44), 1u);
    // The handle that call 0x40 returned is what gets played; the data is not passed again.
    EXPECT_EQ(host.CallsTo(0x44)[0].args[0], 0x77u);
    EXPECT_EQ(host.CallsTo(0x44)[0].args[1], 1u);  // loops
    EXPECT_TRUE(p->deviceSoundsCached);
    EXPECT_NE(p->currentDeviceSound, nullptr);
    EXPECT_TRUE(host.Errors().empty());
    // Destroying the player stops it and gives the cached sound back once.
    host.DestroyPlayer();
    // The host outlives the player, so its call record can still be read, while p must not be used
    // from here on. More than one stop is accepted, but the cached handle must be released exactly
    // once.
    EXPECT_GE(host.CountCalls(0x50), 1u);
    ASSERT_EQ(host.CountCalls(0x48), 1u);
    EXPECT_EQ(host.CallsTo(0x48)[0].args[0], 0x77u);
}

TEST_F(DeviceFixture, ContainerPlaysTheListedEntryAndSupersededSoundsAreReaped)
{
    List({0x40002, 0x20000});
    std::vector<uint8_t> midi = Tagged("MThd"), smaf = Smaf(0x10);
    std::vector<uint8_t> both = Container({{0x20000, midi}, {0x40002, smaf}});
    // Each of the three frames starts one sound, so each step below brings one more play call.
    // Sound 2 is bare MIDI data, which is playable without a container because its format is
    // listed too.
    SwfBytes movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 3)
                         .DefineSound(1, 0xF0, 0, both)
                         .DefineSound(2, 0xF0, 0, midi)
                         .StartSound(1)
                         .ShowFrame()
                         .StartSound(2)
                         .ShowFrame()
                         .StartSound(1)
                         .ShowFrame()
                         .End()
                         .Finish();
    ASSERT_TRUE(Load(movie));
    Player_Step(p, 1);
    // Neither listed format has the cache bit, so playback passes the data itself through call
    // 0x4C.
    ASSERT_EQ(host.CountCalls(0x4C), 1u);
    FakeHostCall play = host.CallsTo(0x4C)[0];
    // Only the 24 bytes of the chosen entry reach the host, not the 57-byte container around them.
    EXPECT_EQ(play.args[1], smaf.size());
    EXPECT_EQ(0, memcmp(play.Ptr(0), smaf.data(), smaf.size()));
    EXPECT_EQ(play.args[2], 0x40002u);
    Player_Step(p, 1);
    Player_Step(p, 1);
    EXPECT_EQ(host.CountCalls(0x4C), 3u);
    EXPECT_EQ(host.CountCalls(0x50), 2u);  // each new one stops the one before
    // Three starts leave a single instance in the mixer's list: the two that were replaced are
    // unlinked as well as stopped.
    int linked = 0;
    for (SoundInstance* s = m->instances; s; s = s->next) linked++;
    EXPECT_EQ(linked, 1);
    EXPECT_TRUE(host.Errors().empty());
}

// The data classifies as 0x10000 while only 0x20000 is listed. The movie still loads, and defining
// and starting the sound together report error 12 just once.
TEST_F(DeviceFixture, UnlistedDeviceSoundIsSilentWithErrorTwelve)
{
    List({0x20000});
    SwfBytes movie = SwfBuilder::Movie().DefineSound(1, 0xF0, 0, Tagged("melo")).StartSound(1).ShowFrame().End().Finish();
    ASSERT_TRUE(Load(movie));
    Player_Step(p, 1);
    EXPECT_EQ(host.Errors(), std::vector<int32_t>{12});
    // The sum is zero only if the sound was neither cached nor played by either route.
    EXPECT_EQ(host.CountCalls(0x4C) + host.CountCalls(0x44) + host.CountCalls(0x40), 0u);
}
