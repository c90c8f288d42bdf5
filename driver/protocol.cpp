/*
 * Turns a byte stream into touch samples and samples back into packets. feed hands bytes singly to
 * feed_byte, which gathers them in buf_ from a lead byte until the protocol's packet size is
 * reached, then lets decode judge the whole. A partial packet stays in buf_ and len_ between
 * calls, so a stream may be cut anywhere. A frame that decode refuses is scanned again from its
 * second byte. Packet sizes and coordinate limits come from PROTOCOLS, for decoder and encoder
 * alike.
 */
#include "protocol.h"

#include "i18n.h"

#include <algorithm>
#include <cstring>

// Two 7-bit halves make 14 bits, hence 0x3FFF for the binary forms. The first entry is also what
// protocol_info falls back on, and a packet size must not exceed the 16 bytes of buf_.
const ProtocolInfo PROTOCOLS[3] = {
    {Protocol::binary5_low_first, "binary5-low", 5, 0x3FFF,
     N_("five bytes, touch bit 0x40 in the lead byte, each axis low half first")},
    {Protocol::binary5_high_first, "binary5-high", 5, 0x3FFF,
     N_("five bytes, touch bit 0x01 in the lead byte, each axis high half first")},
    {Protocol::framed10, "framed10", 10, 0xFFFF,
     N_("ten bytes: 'U', 'T', status, X, Y, Z (16-bit little-endian), checksum 0xAA + sum")},
};

const ProtocolInfo* find_protocol(const std::string& name)
{
    for (const ProtocolInfo& p : PROTOCOLS)
        if (name == p.name)
            return &p;
    return nullptr;
}

const ProtocolInfo& protocol_info(Protocol p)
{
    for (const ProtocolInfo& i : PROTOCOLS)
        if (i.protocol == p)
            return i;
    return PROTOCOLS[0];
}

namespace {

constexpr uint8_t LEAD = 'U';
constexpr uint8_t TOUCH_PACKET = 'T';
// status bits of the framed form: first contact, still touched, lifted
constexpr uint8_t ST_INITIAL = 0x01, ST_STREAM = 0x02, ST_UNTOUCH = 0x04;

}  // namespace

uint8_t framed10_checksum(const uint8_t* nine)
{
    // The sum is kept modulo 256: 'U', 'T', status 0x02 and six zero bytes add up with 0xAA to
    // 0x155, so the checksum is 0x55.
    unsigned sum = 0xAA;
    for (int i = 0; i < 9; ++i)
        sum += nine[i];
    return static_cast<uint8_t>(sum);
}

bool Decoder::starts_packet(uint8_t b) const
{
    if (protocol_ == Protocol::framed10)
        return b == LEAD;
    return (b & 0x80) != 0;
}

bool Decoder::decode(RawSample& s) const
{
    const uint8_t* d = buf_;
    switch (protocol_) {
    case Protocol::binary5_low_first:
        s.touched = (d[0] & 0x40) != 0;
        // Each half holds 7 bits: low 44 and high 2 give 2 * 128 + 44 = 300.
        s.x = (d[2] << 7) | d[1];
        s.y = (d[4] << 7) | d[3];
        return true;
    case Protocol::binary5_high_first:
        s.touched = (d[0] & 0x01) != 0;
        s.x = (d[1] << 7) | d[2];
        s.y = (d[3] << 7) | d[4];
        return true;
    case Protocol::framed10:
        if (d[1] != TOUCH_PACKET || framed10_checksum(d) != d[9])
            return false;
        // The lifted bit wins over the other two, and a status with none of the three is no touch
        // either.
        s.touched = (d[2] & (ST_INITIAL | ST_STREAM)) != 0 && (d[2] & ST_UNTOUCH) == 0;
        s.x = d[3] | (d[4] << 8);
        s.y = d[5] | (d[6] << 8);
        return true;
    }
    return false;
}

void Decoder::feed_byte(uint8_t b, std::vector<RawSample>& out)
{
    const size_t size = protocol_info(protocol_).packet_size;
    if (len_ == 0) {
        if (!starts_packet(b)) {
            ++dropped_;
            return;
        }
        buf_[len_++] = b;
        return;
    }
    // In the binary forms only the lead byte has bit 7 set: one inside a
    // packet means the packet was cut, and this byte starts the next.
    if (protocol_ != Protocol::framed10 && (b & 0x80)) {
        // The bytes of the cut packet are counted as dropped, the new lead byte is not.
        dropped_ += len_;
        len_ = 0;
        buf_[len_++] = b;
        return;
    }
    buf_[len_++] = b;
    if (len_ < size)
        return;
    RawSample s;
    if (decode(s)) {
        out.push_back(s);
        len_ = 0;
        return;
    }
    // A bad frame: its lead byte goes, and the rest is scanned again for
    // the lead of a frame that may have begun inside it.
    uint8_t rest[sizeof buf_];
    // Nine bytes are left, fewer than a frame, so the calls below cannot complete one and do not
    // recurse further; they count what they skip in dropped_ themselves. The copy is needed
    // because feed_byte overwrites buf_ as it scans.
    size_t n = len_ - 1;
    memcpy(rest, buf_ + 1, n);
    len_ = 0;
    ++dropped_;
    for (size_t i = 0; i < n; ++i)
        feed_byte(rest[i], out);
}

void Decoder::feed(const uint8_t* bytes, size_t len, std::vector<RawSample>& out)
{
    for (size_t i = 0; i < len; ++i)
        feed_byte(bytes[i], out);
}

std::vector<uint8_t> encode_sample(Protocol p, const RawSample& s)
{
    const int32_t max = protocol_info(p).max_raw;
    const uint32_t x = static_cast<uint32_t>(std::clamp(s.x, 0, max));
    const uint32_t y = static_cast<uint32_t>(std::clamp(s.y, 0, max));
    auto lo = [](uint32_t v) { return static_cast<uint8_t>(v & 0x7F); };
    auto hi = [](uint32_t v) { return static_cast<uint8_t>((v >> 7) & 0x7F); };
    switch (p) {
    case Protocol::binary5_low_first:
        return {static_cast<uint8_t>(0x80 | (s.touched ? 0x40 : 0)), lo(x), hi(x), lo(y), hi(y)};
    case Protocol::binary5_high_first:
        return {static_cast<uint8_t>(0x80 | (s.touched ? 0x01 : 0)), hi(x), lo(x), hi(y), lo(y)};
    case Protocol::framed10: {
        std::vector<uint8_t> f = {LEAD,
                                  TOUCH_PACKET,
                                  static_cast<uint8_t>(s.touched ? ST_STREAM : ST_UNTOUCH),
                                  static_cast<uint8_t>(x & 0xFF),
                                  static_cast<uint8_t>(x >> 8),
                                  static_cast<uint8_t>(y & 0xFF),
                                  static_cast<uint8_t>(y >> 8),
                                  0,
                                  0};
        f.push_back(framed10_checksum(f.data()));
        return f;
    }
    }
    return {};
}
