// The memory family's sentinels: memory, free system resources and kernel
// objects.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _memsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Memory Sentinel";
    explicit _memsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextMemoryCaption, 1); }
    QString HelpAnchor() const override { return QStringLiteral("_memsentinel"); }
};
SORVANE_SENTINEL_KIND(2, _memsentinel, 0);

class _fsrsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "FSR Sentinel";
    explicit _fsrsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextSystemResourcesCaption, 3, {SENTINEL_SPEEDER_ENGINE}); }
    QString HelpAnchor() const override { return QStringLiteral("_fsrsentinel"); }
};
SORVANE_SENTINEL_KIND(3, _fsrsentinel, 0);

class _kernelsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Kernel Sentinel";
    explicit _kernelsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextKernelObjectsCaption, 4, {SENTINEL_SPEEDER_ENGINE, SENTINEL_HIDDEN}); }
    QString HelpAnchor() const override { return QStringLiteral("_kernelsentinel"); }
};
SORVANE_SENTINEL_KIND(15, _kernelsentinel, 7);

} // namespace sorvane
