// arka-tool: look into a box file and change it.
//
//   arka-tool dump    <file.arka>            every frame: offset, length, key, type, value
//   arka-tool keys    <file.arka>            the live keys, in key order
//   arka-tool get     <file.arka> <key>      the value of one key
//   arka-tool put     <file.arka> <key> <text>
//   arka-tool compact <file.arka>
//   arka-tool clear   <file.arka>
//
// A key written as #<digits> is an integer key. dump, keys and get only read the file; put,
// compact and clear open the box like the application does, so they fail while it holds it.
// Only put makes a box, and says so: a mistyped path to any other command creates nothing.
// Every command finds the box as the engine does: by its name in lower case, and from its
// compacted copy (NAME.arkac) when that is all a crash left.
#include "arka/arka.h"
#include "arka/backend/storage_backend.h"
#include "arka/binary/binary_reader.h"
#include "arka/box/keystore.h"
#include "arka/io/env.h"
#include "arka/registry/type_registry.h"
#include "arka/util/utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vexaro::arka;

namespace {

constexpr char kUsage[] =
    "usage: arka-tool dump|keys|compact|clear <file.arka>\n"
    "       arka-tool get <file.arka> <key>\n"
    "       arka-tool put <file.arka> <key> <text>\n"
    "a key written as #<digits> is an integer key\n";

// A wrong command line is a usage error (64), said in one line before the usage; asking for help
// is not an error.
int usage(const std::string& what) {
    std::fprintf(stderr, "arka-tool: %s\n%s", what.c_str(), kUsage);
    return 64;
}

// What is wrong with a command line, or empty when it is one the tool runs.
std::string commandLineError(int argc, char** argv) {
    // Options stand before the box; a key or a text may well start with "-".
    for (int i = 1; i < argc && i < 3; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            return std::string("unknown option ") + argv[i];
    }
    if (argc < 2)
        return "no command";
    const std::string command = argv[1];
    int wanted = 0;
    if (command == "dump" || command == "keys" || command == "compact" || command == "clear")
        wanted = 3;
    else if (command == "get")
        wanted = 4;
    else if (command == "put")
        wanted = 5;
    else
        return "unknown command " + command;
    if (argc != wanted) {
        static const char* const kArgs[] = {
            "", "", "", "<file.arka>", "<file.arka> <key>", "<file.arka> <key> <text>"};
        return command + " takes " + kArgs[wanted];
    }
    return {};
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int noSuchBox(const std::string& path) {
    std::fprintf(stderr, "arka-tool: no such box %s\n", path.c_str());
    return 1;
}

// Nothing for an integer key outside what a box can hold.
std::optional<Key> parseKey(const std::string& text) {
    if (text.size() > 1 && text[0] == '#' &&
        text.find_first_not_of("0123456789", 1) == std::string::npos) {
        const std::string digits = text.substr(text.find_first_not_of('0', 1) == std::string::npos
                                                   ? text.size() - 1
                                                   : text.find_first_not_of('0', 1));
        if (digits.size() > 10 || std::stoull(digits) > 0xFFFFFFFFull)
            return std::nullopt;
        return Key(static_cast<uint32_t>(std::stoull(digits)));
    }
    return Key(text);
}

int badKey() {
    std::fprintf(stderr, "arka-tool: integer keys run from #0 to #4294967295\n");
    return 64;
}

std::string quote(const std::string& text, size_t limit) {
    std::string out = "\"";
    size_t shown = 0;
    for (unsigned char c : text) {
        if (shown++ == limit) {
            out += "...";
            break;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (shown <= limit)
        out += '"';
    if (text.size() > limit)
        out += " (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string keyText(const Key& key) {
    if (!key.isInt())
        return quote(key.asString(), 200);
    // Appended, not "#" + text: GCC 12 warns falsely (-Wrestrict) on that at -O2.
    std::string text = "#";
    text += key.toString();
    return text;
}

std::string render(const Value& v, size_t limit) {
    using T = Value::Type;
    auto join = [&](const auto& list, auto each) {
        std::string out = "[";
        for (size_t i = 0; i < list.size(); ++i) {
            if (i)
                out += ", ";
            if (out.size() > limit) {
                out += "... " + std::to_string(list.size()) + " elements";
                break;
            }
            out += each(list[i]);
        }
        return out + "]";
    };
    switch (v.type()) {
    case T::kNull: return "null";
    case T::kInt: return std::to_string(v.as<int64_t>());
    case T::kDouble: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.as<double>());
        return buf;
    }
    case T::kBool: return v.as<bool>() ? "true" : "false";
    case T::kString: return quote(v.as<std::string>(), limit);
    case T::kBytes: {
        std::string out;
        for (uint8_t b : v.as<Bytes>()) {
            if (out.size() >= limit * 2) {
                out += "...";
                break;
            }
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02x", b);
            out += buf;
        }
        return "bytes(" + std::to_string(v.as<Bytes>().size()) + ") " + out;
    }
    case T::kIntList: return join(v.as<IntList>(), [](int64_t x) { return std::to_string(x); });
    case T::kDoubleList:
        return join(v.as<DoubleList>(), [&](double x) { return render(Value(x), limit); });
    case T::kBoolList:
        return join(v.as<BoolList>(), [](bool x) { return std::string(x ? "true" : "false"); });
    case T::kStringList:
        return join(v.as<StringList>(), [&](const std::string& x) { return quote(x, limit); });
    case T::kList: return join(v.as<ValueList>(), [&](const Value& x) { return render(x, limit); });
    case T::kMap: {
        std::string out = "{";
        for (const auto& [k, val] : v.as<ValueMap>()) {
            if (out.size() > 1)
                out += ", ";
            out += render(k, limit) + ": " + render(val, limit);
        }
        return out + "}";
    }
    case T::kArkaList:
        return "list of box " + quote(v.as<ArkaList>().boxName, limit) + " " +
               join(v.as<ArkaList>().keys, [](const Key& k) { return keyText(k); });
    case T::kDateTime: {
        const auto& d = v.as<DateTime>();
        return "date(" + std::to_string(d.microsecondsSinceEpoch) + " us" +
               (d.isUtc ? ", utc)" : ")");
    }
    case T::kDateTimeWithoutTZ:
        return "date without zone(" +
               std::to_string(v.as<DateTimeWithoutTZ>().microsecondsSinceEpoch) + " us)";
    case T::kBigInt: return v.as<BigInt>().decimal;
    case T::kCustom: return v.typeName();
    }
    return "?";
}

struct Opened {
    std::string folder, name;
};

bool splitPath(const std::string& path, Opened* out) {
    const std::string ext = ".arka";
    if (path.size() <= ext.size() || path.compare(path.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    const size_t slash = path.find_last_of('/');
    out->folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    out->name = path.substr(start, path.size() - ext.size() - start);
    return true;
}

int fail(const Status& s) {
    std::fprintf(stderr, "arka-tool: %s\n", s.toString().c_str());
    return 1;
}

int dump(const std::string& path, const TypeRegistry& registry) {
    std::string block;
    Status s = io::Env::Default()->readFile(path, &block);
    if (!s.ok())
        return fail(s);
    BinaryReader reader(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()),
                        registry);
    std::printf("%-10s %-8s %-24s %-6s %s\n", "offset", "length", "key", "type", "value");
    size_t frames = 0;
    while (reader.position() < block.size()) {
        const size_t offset = reader.position();
        auto frame = reader.readFrame(static_cast<int64_t>(offset));
        if (!frame.ok()) {
            std::printf("%-10zu undecodable frame: %s\n", offset,
                        frame.status().toString().c_str());
            return 2;
        }
        if (!frame->has_value()) {
            std::printf("%-10zu bad frame: opening the box drops the last %zu bytes\n", offset,
                        block.size() - offset);
            return 2;
        }
        const Frame& f = **frame;
        // The type byte follows the key: 1 + 4 bytes for an integer key, 2 + n for a text key.
        const size_t keyBytes = f.key.isInt() ? 5 : 2 + f.key.asString().size();
        const std::string type =
            f.deleted ? "delete"
                      : std::to_string(static_cast<uint8_t>(block[offset + 4 + keyBytes]));
        std::printf("%-10zu %-8u %-24s %-6s %s\n", offset, f.length, keyText(f.key).c_str(),
                    type.c_str(), f.deleted ? "" : render(f.value, 120).c_str());
        ++frames;
    }
    std::printf("%zu frames, %zu bytes\n", frames, block.size());
    return 0;
}

// The engine's own error names the lock file and errno; a person wants to know who holds it.
bool heldElsewhere(const Opened& where) {
    const std::string lock = where.folder + "/" + where.name + ".lock";
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // also drops the lock if it was ours to take
    return held;
}

int inUse() {
    std::fprintf(stderr, "arka-tool: the box is open in another process (is Vexaro running?)\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The whole command line is checked before any file is touched: a typo creates nothing.
    if (const std::string error = commandLineError(argc, argv); !error.empty())
        return usage(error);
    const std::string command = argv[1];
    const std::string path = argv[2];
    TypeRegistry registry;
    registry.registerDefaultAdapters();

    // One rule for every command: the engine opens a box by its name in lower case, and a box
    // whose only file is its compacted copy (what a crash during a compaction leaves) is restored
    // from that copy when opened. Any other path is a plain file the reading commands look into.
    Opened where;
    const bool isBox = splitPath(path, &where);
    const std::string typedName = where.name;
    if (isBox)
        where.name = util::toLowerAscii(where.name);
    const BoxFiles files = isBox ? BoxFiles::forBox(where.folder, where.name) : BoxFiles{};
    // The box's file as the user wrote it, when that is its name.
    const std::string boxFile = typedName == where.name ? path : files.box;
    const bool exists = isBox ? isFile(files.box) || isFile(files.compaction) : isFile(path);

    if (command == "dump" || command == "keys" || command == "get") {
        if (!exists)
            return noSuchBox(path);
        // Read only: the box's file, or the copy that opening the box would restore.
        const std::string file = !isBox ? path : isFile(files.box) ? boxFile : files.compaction;
        if (command == "dump")
            return dump(file, registry);
        std::string block;
        Status s = io::Env::Default()->readFile(file, &block);
        if (!s.ok())
            return fail(s);
        Keystore keystore;
        auto end = framesFromBytes(
            std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()), keystore,
            registry, UINT32_MAX, true);  // values decoded: the tool prints them
        if (!end.ok())
            return fail(end.status());
        if (*end >= 0)
            std::fprintf(stderr, "arka-tool: bad frame at offset %lld; later frames ignored\n",
                         static_cast<long long>(*end));
        if (command == "keys") {
            keystore.forEach(
                [](const FramePtr& f) { std::printf("%s\n", keyText(f->key).c_str()); });
            return 0;
        }
        const auto key = parseKey(argv[3]);
        if (!key)
            return badKey();
        FramePtr frame = keystore.get(*key);
        if (!frame) {
            std::fprintf(stderr, "arka-tool: no such key\n");
            return 1;
        }
        if (const std::string* text = frame->value.string())
            std::printf("%s\n", text->c_str());
        else
            std::printf("%s\n", render(frame->value, SIZE_MAX / 4).c_str());
        return 0;
    }

    if (!isBox) {
        std::fprintf(stderr, "arka-tool: expected a path ending in .arka\n");
        return 64;
    }
    std::optional<Key> putKey;
    if (command == "put" && !(putKey = parseKey(argv[3])))
        return badKey();
    if (!exists && command != "put")
        return noSuchBox(path);
    if (!exists && !isFolder(where.folder)) {
        std::fprintf(stderr, "arka-tool: no such folder %s\n", where.folder.c_str());
        return 1;
    }
    ArkaImpl engine;
    auto opened = engine.openBox(where.name, where.folder);
    if (!opened.ok())
        return heldElsewhere(where) ? inUse() : fail(opened.status());
    BoxPtr box = *opened;
    Status s;
    if (command == "put") {
        s = box->put(*putKey, std::string(argv[4])).get();
        if (s.ok() && !exists)
            std::fprintf(stderr, "arka-tool: made the new box %s\n", boxFile.c_str());
    } else if (command == "compact") {
        s = box->compact().get();
    } else if (command == "clear") {
        auto removed = box->clear().get();
        s = removed.status();
        if (removed.ok())
            std::printf("%zu keys removed\n", removed.value());
    }
    if (!s.ok())
        return fail(s);
    Status closed = box->close().get();
    return closed.ok() ? 0 : fail(closed);
}
