/*
 * Test helpers: a temporary folder deleted with its contents on destruction, an environment that
 * uses the default one but records console lines under a mutex, and hex conversion for byte
 * strings.
 */
#pragma once

#include "arka/arka.h"
#include "arka/io/env.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vexaro::arka::testing {

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "arka-test-XXXXXX").string();
        // mkdtemp fills in the X's inside tmpl's own buffer, which is why its writable data is
        // passed.
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The real file system with the console lines kept for the test to read.
class ConsoleEnv : public io::EnvWrapper {
public:
    ConsoleEnv() : EnvWrapper(io::Env::Default()) {}
    void console(std::string_view line) override {
        std::lock_guard lock(mu_);
        lines_.emplace_back(line);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mu_);
        // The copy is taken under the lock, so a test can read while other threads still log.
        return lines_;
    }

private:
    std::mutex mu_;
    std::vector<std::string> lines_;
};

inline std::string fromHex(std::string_view hex) {
    std::string out;
    // Digits are read in pairs, and an odd last digit is ignored: "abc" gives one byte, 0xab.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

inline std::string toHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // The high nibble comes first, so byte 0x1f becomes "1f".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

}  // namespace vexaro::arka::testing
