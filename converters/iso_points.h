// isopts: an ISO (G-code) program becomes a point list. A console dialogue
// asks for the input file, the output file and a scale; names are used as
// typed (no name expansion).
//
// Each line of the program (80 characters, longer lines cut) is looked at for
// the words G, X, Y, Z and F (upper case; the first of each letter counts);
// a line holding "[" or "(" is skipped. Axis values are modal (99999: not yet
// known). A line with an X, Y, Z or F word is a move: once X, Y and Z are
// known it writes (X, Y, Z) times the scale with code -1003. A block of G9
// lines writes a separator (99999 three times, code 9999) when it begins and
// the last G9 position when it ends.
//
//   point list  header "(F10.2,2I10,I6)" 99999, 0, 0, 0; start record
//               99999 x 3, -1004; every record "(3F10.2,I6)"; a separator
//               at the end unless the program ends inside a G9 block, whose
//               position is then the last record.
#pragma once

constexpr int kIsoInputUnit = 10;
constexpr int kIsoOutputUnit = 11;
constexpr int kIsoLineLength = 80;
constexpr int kIsoNameLength = 64;
constexpr float kIsoUnknown = 99999.0f;

// The file dialogue: ok = 1 when both files are open, 0 when the user quit.
void isofil(int in, int out, int& ok);
// Asks for the scale and translates. Returns 0, or 1 when the program could
// not be read to its end (reported; the list written stops there) or gives
// a point that the list's fields cannot hold (reported with its line; the
// output file is deleted).
[[nodiscard]] int isotra(int in, int out);
// The translation itself at the given scale (isotra after its prompt).
[[nodiscard]] int iso_translate(int in, int out, float scale);
// When ok: closes both units and prints "Translation complete".
void isoclo(int in, int out, int ok);
// One line into an 80-character field; end = 1 at the end of the file or on
// a read error (error = 1 then).
void isolin(int unit, char line[kIsoLineLength], int& end, int& error);
// The first position (from 1) of the letter in the line, 0 when absent.
void isolet(const char line[kIsoLineLength], char letter, int& found, int& position);
// The whole program; returns its exit status.
[[nodiscard]] int isopts_run();
