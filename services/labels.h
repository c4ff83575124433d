// Label texts: line n of a label file is label n. Label files are found
// through the path list TXT and named by the language: "?TXT/texte.$KMRLANG"
// and "?TXT/textg.$KMRLANG".
//
// chtext keeps up to 10 files in one array of 1000 lines of 70 characters,
// each loaded on first use; a missing file has no lines, and every label of
// it reads as 'No text in file "NAME" at line N'. texte_load fills the
// label table of 400 entries from lines laid out "(A70,I2)" (text, length).
#pragma once

#include <string_view>

constexpr int kLabelWidth = 70;       // characters of a label line
constexpr int kLabelLines = 1000;     // lines of the chtext array
constexpr int kLabelFiles = 10;       // files chtext can hold
constexpr int kLabelTable = 400;      // entries of the label table

// Line n of the file, blank-padded into `out` (cut to `out_size`);
// `length` is its length without trailing blanks.
void chtext(std::string_view name, int n, char* out, int out_size, int& length);
void chtext_textg(int n, char* out, int out_size, int& length);
void chtext_texte(int n, char* out, int out_size, int& length);

// Reads every line of the file (records of up to 128 characters) into
// `lines`, `max` elements of `line_size` characters each. status 0; 1 when
// the file does not exist; opensq's status when it cannot be opened; -1
// when it holds more than `max` lines (the first `max` are kept).
void text_file_load(std::string_view name, char* lines, int line_size, int max, int& count, int& status);
// text_file_load on "CFG?" followed by `name`.
void config_list_load(std::string_view name, char* lines, int line_size, int max, int& count, int& status);

struct LabelText {
    char text[kLabelWidth];  // blank-padded
    int length;              // as the file gives it, else the text's length
};
// Loads "?TXT/texte.$KMRLANG" (textg) into its label table, once per process.
void texte_load();
void textg_load();
// Entry k (1 to 400) of a label table; a blank label of length 0 when k is
// out of range or the file did not hold it.
const LabelText& texte_label(int k);
const LabelText& textg_label(int k);
