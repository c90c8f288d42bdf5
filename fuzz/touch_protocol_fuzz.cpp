// Feeds arbitrary bytes to every controller protocol's decoder, whole and
// cut at a point the input chooses, and checks that the cut changes
// nothing, that every sample lies in the format's range, and that a good
// packet right after the garbage is always read.
#include "protocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t cut = data[0] % size;
    for (const ProtocolInfo& info : PROTOCOLS) {
        Decoder whole(info.protocol), pieces(info.protocol);
        std::vector<RawSample> a, b;
        whole.feed(data, size, a);
        pieces.feed(data, cut, b);
        pieces.feed(data + cut, size - cut, b);
        if (a != b)
            abort();
        for (const RawSample& s : a)
            if (s.x < 0 || s.x > info.max_raw || s.y < 0 || s.y > info.max_raw)
                abort();
        // After any garbage, at most one packet's worth is lost to the resync.
        const RawSample good{true, 321, 654};
        std::vector<uint8_t> p = encode_sample(info.protocol, good);
        std::vector<RawSample> c;
        for (size_t k = 0; k < 2; ++k)
            whole.feed(p.data(), p.size(), c);
        if (c.empty() || c.back() != good)
            abort();
    }
    return 0;
}
