// Length units, the work zone's scale and its gap.
//
// - Unit code: 1 millimetre, 2 inch ($KMRUNITS expanding to exactly "inch").
// - Unit length factor: 0.03937008 for code 2, 1 otherwise.
// - Zone scale: record EC of zone.inf; 1 when there is none, when it cannot
//   be read or when it is not above 0.
// - Gap: the first number of the text of zone.inf code 31 ("(f10.3,a20)" of
//   the gap and "   gap"); 0 when there is no such record.
// The unit code and the scale are taken once per process; the gap is read
// anew at every request.
#pragma once

constexpr float kInchFactor = 0.03937008f; // inches per millimetre
constexpr int kUnitMillimetre = 1;
constexpr int kUnitInch = 2;
constexpr int kGapCode = 31;               // zone.inf code of the gap
constexpr int kGapField = 60;              // characters of the gap's text

void unit_settings(int& code, float& scale);
void unit_code_get(int& code);
void zone_scale_get(float& scale);
float unit_length_factor(int code);
// Unit length factor of the process's unit divided by the zone scale.
void unit_factor_get(float& factor);
int unit_code_normalise(int code);
void gap_get(float& gap);
void gap_set(float gap);
