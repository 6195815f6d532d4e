#pragma once
// The value of one capability item as the component's users see it: an
// integer, a Boolean, a real (fixed-point items) or a text (string items).
// An empty value is what reading leaves when there is nothing to read.
#include <cstdint>
#include <string>
#include <variant>

class TTwnValue {
public:
    TTwnValue() = default;
    TTwnValue(int v) : value_(int64_t(v)) {}
    TTwnValue(int64_t v) : value_(v) {}
    TTwnValue(uint32_t v) : value_(int64_t(v)) {}
    TTwnValue(bool v) : value_(v) {}
    TTwnValue(double v) : value_(v) {}
    TTwnValue(std::string v) : value_(std::move(v)) {}
    TTwnValue(const char* v) : value_(std::string(v)) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsInteger() const { return std::holds_alternative<int64_t>(value_); }
    bool IsBool() const { return std::holds_alternative<bool>(value_); }
    bool IsReal() const { return std::holds_alternative<double>(value_); }
    bool IsText() const { return std::holds_alternative<std::string>(value_); }

    // Conversions as a variant makes them: reals round to the nearest
    // integer (halves to even), Booleans are 1 or 0, a text that is not a
    // number and an empty value give 0.
    int64_t ToInteger() const;
    double ToReal() const;
    bool ToBool() const { return ToInteger() != 0 || (IsReal() && ToReal() != 0); }
    std::string ToText() const;

    // Numbers compare by value whatever their kind; texts compare as texts;
    // a text against a number compares as numbers.
    friend bool operator==(const TTwnValue& a, const TTwnValue& b);
    friend bool operator<(const TTwnValue& a, const TTwnValue& b);

private:
    std::variant<std::monostate, int64_t, bool, double, std::string> value_;
};
