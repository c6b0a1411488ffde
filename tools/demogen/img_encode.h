// Encoders for the picture formats the editor reads: CEL, PCX with one plane and a palette, PCX
// with three planes, JPEG in colour and greyscale. Used by the demo image generator and by tests
// that need pictures of known content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imgenc {

typedef std::vector<uint8_t> Bytes;

// CEL: 800-byte header (magic 0x19 0x91, size, 6-bit palette at offset 32), then one palette
// index per pixel, row by row. pal6 holds 256 red, green, blue triples of 0 to 63.
Bytes cel(int w, int h, const uint8_t* index, const uint8_t* pal6);

// PCX, 8 bits, one plane, run-length coded, with the 256-colour palette (8-bit components) at
// the end after the 0x0C marker. Lines are padded to an even byte count as the format requires.
Bytes pcx8(int w, int h, const uint8_t* index, const uint8_t* pal8);

// PCX, 8 bits, three planes (red, green, blue line by line), no palette. rgb: 3 bytes per pixel.
Bytes pcx24(int w, int h, const uint8_t* rgb);

// JPEG through libjpeg: components 3 (rgb, 3 bytes per pixel) or 1 (one grey sample per pixel);
// progressive: written in several scans instead of one.
Bytes jpeg(int w, int h, int components, const uint8_t* data, int quality, bool progressive = false);

// Writes bytes to path; false on failure.
bool write_file(const std::string& path, const Bytes& data);

}  // namespace imgenc
