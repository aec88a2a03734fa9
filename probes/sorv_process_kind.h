// The Process sentinel: process speeders over the engine's shared process
// table. On each tick it refreshes the table (once per tick for every user)
// and hands every speeder its entry: the n-th of the ranking of its
// resource in top mode, the first of its name otherwise.
#pragma once

#include "qm_process.h"
#include "qm_processview.h"
#include "sorv_sentinels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QTimer>

namespace sorvane {

class _processsentinel : public _sentinel {
    Q_OBJECT
public:
    static constexpr const char* KindName = "Process Sentinel";
    // cache: null for the engine's.
    explicit _processsentinel(QWidget* owner, _processcache* cache = nullptr);
    ~_processsentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_processsentinel"); }

    _processcache* Cache() const { return cache_; }
    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;
    _speeder* SpawnSpeeder(int32_t classId, _result& result) override;
    bool OnAddSpeeder(_speeder* speeder) override;
    // The designer page: the top-mode box, the resource list and the list
    // of processes (sorv_process_page.cpp).
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;
    void OnDesignerUpdateSpeeder(_speeder* speeder) override;
    void OnDestroyDesigner(QWidget* sentinelPage, QWidget* speederPage) override;

    // The page's controls while it exists.
    QCheckBox* TopBox() const { return topBox_; }
    QComboBox* ResourceList() const { return resourceList_; }
    _processview* View() const { return view_; }

private:
    _result Distribute(_speeder* only);

    _processcache* cache_ = nullptr;
    QPointer<QCheckBox> topBox_;
    QPointer<QComboBox> resourceList_;
    QPointer<_processview> view_;
    QPointer<QTimer> refuel_;
};

} // namespace sorvane
