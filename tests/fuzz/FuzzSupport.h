#pragma once
// Small helpers shared by the libFuzzer entries.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "log/LoggerCore.h"

namespace fuzz_support {

inline std::string Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A logger without outputs, fresh for every input so that nothing piles up between runs.
inline ICommonLoggerPtr QuietLogger() {
    return CreateCommonLogger(CreateExceptionLogger(CreateStatefulLogger()));
}

// A file of this process that holds the input, for readers that only take a path.
inline std::string WriteInputFile(std::string_view data, const char* suffix) {
    std::string path = "/tmp/velmora-fuzz-" + std::to_string(getpid()) + suffix;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return path;
}

}  // namespace fuzz_support
