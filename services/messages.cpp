/*
 * Routes error, fatal and trace texts to the console or stderr and ends the program on fatal
 * errors. Three replaceable sink pointers start out at the print functions here, which consult the
 * shared quiet and verbose switches on each call. The fatal_error family uses neither sinks nor
 * switches: it puts integers into a message's "%" places, writes the result to the star unit and
 * stops. check_table_index builds its message and goes the same way.
 */
#include "services/messages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/recio.h"
#include "services/fixtext.h"

// Written out as 10 times 8 blanks because elements without an initialiser would be zero bytes,
// not blanks.
char kmrsccs[kProgramNameLength] = {
#define KMR_BLANKS8 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '
    KMR_BLANKS8, KMR_BLANKS8, KMR_BLANKS8, KMR_BLANKS8, KMR_BLANKS8,
    KMR_BLANKS8, KMR_BLANKS8, KMR_BLANKS8, KMR_BLANKS8, KMR_BLANKS8,
#undef KMR_BLANKS8
};

MessageSink error_sink = print_error;
// print_fatal itself exits the program, so a replacement sink takes over that duty too.
MessageSink fatal_sink = print_fatal;
MessageSink trace_sink = print_trace;

namespace {

constexpr int kFatalStatus = -1;                  // exit status of the fatal sink
constexpr std::size_t kFatalWorkLength = 200;     // characters of fatal_error's work text
constexpr std::size_t kFatalValueWidthMax = 9;    // widest integer fatal_error writes

bool quiet = false;
bool verbose = false;

void to_console(const char* text) {
    std::string line(text ? text : "");
    line += '\n';
    rt::console_write(line);
}

void to_stderr(const char* text) {
    std::fputs(text ? text : "", stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The integer as the edit descriptor "i" + int_width_char writes it: in its
// own width, or nine asterisks when it needs more than nine characters.
std::string integer_in_own_width(std::int32_t value) {
    char width = '0';
    // The width stops at 9: 42 gives '2' and "42", while -123456789 needs 10 characters and
    // becomes nine asterisks.
    int_width_char(width, value);
    std::string digits = std::to_string(value);
    const std::size_t w = static_cast<std::size_t>(width - '0');
    if (digits.size() > w) return std::string(w, '*');
    return std::string(w - digits.size(), ' ') + digits;
}

} // namespace

void print_error(const char* text) {
    // Verbose outranks quiet: with both on, the error still goes to the console.
    if (verbose) to_console(text);
    else if (!quiet) to_stderr(text);
}

// Quiet has no effect here, so the reason for the exit is always written.
void print_fatal(const char* text) {
    if (verbose) to_console(text);
    else to_stderr(text);
    rt::exit_program(kFatalStatus);
}

void print_trace(const char* text) {
    if (verbose) to_console(text);
}

int set_quiet(int on) {
    const int previous = quiet ? 1 : 0;
    quiet = on != 0;
    return previous;
}

int set_verbose(int on) {
    const int previous = verbose ? 1 : 0;
    verbose = on != 0;
    return previous;
}

// A longer text is cut and a shorter one blank-padded; no terminating zero is stored.
void set_program_name(std::string_view text) {
    const std::size_t n = text.size() < kProgramNameLength ? text.size() : kProgramNameLength;
    std::memcpy(kmrsccs, text.data(), n);
    std::memset(kmrsccs + n, ' ', kProgramNameLength - n);
}

void fatal_error(std::string_view routine, std::string_view message,
                 const std::int32_t* values, std::size_t count) {
    std::string work = "(";
    work.append(message);
    work += ')';
    // Both parentheses count towards the 200, so a message of more than 198 characters loses its
    // closing one.
    if (work.size() > kFatalWorkLength) work.resize(kFatalWorkLength);

    // Fill the placeholders in order; the search goes on behind the text
    // just put in, and stops when the values run out.
    std::size_t from = 0;
    // Surplus values are ignored and surplus "%" signs stay in the text; a null `values` fills
    // nothing.
    for (std::size_t i = 0; i < count && values; ++i) {
        const std::size_t at = work.find('%', from);
        if (at == std::string::npos) break;
        const std::string number = integer_in_own_width(values[i]);
        work.replace(at, 1, number);
        from = at + number.size();
        if (work.size() > kFatalWorkLength) work.resize(kFatalWorkLength);
        if (from >= work.size()) break;
    }

    // The text between the parentheses (a cut-off work text has lost its
    // closing one).
    std::size_t end = work.size();
    while (end > 1 && work[end - 1] == ' ') --end;
    // Only one parenthesis goes, so a message that itself ends in ")" keeps its own. For "(abc)"
    // end drops from 5 to 4, and the substr below yields "abc".
    if (end > 1 && work[end - 1] == ')') --end;
    const std::string text = work.substr(1, end - 1);

    // A blank routine name leaves out the heading line.
    if (len_trim(routine.data(), static_cast<int>(routine.size())) > 0)
        rt::write_list(rt::kStar, "Fatal error in ", routine, " : ");
    rt::write_list(rt::kStar, text);
    rt::write_list(rt::kStar, "Program terminated.");
    rt::stop();
}

void fatal_error(std::string_view routine, std::string_view message,
                 std::initializer_list<std::int32_t> values) {
    fatal_error(routine, message, values.begin(), values.size());
}

void fatal_error1(std::string_view routine, std::string_view message, std::int32_t value) {
    fatal_error(routine, message, &value, 1);
}

void check_table_index(std::string_view routine, std::string_view table,
                       std::int32_t maximum, std::int32_t index) {
    // The maximum itself is allowed: with maximum 400, index 400 returns and 401 ends in
    // "index=401 > max=400".
    if (index <= maximum) return;
    std::string message = "Table ";
    message.append(table);
    message += " overflow, index=% > max=%";
    fatal_error(routine, message, {index, maximum});
}
