// Work-zone information store: zone.inf in the zone directory, a keyed
// record store (stores/infostore.h) guarded by the lock file zone.lck.
//
// Zone directory: the override set by set_zone_dir (at most 129
// characters), else $KMRZONE as the process environment has it (not
// expanded), else ".". Only its trailing blanks are dropped. The store's
// paths are <directory>/zone.inf and <directory>/zone.lck, expanded.
//
// Records: status character, two-character key, one value.
//
//   INDEX KEY CODE DESCRIPTOR        VALUE
//       1 PJ  101  "001C 002C 001S " text
//       2 PG  102  "001C 002C 001S " text
//       3 CM  103  "001C 002C 001S " text
//       4 SU  104  "001C 002C 001S " text
//       5 CN  105  "001C 002C 001I " integer
//       6 EC  106  "001C 002C 001R " real: the zone's scale factor
//       7 TB  107  "001C 002C 001I " integer
//       8 GE  108  "001C 002C 001S " text
//       9 CB  109  "001C 002C 002I " two integers
//      10 RE  110  "001C 002C 002I " two integers
//      11 DS  111  "001C 002C 001I " integer
//      12 CH  112  "001C 002C 001I " integer
//      13 generic ("00" at first; set from any other code modulo 100)
//                   "001C 002C 001S " text
//
// Every operation is one cycle: handle, lock, open, work, close, unlock.
// A get on a zone without zone.inf creates the file for the operation and
// deletes it again at close; a store without any record is deleted at the
// close of an operation in which no put ran. A zone.inf whose header cannot
// be read is left as it is by gets and deletes, which report the error;
// a put replaces it by a new store. Record numbers and results: see
// stores/infostore.h.
#pragma once

#include <cstdint>
#include <string>

constexpr int kZoneKinds = 13;             // typed kinds 1-12 and the generic 13
constexpr int kZoneGenericKind = 13;
constexpr std::size_t kZoneDirMax = 129;   // characters of the override

// ------------------------------------------------------------ directory
void set_zone_dir(const char* dir);
std::string zone_dir();
bool zone_dir_is_set();
void reset_zone_dir();
// The two paths as the next operation builds them.
std::string zone_inf_path();
std::string zone_lck_path();

// --------------------------------------------------------- open, close
// Opens zone.inf for one operation (taking zone.lck), registering `status`
// with the record layer; true when status is 0.
bool zone_open(int& handle, int& status);
void zone_close(int& status);
void zone_keep_open(int& status);
void zone_release(int& status);
void zone_keep_open_f(int& status);
void zone_release_f(int& status);
// End-of-program handler.
void zone_exit();

int zone_key_index(const char* key);
int zone_find(int kind, int& rec, int& status);
int zone_read_head(int rec, int kind, int& status, char& statuschar);

// ----------------------------------------------------------- typed
void zone_get_text(int kind, int& rec, char* buf, int size);
void zone_put_text(int kind, int& rec, const char* text, int len);
void zone_get_int(int kind, int& rec, std::int32_t& value);
void zone_put_int(int kind, int& rec, std::int32_t value);
void zone_get_real(int kind, int& rec, float& value);
void zone_put_real(int kind, int& rec, float value);
void zone_get_ints(int kind, int& rec, std::int32_t& first, std::int32_t& second);
void zone_put_ints(int kind, int& rec, std::int32_t first, std::int32_t second);
void zone_delete(int& rec, int kind);
// The reuse search (a lock cycle of its own).
void zone_free_record(int kind, int& size, int& rec, bool claim);

// --------------------------------------------------------- by code
// Codes 101-112 select kind code - 100; every other code the generic kind
// with its key set from the code. zone_get answers the value's length (text
// length, 4 for an integer or a real, 8 for two integers, copied as raw
// 32-bit words), or -32 when the buffer is too small for a number.
int zone_get(int& rec, int code, char* buf, int size);
// The fixed-length form: blank-filled from the value's length on, wholly
// when the result is not a record number.
void zone_getf(int& rec, int code, char* field, int len);
void zone_put(int& rec, int code, const char* text, int len);
void zone_puts(int& rec, int code, const char* text);
// Code -1 deletes zone.inf itself under its lock.
void zone_remove(int& rec, int code);
void zone_next(int& rec, int code);
void zone_record_size(int& rec, int& size);

// ----------------------------------------------------------- per key
void zone_get_pj(int& rec, char* buf, int size);
void zone_getf_pj(int& rec, char* field, int len);
void zone_putf_pj(int& rec, const char* text, int len);
void zone_put_pj(int& rec, const char* text);
void zone_del_pj(int& rec);
void zone_get_pg(int& rec, char* buf, int size);
void zone_getf_pg(int& rec, char* field, int len);
void zone_putf_pg(int& rec, const char* text, int len);
void zone_put_pg(int& rec, const char* text);
void zone_del_pg(int& rec);
void zone_get_cm(int& rec, char* buf, int size);
void zone_getf_cm(int& rec, char* field, int len);
void zone_putf_cm(int& rec, const char* text, int len);
void zone_put_cm(int& rec, const char* text);
void zone_del_cm(int& rec);
void zone_get_su(int& rec, char* buf, int size);
void zone_getf_su(int& rec, char* field, int len);
void zone_putf_su(int& rec, const char* text, int len);
void zone_put_su(int& rec, const char* text);
void zone_del_su(int& rec);
void zone_get_ge(int& rec, char* buf, int size);
void zone_getf_ge(int& rec, char* field, int len);
void zone_putf_ge(int& rec, const char* text, int len);
void zone_put_ge(int& rec, const char* text);
void zone_del_ge(int& rec);
void zone_get_cn(int& rec, std::int32_t& value);
void zone_put_cn(int& rec, std::int32_t value);
void zone_del_cn(int& rec);
void zone_get_tb(int& rec, std::int32_t& value);
void zone_put_tb(int& rec, std::int32_t value);
void zone_del_tb(int& rec);
void zone_get_ds(int& rec, std::int32_t& value);
void zone_put_ds(int& rec, std::int32_t value);
void zone_del_ds(int& rec);
void zone_get_ch(int& rec, std::int32_t& value);
void zone_put_ch(int& rec, std::int32_t value);
void zone_del_ch(int& rec);
void zone_get_ec(int& rec, float& value);
void zone_put_ec(int& rec, float value);
void zone_del_ec(int& rec);
void zone_get_cb(int& rec, std::int32_t& first, std::int32_t& second);
void zone_put_cb(int& rec, std::int32_t first, std::int32_t second);
void zone_del_cb(int& rec);
void zone_get_re(int& rec, std::int32_t& first, std::int32_t& second);
void zone_put_re(int& rec, std::int32_t first, std::int32_t second);
void zone_del_re(int& rec);

// ----------------------------------------------------- in-memory copy
// MemZone: memzone_load turns keep-open mode on and reads every record;
// while it is active the operations above work on the copy (record numbers
// are the copy's entries, deleted records keep their place as free
// entries); memzone_save writes changed entries back and deletes removed
// ones; memzone_end saves when something changed, frees the copy and
// releases the zone. memzone_free: 0, or -13 when no copy is loaded.
int memzone_load();
int memzone_save();
int memzone_end();
int memzone_free();
// zone_get on the copy; a text longer than the buffer is refused with
// "(MemZone : WF_TOOLONG) nbcar = %d, chaine_len = %d\n" and -42.
int memzone_get(int& rec, int code, char* buf, int size);
// Prints the copy.
void zone_dump();
