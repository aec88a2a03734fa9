// The product's own sentinel (kind 20): the autosave and, once the version
// watch exists, the update check; its page picks which of them to add.
#pragma once

#include "sorv_sentinels.h"

#include <QComboBox>
#include <QPointer>

namespace sorvane {

class _svsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Sorvane Sentinel";
    explicit _svsentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_svsentinel"); }

    _speeder* SpawnSpeeder(int32_t classId, _result& result) override;
    void PlugSpeeders() override;
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;

    QComboBox* SpeederCOMBO() const { return kinds_; }

private:
    // A speeder of the page's entry; null (traced) for an entry whose class
    // this build does not have.
    _speeder* MakeEntry(int entry);
    QPointer<QComboBox> kinds_;
};

} // namespace sorvane
