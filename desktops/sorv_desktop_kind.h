// The Desktop sentinel and its desk speeders.
//
// The sentinel owns the engine's virtual desks (_vdesktop) and shows one desk
// speeder (_sdesk) per desk: a painted button, pressed with a text for the
// current desk and raised for the others, whose click (on its icon, its name
// or the button) makes its desk current; each desk may also have a global hot
// key. A speeder and its desk are made together (first run, loading,
// designer), and a desk speeder that goes while the engine runs takes its
// desk along, whose windows come back on the neighbouring desk.
//
// The desks are made inactive with the sentinel and start collecting when it
// ignites, after the engine's own windows are made sticky; its shutdown shows
// every hidden window again while the windows and the X connection still
// exist (the engine's end, SIGTERM, SIGINT and SIGHUP all come through it),
// and leaves the desks to the vdesktop from then on.
//
// The designer pages sit in files of their own: sorv_desktop_page.cpp (the
// sentinel's: a new desk's name, the sticky windows editor) and
// sorv_desk_page.cpp (a desk's hot key and colours).
#pragma once

#include "qm_desk_button.h"
#include "qm_desktop.h"
#include "qm_lair_table.h"
#include "sorv_sentinels.h"
#include "sorv_speeders.h"

#include <QPointer>

namespace sorvane {

class _desktopsentinel;

class _sdesk : public _pspeeder {
    Q_OBJECT
public:
    explicit _sdesk(_sentinel* owner);
    ~_sdesk() override;

    static constexpr int kCurrentIcon = 31;
    static constexpr int kOtherIcon = 32;

    _desk* Desk() const { return desk_; }
    void SetDesk(_desk* desk) { desk_ = desk; }
    // From now on the desk is the vdesktop's alone: the speeder's end leaves
    // it be (the engine's end, where the vdesktop shows every window). The
    // speeder still stores the desk's hot key.
    void ReleaseDesk();

    // Makes this speeder's desk the current one.
    _result SwitchDesk();
    _vdesktop* KERNEL_GetDesktop() const;
    void KERNEL_SetColor(int index, TColor color);
    TColor KERNEL_GetColor(int index) const;
    const DeskColors& Colors() const { return colors_; }
    // Clicks on the icon, the name or the button switch to the desk.
    int KERNEL_OnHit(QWidget* control, QPoint point, int kind);
    // The page's colour picker changed the selected element's colour.
    void KERNEL_ColorChanged();

    void SetDefaults() override;
    void OnLanguageChanged() override;
    void Shutdown() override;
    void Ignite() override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    void OnDestroyDesigner(QWidget* page) override;
    void Draw(const QRect& rect, QPainter& painter) override;
    QString HelpAnchor() const override { return QStringLiteral("_sdesk"); }

    // The speeder's designer page while it exists (sorv_desk_page.cpp).
    QWidget* Page() const { return page_; }

private:
    static const LairTable<_sdesk>& StoredKeys();
    // The desk and its vdesktop exist; an assertion line with the message
    // otherwise.
    bool Linked(QStringView message) const;
    void ShowAs(int icon);
    void Repaint();

    _desk* desk_ = nullptr;
    bool takesDesk_ = true;  // the desk goes with the speeder
    DeskColors colors_ = DefaultDeskColors();
    QPointer<QWidget> page_;
};

class _desktopsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Desktop Sentinel";

    explicit _desktopsentinel(QWidget* owner, ClientWindows& windows = ClientWindows::Native());
    ~_desktopsentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_desktopsentinel"); }

    _vdesktop& Desktop() { return desktop_; }
    // A desk speeder with a new desk of that name, added to the panel when add.
    _sdesk* CreateDeskSpeeder(const QString& name, bool add, _result& result);

    void OnIgnite() override;
    void PlugSpeeders() override;
    _speeder* SpawnSpeeder(int32_t classId, _result& result) override;
    void SaveOptions(const QString& key, _lair& settings) override;
    _result LoadOptions(const QString& key, _lair& settings) override;
    void OnShutdown() override;

    // The designer page (sorv_desktop_page.cpp).
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;
    void OnDesignerUpdateSpeeder(_speeder* speeder) override;
    void OnDestroyDesigner(QWidget* sentinelPage, QWidget* speederPage) override;
    QWidget* Page() const { return page_; }

private:
    void ReleaseDesks();

    _vdesktop desktop_;
    QPointer<QWidget> page_;
};

} // namespace sorvane
