// The count speeders of the FSR and Kernel sentinels: text lines that show
// one number each.
//
// `_sresource` is the line: it shows its current count through its format.
// A count this system does not have (GUI objects, kernel events) is -1 and
// shows the "not supported" text instead of a number; it is never shown as
// 0 and never summed. `_ssysresource` takes its count from the totals over
// all processes that the FSR sentinel reads once per tick; `_skernel` is
// given its count by the Kernel sentinel's reader of the Objects object.
#pragma once

#include "sorv_speeders.h"

#include <cstdint>

namespace sorvane {

class _sresource : public _tspeeder {
    Q_OBJECT
public:
    // kind: the class's kind or the counter index it shows.
    _sresource(_sentinel* owner, const char* name, int kind);

    static constexpr int64_t NoCount = -1;

    int Kind() const { return kind_; }
    int64_t Current = 0;  // NoCount: this system has no such count
    int64_t Shown = 0;
    QString CountFormat = QStringLiteral("%d");

    void SetDefaults() override;
    void RefreshPulse(uint32_t elapsed) override;
    // Each count class has its own help entry, named after the class.
    QString HelpAnchor() const override;

private:
    int kind_;
    // The count the line shows and its text, to leave an unchanged line alone.
    int64_t labelCount_ = NoCount;
    QString labelText_;
};

// Counts over the whole system, read by the FSR sentinel: threads (with one
// idle thread per processor), processes, and open files (NoCount where the
// system does not tell).
struct ProcessTotals {
    int64_t Threads = 0;
    int64_t Processes = 0;
    int64_t Handles = 0;
};

enum _sysresourcekind : int { SYSRES_THREADS = 0, SYSRES_PROCESSES = 1, SYSRES_HANDLES = 2, SYSRES_USER = 3, SYSRES_GDI = 4 };

class _ssysresource : public _sresource {
    Q_OBJECT
public:
    _ssysresource(_sentinel* owner, const char* name, _sysresourcekind kind, int icon);
    // The FSR sentinel's totals (not owned).
    void SetTotals(const ProcessTotals* totals) { totals_ = totals; }
    const ProcessTotals* Totals() const { return totals_; }

    void SetDefaults() override;
    void RefreshPulse(uint32_t elapsed) override;
    // Stores the count into Shown.
    virtual void GetCount();

private:
    const ProcessTotals* totals_ = nullptr;
    int icon_;
};

class _ssysthread : public _ssysresource {
    Q_OBJECT
public:
    explicit _ssysthread(_sentinel* owner) : _ssysresource(owner, "thread", SYSRES_THREADS, 40) {}
};
class _ssysprocess : public _ssysresource {
    Q_OBJECT
public:
    explicit _ssysprocess(_sentinel* owner) : _ssysresource(owner, "process", SYSRES_PROCESSES, 40) {}
};
class _ssyshandles : public _ssysresource {
    Q_OBJECT
public:
    explicit _ssyshandles(_sentinel* owner) : _ssysresource(owner, "handle", SYSRES_HANDLES, 40) {}
};
class _ssysusr32 : public _ssysresource {
    Q_OBJECT
public:
    explicit _ssysusr32(_sentinel* owner) : _ssysresource(owner, "usr", SYSRES_USER, 4) {}
};
class _ssysgdi32 : public _ssysresource {
    Q_OBJECT
public:
    explicit _ssysgdi32(_sentinel* owner) : _ssysresource(owner, "gdi", SYSRES_GDI, 3) {}
};

// A count of the Objects object; Kind() is the counter's title index.
class _skernel : public _sresource {
    Q_OBJECT
public:
    _skernel(_sentinel* owner, const char* name, int counter) : _sresource(owner, name, counter) {}
    void SetDefaults() override;
};

class _sthread : public _skernel {
    Q_OBJECT
public:
    explicit _sthread(_sentinel* owner) : _skernel(owner, "thread", 250) {}
};
class _sprocesses : public _skernel {
    Q_OBJECT
public:
    explicit _sprocesses(_sentinel* owner) : _skernel(owner, "process", 248) {}
};
// Linux has no kernel event objects: the line always shows "not supported".
class _sevent : public _skernel {
    Q_OBJECT
public:
    explicit _sevent(_sentinel* owner) : _skernel(owner, "event", 252) { Current = NoCount; }
};
class _smutex : public _skernel {
    Q_OBJECT
public:
    explicit _smutex(_sentinel* owner) : _skernel(owner, "mutex", 256) {}
};
class _ssemaphore : public _skernel {
    Q_OBJECT
public:
    explicit _ssemaphore(_sentinel* owner) : _skernel(owner, "semaphore", 254) {}
};
class _ssection : public _skernel {
    Q_OBJECT
public:
    explicit _ssection(_sentinel* owner) : _skernel(owner, "sections", 258) {}
};

} // namespace sorvane
