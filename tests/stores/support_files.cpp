/*
 * Moves whole files between disk and memory and builds binary fixtures piece by piece. The text
 * helpers go through the byte ones, so line ends are not translated. The put_ helpers append to
 * the vector they are given, so the order of calls is the layout of the file, and the header
 * builders rest on that.
 */
#include "tests/stores/support_files.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

Bytes read_bytes(const std::string& path) {
    // A file that cannot be opened gives an empty result, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string read_text(const std::string& path) {
    Bytes b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

void write_text(const std::string& path, const std::string& text) {
    write_bytes(path, Bytes(text.begin(), text.end()));
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

void put_le32(Bytes& b, std::int32_t v) {
    // Shifting is done on the unsigned value, so negative numbers keep their two's complement
    // bytes: -2 is appended as FE FF FF FF.
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
void put_be32(Bytes& b, std::int32_t v) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
void put_le16(Bytes& b, std::int16_t v) {
    std::uint16_t u = static_cast<std::uint16_t>(v);
    b.push_back(static_cast<std::uint8_t>(u));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
}
void put_be16(Bytes& b, std::int16_t v) {
    std::uint16_t u = static_cast<std::uint16_t>(v);
    b.push_back(static_cast<std::uint8_t>(u >> 8));
    b.push_back(static_cast<std::uint8_t>(u));
}
void put_lef(Bytes& b, float v) {
    std::int32_t i;
    // Takes over the bit pattern instead of converting the value: 1.5f is 0x3FC00000 and is
    // appended as 00 00 C0 3F.
    std::memcpy(&i, &v, 4);
    put_le32(b, i);
}
void put_bef(Bytes& b, float v) {
    std::int32_t i;
    std::memcpy(&i, &v, 4);
    put_be32(b, i);
}
void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void put_fill(Bytes& b, std::size_t n, std::uint8_t v) { b.insert(b.end(), n, v); }

Bytes record_file_header(bool big_endian, std::int32_t last_offset, std::int32_t first_offset,
                         std::int32_t count, std::uint8_t kind, std::uint8_t has_descriptors,
                         std::uint8_t closed_at_exit) {
    Bytes b;
    auto put = big_endian ? put_be32 : put_le32;
    put_text(b, big_endian ? "RMLK" : "KLMR");
    put(b, -1);
    put(b, last_offset);
    put(b, first_offset);
    put(b, count);
    put(b, 0);
    // The tag and five integers fill 24 bytes, so these 128 end at offset 152, where the
    // single-byte flags start.
    put_fill(b, 128, 0);
    b.push_back(1);  // 152
    b.push_back(1);  // 153
    b.push_back(kind);             // 154
    b.push_back(has_descriptors);  // 155
    b.push_back(closed_at_exit);   // 156
    put_fill(b, 3, 0);
    return b;
}

Bytes seq_header(bool big_endian, std::int32_t last_offset, std::int32_t count,
                 std::uint8_t closed_at_exit) {
    return record_file_header(big_endian, last_offset, 160, count, 1, 1, closed_at_exit);
}
