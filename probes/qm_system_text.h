// The System and IP sentinels' text readouts: the platform ("os"), the
// screen mode ("scr"), the user ("user"), the DNS domain ("domain"), one
// host address per local address ("host"), the keyboard layout ("key"), the
// command line that starts programs ("exe"), and the product sentinel's
// actions at intervals (`_scron`, with the autosave `_ssave`).
//
// They are text lines set at ignition, on language change or on their own
// events, not on the pulse. Whatever could block the window thread runs
// elsewhere: the domain is resolved on a worker thread and handed back
// through the event loop; programs are started detached from a split
// command line, never through a shell. The keyboard table is read from the
// engine's data folder; its file is a parameter for tests.
#pragma once

#include "sorv_speeders.h"

#include <QIcon>

#include <memory>
#include <vector>

class QComboBox;

namespace sorvane {

class _metrics;

// A text speeder that shows a fact: static, without alert, log, gauge or
// values (the platform, screen, user and domain lines).
class _sfact : public _tspeeder {
    Q_OBJECT
public:
    explicit _sfact(_sentinel* owner, bool hidden);
};

class _splatform : public _sfact {
    Q_OBJECT
public:
    explicit _splatform(_sentinel* owner);
    void SetDefaults() override;
    void RefreshLabels() override;
    QString HelpAnchor() const override { return QStringLiteral("_splatform"); }
};

class _sscreen : public _sfact {
    Q_OBJECT
public:
    explicit _sscreen(_sentinel* owner);
    ~_sscreen() override;
    void SetDefaults() override;
    void RefreshLabels() override;
    QString HelpAnchor() const override { return QStringLiteral("_sscreen"); }

private:
    std::unique_ptr<_metrics> metrics_;
};

class _suser : public _sfact {
    Q_OBJECT
public:
    explicit _suser(_sentinel* owner);
    void SetDefaults() override;
    void RefreshLabels() override;
    QString HelpAnchor() const override { return QStringLiteral("_suser"); }
};

// The domain, resolved once per ignition on a worker thread.
class _sdomain : public _sfact {
    Q_OBJECT
public:
    explicit _sdomain(_sentinel* owner);
    void SetDefaults() override;
    void Ignite() override;
    void OnLanguageChanged() override;
    QString HelpAnchor() const override { return QStringLiteral("_sdomain"); }

    // The lookup (UserDomain unless a test replaces it); runs off the
    // window thread.
    std::function<std::pair<_result, QString>()> Lookup;
    bool Resolving() const { return resolving_; }

private:
    void ShowDomain();
    void SYNCHRO_Resolved(_result result, const QString& domain);

    bool resolving_ = false;
    bool resolved_ = false;
    _result result_ = _ERROR;
    QString domain_;
};

// "%%" → "%", "%d" → host, "%i" → address, "%" with another character →
// nothing; at most 101 characters, the walk ending at 99 or more.
QString ExpandHostFormat(const QString& format, const QString& host, const QString& address);

class _shost : public _tspeeder {
    Q_OBJECT
public:
    explicit _shost(_sentinel* owner);
    QString HostName;
    QString Address;
    QString Format = QStringLiteral("%i (%d)");

    void SetDefaults() override;
    void RefreshPulse(uint32_t elapsed) override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    QString HelpAnchor() const override { return QStringLiteral("_shost"); }
};

// The keyboard layout of the user's typing, checked every 100 ms.
class _skey : public _tspeeder {
    Q_OBJECT
public:
    explicit _skey(_sentinel* owner);
    ~_skey() override;

    struct Layout {
        QString Name;
        uint16_t LanguageId = 0;
        QPixmap Icon;
    };
    // The table file; empty: keylang.ini of the engine's data folder.
    QString TableFile;
    // The layout in use (the X server's unless a test replaces it); 0 when
    // unknown.
    std::function<uint16_t()> CurrentLanguageId;
    // Has changed called whenever CurrentLanguageId may answer otherwise
    // (the X server reports every change of the layout); answers what ends
    // the watch, empty when the source cannot tell: then the layout is asked
    // for every 100 ms. A test replacing CurrentLanguageId sets this too.
    std::function<std::function<void()>(std::function<void()> changed)> WatchLanguageId;

    _result LoadLanguages();
    const std::vector<Layout>& Layouts() const { return layouts_; }
    _result ErrorCode() const { return error_; }
    QString ErrorText() const { return errorText_; }
    QTimer* LayoutTimer() const { return timer_; }

    void SetDefaults() override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    void Start() override;
    void Stop() override;
    void RefreshIcon() override;
    void KERNEL_CheckLayout();
    QString HelpAnchor() const override { return QStringLiteral("_skey"); }

private:
    void EndWatch();

    std::vector<Layout> layouts_;
    QTimer* timer_;
    std::function<void()> unwatch_;  // set while the layout source tells of changes
    uint32_t lastLayout_ = 65535;
    int shown_ = -1;  // entry whose icon is shown; -1: the class icon
    _result error_ = _OK;
    QString errorText_;
};

// A command line with its history; Enter starts the program.
class _sexe : public _speeder {
    Q_OBJECT
public:
    explicit _sexe(_sentinel* owner);
    QComboBox* ExeCOMBO() const { return combo_; }
    QStringList History() const { return history_; }

    // Starts what the combo box holds (Enter in the box).
    void ExeCOMBOKeyPress();

    void SetDefaults() override;
    void SetDisplayBounds(int left, int top, int width, int height) override;
    void RefreshVisibility() override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    QString HelpAnchor() const override { return QStringLiteral("_sexe"); }

private:
    void ShowHistory();
    QComboBox* combo_;
    QStringList history_;
};

// An action at intervals; the text shows what it does.
class _scron : public _tspeeder {
    Q_OBJECT
public:
    explicit _scron(_sentinel* owner);
    QString Text;
    virtual _result Execute() = 0;

    void SetDefaults() override;
    void Ignite() override;
    void OnLanguageChanged() override;
    void RefreshPulse(uint32_t elapsed) override;
};

// Saves the engine's settings, every 30 minutes by default.
class _ssave : public _scron {
    Q_OBJECT
public:
    explicit _ssave(_sentinel* owner);
    _result Execute() override;
    void OnLanguageChanged() override;
    QString HelpAnchor() const override { return QStringLiteral("_ssave"); }
};

} // namespace sorvane
