// Test helpers of the stores: a temporary directory per test, whole-file
// reads and writes, and byte builders for hand-made fixtures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under $TMPDIR (or /tmp), removed with its content.
class TempDir : public kmrtest::TempDir {
public:
    TempDir() : kmrtest::TempDir("kmr-stores-") {}
};

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes);
std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);
bool exists(const std::string& path);

// Appends to a byte vector: little- or big-endian integers, texts.
void put_le32(Bytes& b, std::int32_t v);
void put_be32(Bytes& b, std::int32_t v);
void put_le16(Bytes& b, std::int16_t v);
void put_be16(Bytes& b, std::int16_t v);
void put_lef(Bytes& b, float v);
void put_bef(Bytes& b, float v);
void put_text(Bytes& b, const std::string& s);
void put_fill(Bytes& b, std::size_t n, std::uint8_t v);

// The 160-byte header of a record file: tag, -1, the last (or end) offset,
// the first (or user record) offset, the count, 0, 128 zero bytes, then
// bytes 152 and 153 at 1, the kind (0 direct, 1 sequential), the
// descriptors flag, the closed-at-exit flag and three zero bytes.
Bytes record_file_header(bool big_endian, std::int32_t last_offset, std::int32_t first_offset,
                         std::int32_t count, std::uint8_t kind, std::uint8_t has_descriptors,
                         std::uint8_t closed_at_exit);

// The 160-byte header of a sequential file as the text describes it.
Bytes seq_header(bool big_endian, std::int32_t last_offset, std::int32_t count,
                 std::uint8_t closed_at_exit = 0);
