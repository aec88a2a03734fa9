// What the designer's tree selection stands for, and the element types its
// element list offers.
//
// `_sselection` keeps three ordered lists without duplicates: the selected
// speeders (a selected sentinel brings all its speeders), the sentinels
// whose own node is selected, and every sentinel involved (those and the
// owners of selected speeders), each in the order the user selected them, so
// that edits reach the objects in that order. `_wdes` is the list of
// element types in the order offered, each at most once, mirrored into the
// element list box.
#pragma once

#include "qm_core.h"

#include <cstdint>
#include <vector>

#include <QString>

class QComboBox;

namespace sorvane {

class _sentinel;
class _speeder;

class _sselection {
public:
    void Clear();
    _result AddSpeeder(_speeder* speeder);
    // implicit: the sentinel is involved through a speeder only.
    _result AddSentinel(_sentinel* sentinel, bool implicit);

    int SpeederCount() const { return int(speeders_.size()); }
    int SentinelCount() const { return int(direct_.size()); }
    int ISentinelCount() const { return int(involved_.size()); }
    _speeder* KERNEL_GetSpeeder(int index) const;
    _sentinel* KERNEL_GetISentinel(int index) const;
    const std::vector<_speeder*>& Speeders() const { return speeders_; }
    const std::vector<_sentinel*>& Sentinels() const { return direct_; }
    const std::vector<_sentinel*>& ISentinels() const { return involved_; }

private:
    std::vector<_speeder*> speeders_;
    std::vector<_sentinel*> direct_;
    std::vector<_sentinel*> involved_;
};

// The editable elements of a speeder.
enum _wdestype : uint8_t {
    WDES_NICK = 0,
    WDES_FREE = 1,
    WDES_TOTAL = 2,
    WDES_TEXT = 3,
    WDES_GAUGE_FONT = 4,
    WDES_GAUGE_BACK = 5,
    WDES_GAUGE_BORDER1 = 6,
    WDES_GAUGE_BORDER2 = 7,
    WDES_GAUGE_GRID = 8,
};
inline constexpr int WDES_TYPE_COUNT = 9;

// The language text that names an element type.
int WdesText(_wdestype type);

class _wdes {
public:
    // texts: the language text of each type, looked up by the caller.
    explicit _wdes(QComboBox* list) : list_(list) {}
    void Add(_wdestype type, const QString& text);
    void Clear();
    int Count() const { return int(types_.size()); }
    _wdestype Type(int index) const { return types_[size_t(index)]; }

private:
    QComboBox* list_;
    std::vector<_wdestype> types_;
};

} // namespace sorvane
