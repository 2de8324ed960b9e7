// Any bytes as a box file: decoding must never crash or over-allocate, and a box that opened
// (repairing what it had to) must, after a write, open again to the same content.
#include "arka/arka.h"
#include "arka/backend/storage_backend.h"
#include "arka/box/keystore.h"
#include "arka/crypto/crc32.h"
#include "arka/io/env.h"
#include "arka/registry/type_registry.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

using namespace vexaro::arka;

namespace {

// Random bytes almost never carry a right checksum; with the first byte odd, the checksums are
// put right so that the decoder itself gets explored.
std::string prepare(const uint8_t* data, size_t size) {
    if (size == 0)
        return {};
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0)
        return bytes;
    size_t pos = 0;
    while (bytes.size() - pos >= 4) {
        uint32_t n;
        std::memcpy(&n, bytes.data() + pos, 4);
        if (n < 8 || n > bytes.size() - pos)
            break;
        const uint32_t crc =
            crypto::crc32(reinterpret_cast<const uint8_t*>(bytes.data() + pos), n - 4);
        std::memcpy(bytes.data() + pos + n - 4, &crc, 4);
        pos += n;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t rawSize) {
    const std::string input = prepare(raw, rawSize);
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    const size_t size = input.size();
    static TypeRegistry* registry = [] {
        auto* r = new TypeRegistry;
        r->registerDefaultAdapters();
        return r;
    }();

    {
        Keystore keystore;
        (void)framesFromBytes(std::span(data, size), keystore, *registry);
    }

    auto env = io::newMemEnv();
    {
        auto file = env->openWritable("/box/fuzz.arka", true);
        (void)(*file)->write(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    std::vector<Key> keys;
    {
        ArkaImpl engine(env.get());
        auto box = engine.openBox("fuzz", std::string("/box"));
        if (!box.ok())
            return 0;  // an undecodable frame with a right checksum: refused, file untouched
        if (!(*box)->put("fuzz-key", "value").get().ok())
            std::abort();
        keys = (*box)->keys().value();
    }
    ArkaImpl engine(env.get());
    auto again = engine.openBox("fuzz", std::string("/box"));
    if (!again.ok() || (*again)->keys().value() != keys ||
        (*again)->getString("fuzz-key") != "value")
        std::abort();
    return 0;
}
