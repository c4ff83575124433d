// Length units, zone scale and gap.
#include "stores/units.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/recio.h"
#include "services/expand.h"
#include "stores/zoneinfo.h"

namespace {

constexpr int kUnitsField = 200;  // characters of the expanded $KMRUNITS

struct Settings {
    bool known = false;
    int code = kUnitMillimetre;
    float scale = 1.0f;
};

Settings& settings() {
    static Settings s;
    return s;
}

} // namespace

void unit_settings(int& code, float& scale) {
    Settings& s = settings();
    if (!s.known) {
        s.known = true;
        char field[kUnitsField];
        int st = 0;
        expand_path_f("$KMRUNITS", field, kUnitsField, st);
        std::string_view text(field, kUnitsField);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        s.code = text == "inch" ? kUnitInch : kUnitMillimetre;
        int rec = 0;
        float value = 1.0f;
        zone_get_ec(rec, value);
        s.scale = (rec > 0 && value > 0.0f) ? value : 1.0f;
    }
    code = s.code;
    scale = s.scale;
}

void unit_code_get(int& code) {
    float scale;
    unit_settings(code, scale);
}

void zone_scale_get(float& scale) {
    int code;
    unit_settings(code, scale);
}

float unit_length_factor(int code) { return code == kUnitInch ? kInchFactor : 1.0f; }

void unit_factor_get(float& factor) {
    int code;
    float scale;
    unit_settings(code, scale);
    factor = unit_length_factor(code) / scale; // scale > 0 by construction
}

int unit_code_normalise(int code) { return code == kUnitInch ? kUnitInch : kUnitMillimetre; }

void gap_get(float& gap) {
    char field[kGapField];
    int rec = 0;
    zone_getf(rec, kGapCode, field, kGapField);
    gap = 0.0f;
    if (rec <= 0) return;
    // A text that is no number is the runtime's read error: the program ends.
    (void)rt::read_list(rt::InternalIn{std::string_view(field, kGapField)}, gap);
}

void gap_set(float gap) {
    char field[kGapField];
    int rec = 0;
    zone_getf(rec, kGapCode, field, kGapField);
    // "(f10.3,a20)": the gap in 10 columns (asterisks when it does not fit),
    // then "   gap" right-adjusted in 20, in a 60-character field.
    char number[64];
    std::snprintf(number, sizeof number, "%10.3f", static_cast<double>(gap));
    std::string text = std::strlen(number) > 10 ? std::string(10, '*') : std::string(number);
    text += std::string(14, ' ') + "   gap";
    text.resize(kGapField, ' ');
    if (rec < 0) rec = 0;
    zone_put(rec, kGapCode, text.data(), kGapField);
}
