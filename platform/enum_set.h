#pragma once
// Sets over enumerations, as the forms store them.
#include <cstdint>
#include <initializer_list>

// A 32-bit set over an enumeration: bit n stands for value n.
template <typename E>
class TzalSet {
public:
    constexpr TzalSet() = default;
    constexpr TzalSet(std::initializer_list<E> values) {
        for (E v : values) bits_ |= Bit(v);
    }
    static constexpr TzalSet FromBits(uint32_t bits) {
        TzalSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
    constexpr TzalSet& Include(E v) {
        bits_ |= Bit(v);
        return *this;
    }
    constexpr TzalSet& Exclude(E v) {
        bits_ &= ~Bit(v);
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr uint32_t Bits() const { return bits_; }
    friend constexpr bool operator==(TzalSet, TzalSet) = default;

private:
    static constexpr uint32_t Bit(E v) { return uint32_t(v) < 32 ? (uint32_t(1) << uint32_t(v)) : 0; }
    uint32_t bits_ = 0;
};
