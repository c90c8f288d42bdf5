// Serial touch controller protocols: decoders from bytes to raw touch
// samples and the matching encoders. Pure code: no I/O, no X.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One reading of the panel: raw coordinates and whether it is touched.
// A lift (touched false) may carry the last position or none at all.
struct RawSample {
    bool touched = false;
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const RawSample&) const = default;
};

enum class Protocol {
    binary5_low_first,   // 5 bytes; touch bit 0x40 in the first; each axis low 7 bits, then high 7 bits
    binary5_high_first,  // 5 bytes; touch bit 0x01 in the first; each axis high 7 bits, then low 7 bits
    framed10,            // 10 bytes: 'U' 'T' status, X, Y, Z little-endian 16-bit, checksum
};

struct ProtocolInfo {
    Protocol protocol;
    const char* name;
    size_t packet_size;
    int32_t max_raw;  // largest coordinate the format carries
    const char* help;
};

// Every protocol, the default first.
extern const ProtocolInfo PROTOCOLS[3];
const ProtocolInfo* find_protocol(const std::string& name);
const ProtocolInfo& protocol_info(Protocol p);

// A stream decoder for one protocol. Bytes may arrive in pieces of any size;
// the samples do not depend on where the stream is cut. Garbage, a cut
// packet or a bad checksum are skipped, and decoding picks up again at the
// next byte that can start a packet, so no good packet after them is lost.
class Decoder {
public:
    explicit Decoder(Protocol p) : protocol_(p) {}
    // Appends the samples that complete within these bytes to out.
    void feed(const uint8_t* bytes, size_t len, std::vector<RawSample>& out);
    // Bytes dropped so far as not belonging to a good packet.
    uint64_t dropped() const { return dropped_; }
    void reset() { len_ = 0; }

private:
    void feed_byte(uint8_t b, std::vector<RawSample>& out);
    bool starts_packet(uint8_t b) const;
    // Decodes a full buffer; false when it is not a good packet.
    bool decode(RawSample& s) const;

    Protocol protocol_;
    uint8_t buf_[16] = {};
    size_t len_ = 0;
    uint64_t dropped_ = 0;
};

// The bytes of one packet carrying s; coordinates are clamped to the
// format's range (0..max_raw).
std::vector<uint8_t> encode_sample(Protocol p, const RawSample& s);

// The framed format's checksum over its first nine bytes.
uint8_t framed10_checksum(const uint8_t* nine);
