/*
 * Scans the line once from left to right with a single index, taking the program name first and
 * then one argument per turn of the main loop. A blank line gives an empty list, and an unclosed
 * quote runs to the end of the line.
 */
#include "platform/process/cmdline.h"

namespace plat {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::vector<std::string> split_command_line(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && is_blank(line[i])) ++i;
    if (i >= n) return words;

    // Program name: no backslash rules.
    std::string program;
    if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"') program += line[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !is_blank(line[i])) program += line[i++];
    }
    words.push_back(program);

    for (;;) {
        while (i < n && is_blank(line[i])) ++i;
        if (i >= n) break;
        std::string word;
        bool quoted = false;
        // A word begins at any non-blank, so a bare "" still yields an empty argument.
        while (i < n && (quoted || !is_blank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote add \" to the word; with two, one backslash is
                // added and the quote is left for the next turn, where it toggles the mode.
                if (i < n && line[i] == '"') {
                    word.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(slashes, '\\');
                }
            } else if (line[i] == '"') {
                // Quoted mode stays on after the pair: "a""b c" becomes the one word a"b c.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    word += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                word += line[i++];
            }
        }
        words.push_back(word);
    }
    return words;
}

} // namespace plat
