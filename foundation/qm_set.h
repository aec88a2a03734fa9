// Option sets: a set over an enumeration whose members number the bits, in
// declaration order (member 0 = bit 0). Stored forms keep the bit value.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace sorvane {

// A value type around one Bits word, with each operation a mask on it. Add, Remove and Set change
// the object and return it for chaining, while Without leaves it alone and returns a new set.
template <class E, class Bits = uint32_t>
class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> members)
    {
        for (E m : members)
            Add(m);
    }

    // Takes the bits as they are, so bits that belong to no member survive a round trip through
    // ToBits and count in ==.
    static constexpr EnumSet FromBits(Bits bits)
    {
        EnumSet set;
        set.bits_ = bits;
        return set;
    }
    constexpr Bits ToBits() const { return bits_; }

    constexpr bool Has(E member) const { return (bits_ & Bit(member)) != 0; }
    constexpr bool HasAny(EnumSet other) const { return (bits_ & other.bits_) != 0; }
    constexpr EnumSet Without(EnumSet other) const { return FromBits(bits_ & ~other.bits_); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr EnumSet& Add(E member)
    {
        bits_ |= Bit(member);
        return *this;
    }
    constexpr EnumSet& Add(EnumSet other)
    {
        bits_ |= other.bits_;
        return *this;
    }
    constexpr EnumSet& Remove(E member)
    {
        bits_ &= ~Bit(member);
        return *this;
    }
    constexpr EnumSet& Remove(EnumSet other)
    {
        bits_ &= ~other.bits_;
        return *this;
    }
    constexpr EnumSet& Set(E member, bool on) { return on ? Add(member) : Remove(member); }

    friend constexpr bool operator==(EnumSet a, EnumSet b) = default;

private:
    // The member's number must be below the width of Bits, 32 by default. Member 3 gives 1 << 3 =
    // 8.
    static constexpr Bits Bit(E member) { return Bits(1) << unsigned(member); }
    Bits bits_ = 0;
};

} // namespace sorvane
