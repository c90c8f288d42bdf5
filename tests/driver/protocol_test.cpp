// The controller protocols: packets, streams cut anywhere, and the garbage,
// cut packets and bad checksums a real line brings.
#include "protocol.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// A new decoder for each call, so nothing left over from an earlier packet can complete or spoil
// this one. The bytes go in as one piece; cut streams have their own test.
std::vector<RawSample> decode(Protocol p, const Bytes& b)
{
    Decoder d(p);
    std::vector<RawSample> out;
    d.feed(b.data(), b.size(), out);
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Protocol, PacketsOfEachFormatDecode)
{
    struct Case {
        Protocol p;
        Bytes bytes;
        RawSample expected;
    };
    // The binary5 data bytes carry seven bits each: (0x05 << 7) | 0x25 = 0x280 + 0x25 = 0x2A5, and
    // two bytes of 0x7F give 0x3FFF. The framed10 values are 16 bits, low byte first, so 0x34,
    // 0x12 is 0x1234.
    const Case cases[] = {
        // x = 0x2A5 (low 0x25, high 0x05), y = 0x3FFF
        {Protocol::binary5_low_first, {0xC0, 0x25, 0x05, 0x7F, 0x7F}, {true, 0x2A5, 0x3FFF}},
        {Protocol::binary5_low_first, {0x80, 0x25, 0x05, 0x00, 0x00}, {false, 0x2A5, 0}},
        {Protocol::binary5_low_first, {0x81, 0x25, 0x05, 0x00, 0x00}, {false, 0x2A5, 0}},  // bit 0 is no touch here
        {Protocol::binary5_high_first, {0x81, 0x05, 0x25, 0x7F, 0x7F}, {true, 0x2A5, 0x3FFF}},
        {Protocol::binary5_high_first, {0xC0, 0x05, 0x25, 0x00, 0x01}, {false, 0x2A5, 1}},  // nor bit 6 here
        {Protocol::framed10, {'U', 'T', 0x01, 0x34, 0x12, 0xCD, 0xAB, 0, 0, 0}, {true, 0x1234, 0xABCD}},
        {Protocol::framed10, {'U', 'T', 0x02, 0x01, 0x00, 0x02, 0x00, 0, 0, 0}, {true, 1, 2}},
        {Protocol::framed10, {'U', 'T', 0x04, 0x01, 0x00, 0x02, 0x00, 0, 0, 0}, {false, 1, 2}},
    };
    for (const Case& c : cases) {
        // The table is const and leaves the last byte of a frame at 0, so the checksum is filled
        // into a copy.
        Bytes b = c.bytes;
        if (c.p == Protocol::framed10)
            b[9] = framed10_checksum(b.data());
        auto out = decode(c.p, b);
        // ASSERT rather than EXPECT, because out[0] below must not be read from an empty vector.
        ASSERT_EQ(out.size(), 1u) << protocol_info(c.p).name;
        EXPECT_EQ(out[0], c.expected) << protocol_info(c.p).name << " " << out[0].x << "," << out[0].y;
    }
}

TEST(Protocol, EncodeDecodeRoundTripAndClamp)
{
    for (const ProtocolInfo& info : PROTOCOLS) {
        SCOPED_TRACE(info.name);
        for (RawSample s : {RawSample{true, 0, 0}, RawSample{false, 123, 4567}, RawSample{true, info.max_raw, 1}}) {
            // A round trip shows that encoder and decoder agree with each other; that the bytes
            // are the right ones is pinned by the literal packets in the test above.
            auto out = decode(info.protocol, encode_sample(info.protocol, s));
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0], s);
        }
        // Values out of range are clamped by the encoder, not wrapped: -5 comes back as 0 and
        // max_raw + 10 as max_raw. Masking the bits instead would turn a touch just past one edge
        // into one near the opposite edge.
        auto out = decode(info.protocol, encode_sample(info.protocol, {true, -5, info.max_raw + 10}));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], (RawSample{true, 0, info.max_raw}));
    }
}

TEST(Protocol, AStreamCutAnywhereGivesTheSameSamples)
{
    for (const ProtocolInfo& info : PROTOCOLS) {
        SCOPED_TRACE(info.name);
        Bytes stream;
        std::vector<RawSample> sent;
        for (int i = 0; i < 6; ++i) {
            // Samples run from {true, 7, 2000} to {false, 507, 1550} and no two are alike, so a
            // packet lost, repeated or out of order shows up in the comparison.
            RawSample s{i % 3 != 2, 100 * i + 7, 2000 - 90 * i};
            sent.push_back(s);
            Bytes p = encode_sample(info.protocol, s);
            stream.insert(stream.end(), p.begin(), p.end());
        }
        // Piece sizes go from single bytes to the whole stream. Six 5-byte packets in pieces of 7
        // arrive as 7, 7, 7, 7 and 2 bytes, so the decoder has to keep a begun packet from one
        // feed to the next.
        for (size_t piece = 1; piece <= stream.size(); ++piece) {
            Decoder d(info.protocol);
            std::vector<RawSample> out;
            for (size_t off = 0; off < stream.size(); off += piece)
                d.feed(stream.data() + off, std::min(piece, stream.size() - off), out);
            EXPECT_EQ(out, sent) << "pieces of " << piece;
        }
    }
}

TEST(Protocol, GarbageCutPacketsAndBadChecksumsAreSkippedAndTheNextPacketRead)
{
    const RawSample good{true, 700, 300};
    auto pkt = [&](Protocol p) { return encode_sample(p, good); };
    auto bad_sum = [&] {
        Bytes b = encode_sample(Protocol::framed10, {true, 9, 9});
        // Flipping one bit of the checksum is enough to make it wrong while the rest of the frame
        // stays well formed.
        b[9] ^= 1;
        return b;
    };
    // The first n bytes of a packet whose sample differs from the good one, so a packet pieced
    // together from both would not pass as good.
    auto cut = [&](Protocol p, size_t n) {
        Bytes b = encode_sample(p, {true, 1, 1});
        b.resize(n);
        return b;
    };
    struct Case {
        const char* what;
        Protocol p;
        Bytes bytes;
        size_t dropped;
    };
    const Protocol lo = Protocol::binary5_low_first, hi = Protocol::binary5_high_first, fr = Protocol::framed10;
    // In the cut frame case the first ten bytes are 4 of the broken frame and 6 of the good one.
    // When they fail as a frame, the search for a lead must go on inside them, at offset 4;
    // throwing away all ten would lose the good frame too.
    const Case cases[] = {
        {"noise before", lo, cat({{0x00, 0x7F, 0x12}, pkt(lo)}), 3},
        {"cut packet before", lo, cat({cut(lo, 3), pkt(lo)}), 3},
        {"lead byte alone", hi, cat({{0x80}, pkt(hi)}), 1},
        {"cut packet, other variant", hi, cat({cut(hi, 4), pkt(hi)}), 4},
        {"noise before a frame", fr, cat({{0x00, 'T', 0xFF}, pkt(fr)}), 3},
        {"bad checksum", fr, cat({bad_sum(), pkt(fr)}), 10},
        {"wrong packet type", fr, cat({{'U', 'X', 0, 0, 0, 0, 0, 0, 0, 0}, pkt(fr)}), 10},
        // a frame cut short: the next frame's lead lies inside the ten bytes
        {"cut frame", fr, cat({cut(fr, 4), pkt(fr)}), 4},
        {"lead bytes as data", fr, cat({{'U', 'U', 'U'}, pkt(fr)}), 3},
    };
    for (const Case& c : cases) {
        Decoder d(c.p);
        std::vector<RawSample> out;
        d.feed(c.bytes.data(), c.bytes.size(), out);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0], good) << c.what;
        // The count is exact: bytes given up are counted once, and bytes of the accepted packet
        // are not counted.
        EXPECT_EQ(d.dropped(), c.dropped) << c.what;
    }
}

TEST(Protocol, NamesFindTheirFormats)
{
    EXPECT_EQ(find_protocol("binary5-low")->protocol, Protocol::binary5_low_first);
    EXPECT_EQ(find_protocol("binary5-high")->protocol, Protocol::binary5_high_first);
    EXPECT_EQ(find_protocol("framed10")->packet_size, 10u);
    // A name has to match in full; the common beginning of two names finds neither.
    EXPECT_EQ(find_protocol("binary5"), nullptr);
    EXPECT_EQ(&PROTOCOLS[0], find_protocol("binary5-low")) << "the default comes first";
}

}  // namespace
