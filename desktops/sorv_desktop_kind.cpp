// The Desktop sentinel: owns the virtual desks (_vdesktop) of the engine and
// keeps the user's sticky rules with its settings.
// The desks are made inactive with the sentinel and start collecting when it
// ignites, after the engine's own windows are made sticky; its shutdown shows
// every hidden window again while the windows and the X connection still
// exist (the engine's end, SIGTERM, SIGINT and SIGHUP all come through it).
#include "qm_desktop.h"
#include "qm_texts.h"
#include "sorv_registry.h"
#include "sorv_sentinels.h"

#include <QApplication>
#include <QWidget>

namespace sorvane {

class _desktopsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Desktop Sentinel";
    explicit _desktopsentinel(QWidget* owner) : _sentinel(owner)
    {
        Describe(KindName, kTextDesktopsCaption, 31, {SENTINEL_DYNAMIC});
        desktop_.SetActive(false);
        desktop_.SetFrequencyNormal(250);
    }
    QString HelpAnchor() const override { return QStringLiteral("_desktopsentinel"); }

    void OnIgnite() override
    {
        _sentinel::OnIgnite();
        Discard(desktop_.AddStickyWindow(QStringLiteral("TGLIDER"), QStringLiteral("_glider"), true, 1),
                "a second ignition finds the rule there already");
        if (const QWidget* options = OptionsDialog())
            Discard(desktop_.AddStickyWindow(QStringLiteral("TOPTIONS"), options->windowTitle(), true, 1),
                    "a second ignition finds the rule there already");
        desktop_.SetActive(true);
    }

    // The sentinel's own keys, then the user's sticky rules below them.
    void SaveOptions(const QString& key, _lair& settings) override
    {
        _sentinel::SaveOptions(key, settings);
        Discard(desktop_.SaveOptions(settings), kWriteTraced);
    }
    _result LoadOptions(const QString& key, _lair& settings) override
    {
        const _result loaded = _sentinel::LoadOptions(key, settings);
        desktop_.LoadOptions(settings);
        return loaded;
    }

    void OnShutdown() override
    {
        desktop_.Restore(true);
        _sentinel::OnShutdown();
    }

private:
    static const QWidget* OptionsDialog()
    {
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("TOPTIONS"))
                return widget;
        }
        return nullptr;
    }

    _vdesktop desktop_;
};
SORVANE_SENTINEL_KIND(19, _desktopsentinel, 0);

} // namespace sorvane
