// SHA-256 (FIPS 180-4), for fingerprints of frame pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string Sha256Hex(const uint8_t* data, size_t size);
