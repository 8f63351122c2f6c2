// ASCII helpers of the text forms: case folding of "A" to "Z" only, and the
// whitespace of literals (space and horizontal tab, nothing else).
#pragma once

#include <cstddef>
#include <string_view>

namespace varnelo::text {

constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool is_decimal_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool is_literal_space(char c) noexcept { return c == ' ' || c == '\t'; }

// s equals lower_word (given in lower case) ignoring the case of s.
constexpr bool equals_ignoring_case(std::string_view s, std::string_view lower_word) noexcept {
    if (s.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (ascii_lower(s[i]) != lower_word[i]) return false;
    return true;
}

// s without leading and trailing spaces and tabs.
constexpr std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && is_literal_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_literal_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace varnelo::text
