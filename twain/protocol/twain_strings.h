#pragma once
// The fixed text fields of the records (TW_STR32 ... TW_STR255). A field that
// comes from another module may lack its terminator, so it is read up to its
// first zero or its end, whichever comes first.
#include <cstddef>
#include <cstring>
#include <string_view>

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// Text at an address whose buffer is known to hold at most `capacity` bytes.
inline std::string_view BoundedText(const char* text, size_t capacity) {
    if (!text) return {};
    return std::string_view(text, strnlen(text, capacity));
}

// Stores text cut to N-1 bytes (never inside a UTF-8 sequence) and fills the
// rest of the field with zeros, so the field always ends in one.
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
    size_t length = text.size() < N - 1 ? text.size() : N - 1;
    if (length < text.size()) {
        // Back off continuation bytes so a cut never splits a character.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80) --length;
    }
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), length);
}

// Forces the terminator into a field that came from elsewhere.
template <size_t N>
void TerminateField(char (&field)[N]) {
    field[N - 1] = '\0';
}
