// Tool parameter files: 140 numbered parameters of one tool, one line each,
// outil<n>.par in the work zone, $TMP/outil.par for the current tool.
//
// Kinds: 0 plain real, 1 length (converted with the zone scale), 2 text.
// Parameter 1 is also the validity mark (0 after a failed read or write:
// a file that cannot be opened, and for the writers also a line or a close
// the system refuses, which sets it in the caller's array; wrparc's copy
// takes it instead);
// parameter 10, a length, is also shifted by the zone's gap; writing sets
// parameter 44 to 3.0.
//
// File layout: exactly one line per parameter in parameter order, at most
// 100 characters, CR LF ended, no trailing blanks; the reader takes line i
// as parameter i.
//   real with label k:  "(F14.5,A,I3,A,A)": value, "   : ", number, " ",
//                       label line k up to and including the first character
//                       of its first ". ." (else the label's length)
//   real without label: "(F14.5,A,I3,A)": value, "   : ", number
//   text:               "(I3,' :',A)": number, " :", the text (one blank
//                       when empty)
//
// The arrays: values[0..139] hold parameters 1 to 140; texts holds 140
// fields of `text_len` characters, parameter i's at texts + (i-1) x text_len.
#pragma once

constexpr int kToolParameters = 140;
constexpr int kParameterLine = 100;      // characters of a line at most
constexpr float kParameter44 = 3.0f;     // value the writer gives parameter 44

// Kind of parameter i (1-140): 0 plain, 1 length, 2 text.
int parameter_kind(int i);
// Label line of real parameter i, 0 for none.
int parameter_label(int i);

void rdpar(int n, float* values, char* texts, int text_len);
void rdparu(int n, float* values, char* texts, int text_len);
void rdparc(float* values, char* texts, int text_len);
void wrpar(int n, float* values, const char* texts, int text_len);
void wrparu(int n, float* values, const char* texts, int text_len);
void wrparc(const float* values, const char* texts, int text_len);
void rdparn(const char* name, float* values, char* texts, int text_len);
void wrparn(const char* name, float* values, const char* texts, int text_len);
void rdparl(int channel, float* values, char* texts, int text_len);
void wrparl(int channel, float* values, const char* texts, int text_len);
void clrpar(float* values, char* texts, int text_len);
// File units to internal units and back.
void parint(float* values);
void parfil(float* values);
