// Checksums and hashes over bytes, and the `checksum` native.
//
// The 24-bit CRC, the Internet checksum and the case-folded hash are
// computed here; MD5, SHA-1 and their HMACs come from libcrypto.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vanto {

// CRC-24 (polynomial 0x864CFB, MSB first) whose register starts at the
// byte count plus the first byte; 0 for no bytes.
uint32_t checksum_crc24(const uint8_t* bytes, std::size_t n);

// The Internet checksum of RFC 1071 (big-endian 16-bit words, one's
// complement of the folded sum); 65535 for no bytes.
uint32_t checksum_internet(const uint8_t* bytes, std::size_t n);

// Jenkins' lookup2 over the bytes folded to upper case (Windows-1252), with
// the last partial group taken in reverse order.
uint32_t checksum_folded_hash(const uint8_t* bytes, std::size_t n);

void register_checksum_natives();

}  // namespace vanto
