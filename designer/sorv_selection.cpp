/*
 * Collects what a tree selection stands for, and keeps a list of element types in step with the
 * rows of their combo box. An entry is searched for before it is added, so its first insertion
 * fixes its place and a repeat changes nothing.
 */
#include "sorv_selection.h"

#include "qm_texts.h"
#include "qm_trace.h"

#include <QComboBox>

#include <algorithm>

namespace sorvane {

namespace {
template <class T>
bool Holds(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}
} // namespace

void _sselection::Clear()
{
    speeders_.clear();
    direct_.clear();
    involved_.clear();
}

_result _sselection::AddSpeeder(_speeder* speeder)
{
    if (!speeder) {
        TraceAssert(false, u"_sselection.AddSpeeder: Speeder==NULL");
        return _ERROR;
    }
    if (!Holds(speeders_, speeder))
        speeders_.push_back(speeder);
    return _OK;
}

_result _sselection::AddSentinel(_sentinel* sentinel, bool implicit)
{
    if (!sentinel) {
        TraceAssert(false, u"_sselection.AddSentinel: Sentinel==NULL");
        return _ERROR;
    }
    if (Holds(involved_, sentinel))
        return _OK;
    involved_.push_back(sentinel);
    if (!implicit)
        direct_.push_back(sentinel);
    return _OK;
}

_speeder* _sselection::KERNEL_GetSpeeder(int index) const
{
    // Valid indexes run from 0 to SpeederCount() - 1: with three speeders, -1 and 3 both leave an
    // assertion line and answer null.
    if (index < 0 || index >= SpeederCount()) {
        TraceAssert(false, u"_sselection.KERNEL_GetSpeeder: invalid Index: %d", index);
        return nullptr;
    }
    return speeders_[size_t(index)];
}

_sentinel* _sselection::KERNEL_GetISentinel(int index) const
{
    if (index < 0 || index >= ISentinelCount()) {
        TraceAssert(false, u"_sselection.KERNEL_GetISentinel: invalid Index: %d", index);
        return nullptr;
    }
    return involved_[size_t(index)];
}

int WdesText(_wdestype type)
{
    // The enum values count through the language texts, so WDES_TEXT (3) gives kTextFirstElement +
    // 3; only the grid has a constant of its own.
    return type == WDES_GAUGE_GRID ? kTextGaugeGrid : kTextFirstElement + int(type);
}

void _wdes::Add(_wdestype type, const QString& text)
{
    const auto at = std::find(types_.begin(), types_.end(), type);
    if (at != types_.end()) {
        Trace(15, u"_wdes.Add: Type found at index: %d: ignored", int(at - types_.begin()));
        return;
    }
    // Both lists grow together, so a row added here has the same index in the box and in Type().
    types_.push_back(type);
    list_->addItem(text, int(type));
}

void _wdes::Clear()
{
    types_.clear();
    list_->clear();
}

} // namespace sorvane
