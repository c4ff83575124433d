// Entity table: the one memory of the curve and surface library in which
// curves and surfaces that refer to each other are kept (arcs with their
// frames, segments, composite curves, ruled surfaces, surfaces of
// revolution). 5001 32-bit words, 0 to 5000, divided into blocs by a
// first-fit allocator with free-neighbour merging.
//
//   word 0        set-up flag: 0 until the table is set up, then 1.0
//   word a        link word of the bloc at address a (1 to 5000):
//                   bytes 0-1  previous bloc address (int16, little-endian)
//                   bytes 2-3  next bloc address (int16, little-endian);
//                              positive: the bloc is free, zero or
//                              negative: used. Both read as absolute values.
//   words a+1 ..  data words: data word k is word a + k; data word 1 holds
//                 the bloc's type as a real
//
// A link word is two integers inside a real word: it is only ever copied
// bit for bit, never through a real value. After set-up bloc 1 is free
// (previous 0, next 5000) and bloc 5000 is the used end marker (previous 1,
// next 0); the blocs always tile words 1 to 5000 in address order.
//
// Bloc layouts (data words), references to other blocs are offsets from the
// referring bloc, a reference of 0 or below names a curve held by value (its
// negated type):
//   14 arc (8)        2-3 angle range, 4 radius, 5-7 centre, 8 frame offset
//   40 frame (13)     2-10 3x3 matrix by columns (word 1 + i + 3(j - 1) is
//                     row i, column j), 11-13 origin
//   27 segment (9)    2-3 range, 4-6 first point, 7-9 second point
//   15 composite      2 start (0), 3 total length, 4 n; component j in words
//      (3n + 4)       3j + 2 (reference), 3j + 3 (type), 3j + 4 (cumulative
//                     length at its end)
//   13 ruled (10)     2 header value, 3-4 / 5-6 ranges of curves 1 / 2,
//                     7 / 8 their references, 9-10 two integers of the file
//   11 revolution (41) 2 header value, 3-4 profile range, 5-6 two reals,
//                     7-9, 10-12, 13-15 the three vectors, 16-27 frame into
//                     the axis system, 28-39 frame back, 40 profile type
//                     (negated when held by value), 41 profile reference
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kEntityWords = 5001;  // words 0 to 5000
constexpr int kEntityEndBloc = 5000; // address of the end marker

// Bloc types.
constexpr int kBlocRevolution = 11;
constexpr int kBlocRuled = 13;
constexpr int kBlocArc = 14;
constexpr int kBlocComposite = 15;
constexpr int kBlocSegment = 27;
constexpr int kBlocFrame = 40;

// ---- words (an index outside 0..5000 stops the program)
[[nodiscard]] float entity_word(int index);
void set_entity_word(int index, float value);
// The 32 bits of a word, as stored.
[[nodiscard]] std::uint32_t entity_bits(int index);
void set_entity_bits(int index, std::uint32_t bits);
// Data word k of the bloc at address a (word a + k).
[[nodiscard]] inline float bloc_word(int a, int k) { return entity_word(a + k); }
inline void set_bloc_word(int a, int k, float value) { set_entity_word(a + k, value); }
// A data word holding an integer (a type, a count, an offset). A word that
// holds no integer of the table's range (a real read from a damaged file)
// reads as 0.
[[nodiscard]] int bloc_int(int a, int k);
// The same conversion of any real.
[[nodiscard]] int word_to_int(float value);
// Back to the state before set-up (word 0 = 0, every word 0). For tests.
void entity_table_clear();

// ---- link words
// Links with their sign (next <= 0 for a used bloc).
void link_get(int a, int& previous, int& next);
// Links as absolute values.
void link_get_abs(int a, int& previous, int& next);
// True when the bloc is free (next link positive).
[[nodiscard]] bool link_is_free(int a);
// Sets both links, keeping the bloc's state.
void link_set(int a, int previous, int next);
// Sets the state (used or free), keeping the links.
void link_set_used(int a, bool used);

// ---- allocator
void inialc();
// Allocates a bloc of n data words; address 0 when no free bloc is large
// enough.
void allblc(int n, int& address);
// Releases a bloc and merges it with its free neighbours.
void relblc(int address);
// Merges two adjacent blocs into the lower one ("CATBLC - blocs ... non-
// contiguous" and a stop when they do not meet).
void catblc(int a, int b);
// Prints the bloc chain; a label beginning with "*" gives the short form
// (links only), any other label every data word of the used blocs too.
void dmpalc(std::string_view label);
// Prints one bloc the same way.
void dmpblc(std::string_view label, int address);

// ---- typed blocs
// Data words of a bloc of the type (a composite: 3n + 4); 0 for a type
// without a bloc.
[[nodiscard]] int bloc_size(int type, int components = 0);
// Allocates a bloc of the type's size and writes the type into data word 1;
// stops with "Not enough memory for type % (%)" when the table is full.
void alltyp(int type, int& address);
// As alltyp for a composite of n components.
void alltyp_composite(int n, int& address);
// Frees a bloc and what it refers to (nothing when it is free).
void libblc(int address);
// Writes a bloc as text: one list-directed record with its type, one with
// all its data words.
void ecbloc(int unit, int address);
// Reads a bloc written by ecbloc into the table at `address` (allocated by
// the caller for this type); checks data word 1.
void libloc(int unit, int address, int type);
// Reads ahead the component count of a composite's data record (its fourth
// value) and steps back one record.
[[nodiscard]] int lincmp(int unit);
[[nodiscard]] int typblc(int bloc);
// The type of the bloc at `address`; stops for an address of 0 or below.
[[nodiscard]] int btbtyp(int address);
// Stops unless the bloc has the type.
void chktpb(int bloc, int type);
