// Tool file names.
#include "stores/toolnames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "services/expand.h"
#include "services/pathsearch.h"

namespace {

// Converts between tool numbers and file names, in both directions. The string functions build on
// one another: tool_path() expands what tool_file_base() makes from tool_number_str().
// tool_file_name() and tool_number_text() do similar work for blank-padded fields of fixed length,
// formatting numbers in columns and then removing the blanks. No state is kept between calls.
constexpr int kToolPathCapacity = 1024;   // bytes of an expanded tool path
constexpr std::size_t kWorkField = 200;   // characters of the numeric modules' work name
// 10000 itself still counts as one part here and is written "10000", whereas tool_number_str()
// gives "0.1" for it.
constexpr int kLowDigitsLimit = 10000;    // tool_number_text: one part up to here

// An integer as an "(iw)" edit descriptor writes it: right-adjusted in w
// columns, w asterisks when it does not fit.
std::string fortran_int(int v, int w) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Cuts the text at len or pads it with blanks; no terminator is written, and a len of 0 or less
// writes nothing.
void fill_field(char* field, int len, std::string_view text) {
    if (len <= 0) return;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(len));
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', static_cast<std::size_t>(len) - n);
}

std::string without_blanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

} // namespace

std::string tool_number_str(int n) {
    if (n <= 0) return std::string();
    int a = n % kToolNumberBase, b = n / kToolNumberBase;
    return b == 0 ? std::to_string(a) : std::to_string(a) + "." + std::to_string(b);
}

std::string tool_file_base(int n, std::string_view suffix) {
    return "outil" + tool_number_str(n) + std::string(suffix);
}

std::string tool_path(int n, std::string_view suffix) {
    std::string text = std::string(n != 0 ? "$KMRZONE" : "$TMP") + "/" + tool_file_base(n, suffix);
    // The buffer grows with a longer text, so the copy fits with its terminator.
    std::vector<char> buf(std::max<std::size_t>(text.size() + 1, kToolPathCapacity), '\0');
    std::memcpy(buf.data(), text.data(), text.size());
    (void)expand_path(buf.data(), static_cast<int>(buf.size()));
    return std::string(buf.data());
}

int tool_number_of_path(std::string_view path) {
    if (path.empty()) return 0;
    std::size_t start = 0; // where the numbers are read
    // Searching backwards finds the last "outil" and stops at the first separator, so directory
    // names are not considered. Without a match the numbers are read from the start of the whole
    // path.
    for (std::size_t i = path.size(); i-- > 0;) {
        if (path[i] == '/' || path[i] == '\\') break;
        if (path.compare(i, 5, "outil") == 0) {
            start = i + 5;
            break;
        }
    }
    std::string rest(path.substr(std::min(start, path.size())));
    int a = 0, b = 0;
    // "outil3.2.inf" gives a = 3 and b = 2, so 20003. "outil7.inf" stops after the 7 and leaves b
    // at 0, and "outil.inf" gives 0.
    if (std::sscanf(rest.c_str(), "%d.%d.", &a, &b) < 1) a = 0;
    return b * kToolNumberBase + a;
}

void tool_file_name(int n, char* name, int len, std::string_view suffix) {
    std::string work;
    if (n > 0) {
        std::string a = without_blanks(fortran_int(n % kToolNumberBase, 20));
        int b = n / kToolNumberBase;
        std::string point = b != 0 ? "." + without_blanks(fortran_int(b, 10)) : std::string();
        work = "$KMRZONE/outil" + a + point + std::string(suffix);
    } else {
        work = "$TMP/outil" + std::string(suffix);
    }
    if (work.size() > kWorkField) work.resize(kWorkField);
    int status = 0;
    // Holds at least one character, so there is a valid buffer even when len is 0 or negative.
    std::vector<char> field(static_cast<std::size_t>(std::max(len, 1)), ' ');
    expand_file_name_f(work, field.data(), len, status); // a missing file is no concern here
    std::string_view result(field.data(), static_cast<std::size_t>(std::max(len, 0)));
    // Leading blanks are dropped to left-adjust the name; a result of blanks alone gives a blank
    // field.
    std::size_t first = result.find_first_not_of(' ');
    fill_field(name, len, first == std::string_view::npos ? std::string_view() : result.substr(first));
}

void tool_number_text(int n, std::string_view separator, char* text, int len) {
    std::string s;
    if (n <= kLowDigitsLimit) {
        s = fortran_int(n, 5);
    } else {
        // The separator is cut or padded to two characters. For 20003 and "." the parts are "  3",
        // ". " and " 2", which become "3.2" once the blanks are removed.
        std::string sep(separator.substr(0, 2));
        sep.resize(2, ' ');
        s = fortran_int(n % kToolNumberBase, 3) + sep + fortran_int(n / kToolNumberBase, 2);
    }
    fill_field(text, len, without_blanks(s));
}
