// File-unit helpers: numbered units of the record I/O runtime opened by a
// name that may hold references ($NAME, ?NAME). Names are resolved with
// expand_file_name_f into a field of 200 characters.
#pragma once

#include <string_view>

constexpr int kUnitNameField = 200;  // characters of a resolved unit name

// Modes of opensq (a negative mode: the same mode, every failure fatal).
constexpr int kOpenRead = 1;
constexpr int kOpenWrite = 2;    // an existing file is replaced by an empty one
constexpr int kOpenAppend = 3;

// Statuses of opensq.
constexpr int kOpensqOk = 0;           // opened and positioned
constexpr int kOpensqCannotOpen = 1;   // also: a blank name in mode 2 or 3
constexpr int kOpensqCannotDelete = 2; // mode 2: the existing file cannot be deleted
constexpr int kOpensqMissing = 3;      // mode 1: no such file (also: a blank name)
constexpr int kOpensqNoEnd = 4;        // mode 3: positioning at the end failed
constexpr int kOpensqNoStart = 5;      // modes 1, 2: positioning at the start failed

// Opens a formatted sequential file on `unit`; on a non-zero status the
// unit is left closed. A mode other than +-1, +-2, +-3 is fatal.
void opensq(int unit, std::string_view name, int mode, int& status);
void opensq_alt(int unit, std::string_view name, int mode, int& status);
// The first unit number from 3 upward to which no file is connected; -1
// when none can be found.
[[nodiscard]] int free_unit();
// flag 1 when the name resolves with status 0 (the file exists), else 0.
void file_exists(std::string_view name, int& flag);
// Opens an unformatted sequential (segmented) file on `unit`: mode 2
// deletes and creates it, any other mode opens an existing file at its
// start. status is the name's resolution status (-21: it does not exist
// yet); a failure of the open itself ends the program.
void open_unformatted(int unit, std::string_view name, int mode, int& status);
// The module's constant query: always 960.
[[nodiscard]] int opensq_query();
