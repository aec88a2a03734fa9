// Settings tables: the stored keys of a class written down once.
//
// A class lists its keys in one table: name, value type, default, what the
// value is bound to, and when the key applies. LoadTable and SaveTable walk
// the same table in its order, so a key cannot be loaded under one name and
// saved under another, and the order of the table is the order of the writes.
//
// How to give a class a table (keys of a made-up class `_clock`):
//
//   // sorv_clock.h: a static member, so the lambdas may use private members
//   static const LairTable<_clock>& StoredKeys();
//
//   // sorv_clock.cpp
//   const LairTable<_clock>& _clock::StoredKeys()
//   {
//       using K = LairKeys<_clock>;
//       static const LairTable<_clock> table = {
//           K::Int(u"Interval", &_clock::Interval),                    // default: the current value
//           K::Int(u"Alpha", &_clock::Alpha).Default(255),             // a fixed default
//           K::Bool(u"Seconds", [](const _clock& c) { return c.seconds_; },
//                   [](_clock& c, bool on) { c.SetSeconds(on); }),      // an accessor pair
//           K::Font(u"Face", &_clock::face_).Under(u"Look"),           // in the subkey Look
//           K::Int(u"Zone", &_clock::Zone).When([](const _clock& c) { return c.Zoned(); }),
//           K::Int(u"Alarm", &_clock::Alarm).WriteWhen(&_clock::AlarmSet),
//           K::Bool(u"Ticks", &_clock::Look, &ClockLook::Ticks),       // a member's member
//           K::String(u"Zone", [](const _clock& c) { return c.ZoneName(); }),  // written, never read
//       };
//       return table;
//   }
//   void _clock::LoadOptions(_lair& s) { LoadTable(s, StoredKeys(), *this); }
//   _result _clock::SaveOptions(_lair& s) { return SaveTable(s, StoredKeys(), *this); }
//
// Value types are those of `_lair`: Bool, Int, String, Float, Rect, Font. A
// member may be of any integral or enumeration type under Int (stored as an
// int). Conditions: When (both ways), ReadWhen, WriteWhen. A key's
// default is the current value unless Default (a fixed value) or DefaultOf
// (computed from the owner) says otherwise; a value that is missing or of
// another type yields the default, as every `_lair` read does.
//
// SaveTable writes every key whose condition holds, even after a failure
// (each failure is traced by the store, and inside a batch the batch fails),
// and answers the first failure. Both walks leave the store on the key it
// was on.
#pragma once

#include "qm_lair.h"

#include <QStringView>

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace sorvane {

// The store's reads and writes for one value type.
template <class T>
struct LairCodec;

template <>
struct LairCodec<bool> {
    static bool Read(_lair& s, const QString& name, bool fallback) { return s.ReadBool(name, fallback); }
    static _result Write(_lair& s, const QString& name, bool value) { return s.WriteBool(name, value); }
};
template <>
struct LairCodec<int> {
    static int Read(_lair& s, const QString& name, int fallback) { return s.ReadInteger(name, fallback); }
    static _result Write(_lair& s, const QString& name, int value) { return s.WriteInteger(name, value); }
};
template <>
struct LairCodec<QString> {
    static QString Read(_lair& s, const QString& name, const QString& fallback) { return s.ReadString(name, fallback); }
    static _result Write(_lair& s, const QString& name, const QString& value) { return s.WriteString(name, value); }
};
template <>
struct LairCodec<double> {
    static double Read(_lair& s, const QString& name, double fallback) { return s.ReadFloat(name, fallback); }
    static _result Write(_lair& s, const QString& name, double value) { return s.WriteFloat(name, value); }
};
template <>
struct LairCodec<LairRect> {
    static LairRect Read(_lair& s, const QString& name, const LairRect& fallback) { return s.ReadRect(name, fallback); }
    static _result Write(_lair& s, const QString& name, const LairRect& value) { return s.WriteRect(name, value); }
};
template <>
struct LairCodec<LairFont> {
    // A font read in part counts as missing: the whole fallback is used.
    static LairFont Read(_lair& s, const QString& name, const LairFont& fallback)
    {
        LairFont font = fallback;
        return s.ReadFont(name, font, fallback);
    }
    static _result Write(_lair& s, const QString& name, const LairFont& value) { return s.WriteFont(name, value); }
};

// One key of a table, its type erased: what LoadTable and SaveTable walk.
template <class Owner>
struct LairEntry {
    QString name;
    QString subkey; // relative to the key the walk starts on; empty: that key
    std::function<bool(const Owner&)> readWhen;
    std::function<bool(const Owner&)> writeWhen;
    std::function<void(_lair&, const QString&, Owner&)> load;
    std::function<_result(_lair&, const QString&, const Owner&)> save;
};

template <class Owner>
using LairTable = std::vector<LairEntry<Owner>>;

// One key while the table is written: the typed form, with the settings
// that follow the binding (Default, When, Under…). Becomes a LairEntry.
template <class T, class Owner>
class LairKey {
public:
    using Getter = std::function<T(const Owner&)>;
    using Setter = std::function<void(Owner&, T)>;
    using Predicate = std::function<bool(const Owner&)>;

    // Without a setter the key is only written.
    LairKey(QStringView name, Getter get, Setter set) : name_(name.toString()), get_(std::move(get)), set_(std::move(set))
    {
        if (!set_)
            readWhen_ = [](const Owner&) { return false; };
    }

    // A fixed default in place of the current value.
    LairKey Default(T value) &&
    {
        fallback_ = [value](const Owner&) { return value; };
        return std::move(*this);
    }
    // A default computed from the owner in place of the current value.
    LairKey DefaultOf(Getter fallback) &&
    {
        fallback_ = std::move(fallback);
        return std::move(*this);
    }
    // The key is read and written only while the predicate holds.
    LairKey When(Predicate holds) &&
    {
        readWhen_ = holds;
        writeWhen_ = std::move(holds);
        return std::move(*this);
    }
    LairKey ReadWhen(Predicate holds) &&
    {
        readWhen_ = std::move(holds);
        return std::move(*this);
    }
    LairKey WriteWhen(Predicate holds) &&
    {
        writeWhen_ = std::move(holds);
        return std::move(*this);
    }
    // The key lives in a subkey of the key the table is walked on.
    LairKey Under(QStringView subkey) &&
    {
        subkey_ = subkey.toString();
        return std::move(*this);
    }

    operator LairEntry<Owner>() const
    {
        Getter fallback = fallback_ ? fallback_ : get_;
        return {name_, subkey_, readWhen_, writeWhen_,
                [set = set_, fallback](_lair& s, const QString& name, Owner& owner) {
                    set(owner, LairCodec<T>::Read(s, name, fallback(owner)));
                },
                [get = get_](_lair& s, const QString& name, const Owner& owner) { return LairCodec<T>::Write(s, name, get(owner)); }};
    }

private:
    QString name_;
    QString subkey_;
    Getter get_;
    Setter set_;
    Getter fallback_;
    Predicate readWhen_;
    Predicate writeWhen_;
};

// The makers of a class's keys: Bool, Int, String, Float, Rect, Font, each
// bound to a data member (`&Owner::member`), a member of a member
// (`&Owner::part, &Part::member`), a getter and a setter, or a getter alone.
template <class Owner>
struct LairKeys {
    // A member of type M can be bound as a T when it is one, or when T is
    // int and M another integral or enumeration type.
    template <class T, class M>
    static constexpr bool kBindable =
        std::is_same_v<T, M> || (std::is_same_v<T, int> && (std::is_integral_v<M> || std::is_enum_v<M>) && !std::is_same_v<M, bool>);

    template <class T, class Member>
        requires std::is_member_object_pointer_v<Member>
    static LairKey<T, Owner> Of(QStringView name, Member member)
    {
        using M = std::remove_cvref_t<decltype(std::declval<const Owner&>().*member)>;
        static_assert(kBindable<T, M>, "the member does not hold a value of this type");
        return LairKey<T, Owner>(name, [member](const Owner& o) { return static_cast<T>(o.*member); },
                                 [member](Owner& o, T value) { o.*member = static_cast<M>(value); });
    }
    // A member of a member: (&Owner::part, &Part::member).
    template <class T, class Part, class Member>
        requires std::is_member_object_pointer_v<Part> && std::is_member_object_pointer_v<Member>
    static LairKey<T, Owner> Of(QStringView name, Part part, Member member)
    {
        using M = std::remove_cvref_t<decltype((std::declval<const Owner&>().*part).*member)>;
        static_assert(kBindable<T, M>, "the member does not hold a value of this type");
        return LairKey<T, Owner>(name, [part, member](const Owner& o) { return static_cast<T>((o.*part).*member); },
                                 [part, member](Owner& o, T value) { (o.*part).*member = static_cast<M>(value); });
    }
    template <class T, class Get, class Set>
        requires(!std::is_member_object_pointer_v<Get>) && std::invocable<Get, const Owner&> && std::invocable<Set, Owner&, T>
    static LairKey<T, Owner> Of(QStringView name, Get get, Set set)
    {
        return LairKey<T, Owner>(name, std::move(get), std::move(set));
    }
    // A getter alone: the key is written and never read by the table (some
    // other part of the program reads it).
    template <class T, class Get>
        requires(!std::is_member_object_pointer_v<Get>) && std::invocable<Get, const Owner&>
    static LairKey<T, Owner> Of(QStringView name, Get get)
    {
        return LairKey<T, Owner>(name, std::move(get), nullptr);
    }

    template <class... A>
    static LairKey<bool, Owner> Bool(QStringView name, A&&... binding) { return Of<bool>(name, std::forward<A>(binding)...); }
    template <class... A>
    static LairKey<int, Owner> Int(QStringView name, A&&... binding) { return Of<int>(name, std::forward<A>(binding)...); }
    template <class... A>
    static LairKey<QString, Owner> String(QStringView name, A&&... binding) { return Of<QString>(name, std::forward<A>(binding)...); }
    template <class... A>
    static LairKey<double, Owner> Float(QStringView name, A&&... binding) { return Of<double>(name, std::forward<A>(binding)...); }
    template <class... A>
    static LairKey<LairRect, Owner> Rect(QStringView name, A&&... binding) { return Of<LairRect>(name, std::forward<A>(binding)...); }
    template <class... A>
    static LairKey<LairFont, Owner> Font(QStringView name, A&&... binding) { return Of<LairFont>(name, std::forward<A>(binding)...); }
};

namespace lair_table_detail {

// Moves the store to the entry's key below base (only when it is elsewhere).
inline void EnterKey(_lair& s, const QString& base, const QString& subkey)
{
    const QString key = subkey.isEmpty() ? base : base + u'\\' + subkey;
    if (s.Key() != key)
        s.SetKey(key);
}

} // namespace lair_table_detail

// Reads every key of the table whose read condition holds, in table order,
// below the store's current key.
template <class Owner>
void LoadTable(_lair& s, const LairTable<Owner>& table, Owner& owner)
{
    const QString base = s.Key();
    for (const LairEntry<Owner>& entry : table) {
        if (entry.readWhen && !entry.readWhen(owner))
            continue;
        lair_table_detail::EnterKey(s, base, entry.subkey);
        entry.load(s, entry.name, owner);
    }
    lair_table_detail::EnterKey(s, base, QString());
}

// Writes every key of the table whose write condition holds, in table order,
// below the store's current key; answers _OK or the first failure.
template <class Owner>
_result SaveTable(_lair& s, const LairTable<Owner>& table, const Owner& owner)
{
    const QString base = s.Key();
    _result first = _OK;
    for (const LairEntry<Owner>& entry : table) {
        if (entry.writeWhen && !entry.writeWhen(owner))
            continue;
        lair_table_detail::EnterKey(s, base, entry.subkey);
        const _result written = entry.save(s, entry.name, owner);
        if (first == _OK)
            first = written;
    }
    lair_table_detail::EnterKey(s, base, QString());
    return first;
}

} // namespace sorvane
