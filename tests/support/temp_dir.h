// Test helpers shared by the test folders: a temporary directory per use and
// whole-file reads and writes.
#pragma once

#include <string>

namespace kmrtest {

// A fresh directory "<prefix>XXXXXX" under $TMPDIR (or /tmp), removed with
// its content.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kmr-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole file as bytes ("" when it cannot be read).
std::string read_file(const std::string& path);
// Replaces the file's content with `text`.
void write_file(const std::string& path, const std::string& text);

} // namespace kmrtest
