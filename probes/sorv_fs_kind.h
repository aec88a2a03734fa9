// The File System sentinel (kind 12): file and folder gauges the user adds
// through its page; on the first run a file and the temporary folder.
#pragma once

#include "qm_dir.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _fssentinel : public _sentinel {
    Q_OBJECT
public:
    static constexpr const char* KindName = "File System Sentinel";
    explicit _fssentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_fssentinel"); }

    _speeder* SpawnSpeeder(int32_t classId, _result& result) override;
    void PlugSpeeders() override;
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;
    void OnDesignerUpdateSpeeder(_speeder* speeder) override;

    _dirs* PathDIR() const { return path_; }

private:
    QString SpeederNameFor(const _speeder* ignore, const QString& path) const;
    QPointer<_dirs> path_;
};

} // namespace sorvane
