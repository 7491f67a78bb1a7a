#pragma once

#include <cstdint>

// Builds one hash from several: fold each value in with HashCombine, then SpreadHashBits
// before a table takes the low bits (the combine alone leaves them weak, so runs of similar
// keys would fill neighbouring slots and a lookup would walk long stretches of the table).
inline void HashCombine(uint64_t& seed, uint64_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

inline uint64_t SpreadHashBits(uint64_t seed) {
    seed ^= seed >> 33;
    seed *= 0xff51afd7ed558ccdULL;
    seed ^= seed >> 33;
    return seed;
}
