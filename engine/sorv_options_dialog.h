// TOPTIONS: the engine's settings window, opened from the menu.
//
// A tree on the left selects the pages on the right ("general", "tray",
// "menu", "confirms"); the tray node has one child per gauge icon, whose
// colour pickers edit that icon's bars. Every control acts on the running
// engine at once; what the engine stores is saved with its options at
// shutdown. The engine fills the dialog once at launch in loading mode, in
// which the change handlers do nothing. The autostart box writes or removes
// the user's own autostart entry (the machine's folder needs root).
#pragma once

#include "qm_core.h"
#include "qm_lair.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidgetItem;

namespace sorvane {

class TPULSE;
class _colors;
class _hotedit;
class _iedit;
class _otree;
class _traypulse;

class TOPTIONS : public QDialog {
    Q_OBJECT
public:
    explicit TOPTIONS(TPULSE& engine);
    ~TOPTIONS() override;

    bool Loading() const { return loading_; }
    void SetLoading(bool loading) { loading_ = loading; }
    // Fills the controls from the engine (in loading mode) and translates
    // the dialog; registers every gauge icon of the engine.
    void Fill();
    // A child node of the tray node for the icon.
    _result AddTray(_traypulse* icon);

    _otree* Tree() const { return tree_; }
    QTreeWidgetItem* TrayNode() const;
    // The icon a node stands for (null for top-level nodes).
    _traypulse* IconOf(QTreeWidgetItem* node) const;
    // Pickers: load and free of bar 0, load and free of bar 1.
    _colors* Picker(int index) const { return pickers_[index]; }
    _hotedit* HotkeyEdit() const { return hotkey_; }
    _autorun& Autorun() { return autorun_; }

protected:
    // The window carries the class name "TOPTIONS" (WM_CLASS), so the desks'
    // built-in sticky rule keeps it on every desk.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* GeneralPage();
    QWidget* TrayPage();
    QWidget* MenuPage();
    QWidget* ConfirmsPage();
    void TreeChanged(QTreeWidgetItem* node);
    void PickerChanged(int bar);
    void AddClicked();
    void DelClicked();
    void OkClicked();

    TPULSE& engine_;
    bool loading_ = false;
    _autorun autorun_;
    _otree* tree_;
    QTabWidget* page_;
    QCheckBox* auto_ = nullptr;
    QCheckBox* locked_ = nullptr;
    _iedit* update_ = nullptr;
    QSpinBox* stick_ = nullptr;
    _hotedit* hotkey_ = nullptr;
    QComboBox* priority_ = nullptr;
    QCheckBox* tray_ = nullptr;
    QGroupBox* colors_ = nullptr;
    _colors* pickers_[4] = {};
    QPushButton* del_ = nullptr;
    QComboBox* processSort_ = nullptr;
    QCheckBox* confirmRes_ = nullptr;
};

} // namespace sorvane
