/*
 * Puts a checksum line after a map's text and finds that text again in what was read. Both
 * directions build the line through check_line, so one holds only if it is byte for byte what the
 * writer makes. The search carries one running CRC through the file, so a candidate line needs no
 * second pass over the text before it.
 */
#include "touch_map_check.h"

#include <array>

namespace {

constexpr std::string_view CHECK_KEYWORD = "#cksum ";

// The CRC-32 of cksum: polynomial 0x04C11DB7, most significant bit first.
constexpr std::array<uint32_t, 256> make_table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int b = 0; b < 8; ++b)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> TABLE = make_table();

uint32_t crc_byte(uint32_t crc, unsigned char byte)
{
    return (crc << 8) ^ TABLE[(crc >> 24) ^ byte];
}

// The CRC so far over length bytes, finished as cksum finishes it: the
// length's bytes, least significant first, then the complement.
uint32_t crc_finish(uint32_t crc, uint64_t length)
{
    // The zero high bytes of the length are left out: 300 (0x12C) feeds 0x2C, then 0x01. Length 0
    // feeds nothing, so empty input gives 4294967295.
    for (; length > 0; length >>= 8)
        crc = crc_byte(crc, static_cast<unsigned char>(length & 0xFF));
    return ~crc;
}

std::string check_line(uint32_t crc, size_t length)
{
    return std::string(CHECK_KEYWORD) + std::to_string(crc) + " " + std::to_string(length) + "\n";
}

}  // namespace

uint32_t posix_cksum(std::string_view bytes)
{
    uint32_t crc = 0;
    for (char c : bytes)
        crc = crc_byte(crc, static_cast<unsigned char>(c));
    return crc_finish(crc, bytes.size());
}

std::string with_touch_map_check(std::string_view text)
{
    return std::string(text) + check_line(posix_cksum(text), text.size());
}

TouchMapCheck find_checked_touch_map(std::string_view file_text, std::string* text)
{
    bool has_check = false;
    uint32_t crc = 0;  // over the bytes before at
    for (size_t at = 0; at < file_text.size(); ++at) {
        if ((at == 0 || file_text[at - 1] == '\n') && file_text.substr(at, CHECK_KEYWORD.size()) == CHECK_KEYWORD) {
            has_check = true;
            // crc goes in by value, so the running CRC stays unfinished and a line that fails here
            // counts as text for a later one. The newline is compared too: a line cut before it
            // does not hold.
            const std::string line = check_line(crc_finish(crc, at), at);
            if (file_text.substr(at, line.size()) == line) {
                text->assign(file_text.substr(0, at));
                return TouchMapCheck::whole;
            }
        }
        crc = crc_byte(crc, static_cast<unsigned char>(file_text[at]));
    }
    if (has_check) {
        text->clear();
        return TouchMapCheck::torn;
    }
    text->assign(file_text);
    return TouchMapCheck::unchecked;
}
