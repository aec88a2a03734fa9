// TDESIGNER: the window in which sentinels and speeders are created,
// arranged and configured.
//
// A tree of the engine's sentinels with their speeders on the left; on the
// right the common editor pages, the panel a sentinel kind builds its page
// into and, below a splitter, the panel a speeder class builds its own page
// into. Every edit goes at once to the running objects: the designer keeps
// no copy of any setting, it reads the objects at every change of the
// selection and writes to them at every change of a control. What it needs
// of the engine beyond the narrow engine interfaces (the sentinel list, the
// docking windows' settings, translation, its own stored bounds) comes
// through DesignerHost, so the designer does not depend on the engine.
//
// Several nodes can be selected with Ctrl and Shift; the selection keeps the
// order in which the user selected them (`_sselection`), and edits reach the
// objects in that order. Check boxes show the mixed state where a selection
// of several nodes stands for objects that may disagree.
#pragma once

#include "draw_color.h"
#include "qm_core.h"
#include "qm_widgets.h"
#include "sorv_selection.h"
#include "sorv_speeders.h"

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sorvane {

class _colors;
class _fonts;
class _gspeeder;
class _iedit;
class _sentinel;
class _speeder;

// What the designer needs of the engine.
class DesignerHost {
public:
    virtual ~DesignerHost() = default;
    // The sentinels in the engine's order.
    virtual const std::vector<_sentinel*>& DesignerSentinels() const = 0;
    // The docking window settings of a sentinel, applied and kept.
    virtual void SetSentinelGlue(_sentinel* sentinel, int glue) = 0;
    virtual void SetSentinelBackColor(_sentinel* sentinel, TColor color) = 0;
    virtual void SetSentinelTransparency(_sentinel* sentinel, int alpha, bool opaque) = 0;
    // The window closed: its bounds (the frame's position, the window's own
    // size) and the speeder page panel's height.
    virtual void DesignerClosed(const QRect& bounds, int speederHeight) = 0;
};

class TDESIGNER : public QWidget {
    Q_OBJECT
public:
    TDESIGNER(DesignerHost& host, const QRect& bounds, int speederHeight);
    ~TDESIGNER() override;

    // Builds the tree, places and shows the window, selects the first node.
    void OpenDesigner();
    void RefreshDesigner();
    // The look of the selected node again (nothing without one).
    void UpdateSelectedLook();
    // Tree maintenance for the sentinels' speeder lists.
    _result AddSpeeder(_sentinel* sentinel, _speeder* speeder);
    _result KillSpeeder(_sentinel* sentinel, _speeder* speeder);
    void UpdateAlerts();
    void UpdateLogs();

    // --- commands (the tool bar, the keys)
    void AddSPEEDClick();
    void UpdateSPEEDClick();
    // The destroy button and the Delete key of the tree.
    void DestroySPEEDClick();
    void MoveUpSPEEDClick();
    void MoveDownSPEEDClick();
    void ResetSPEEDClick();
    void HideSPEEDClick();
    void ShowSPEEDClick();
    void SearchChanged(const QString& text);

    // --- the selection, for the engine's commands and for tests
    const _sselection& Selection() const { return selection_; }
    QTreeWidget* Tree() const { return tree_; }
    // Selects exactly these nodes, in this order (as Ctrl+clicks would).
    void SelectNodes(const std::vector<QTreeWidgetItem*>& nodes);
    QTreeWidgetItem* NodeOf(const QObject* object) const;
    QWidget* SentinelPanel() const { return sentinelPanel_; }
    QWidget* SpeederPanel() const { return speederPanel_; }
    int IconCount() const;

    // Pure mappings of the gauge lists.
    static int KERNEL_MapTextModeToIndex(uint32_t mode);
    static uint32_t KERNEL_MapIndexToTextMode(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceOnScreen(const QRect& bounds);
    // --- building the window
    void CreateControls();
    QWidget* CreateSpeederTab();
    QWidget* CreateSentinelTab();
    QWidget* CreateVisibilityTab();
    QWidget* CreateLogTab();
    QWidget* CreateAlertTab();
    void ConnectHandlers();
    void BuildImages();

    // --- tree and look
    void BuildTree();
    void BuildSelection();
    void TreeSelectionChanged();
    void LeaveEntity();
    _result UpdateLook(QTreeWidgetItem* node);
    void UpdateSpeederLook(_speeder* s, _sentinel* t);
    void UpdateSentinelLook(_sentinel* t);
    _result UpdateMultiLook();
    _result KERNEL_UpdateMultiLook();
    void FillTrayList(_gspeeder* g);
    int KERNEL_MapTrayIndexToIndex(_speeder* speeder) const;
    _result KERNEL_GlueToIndex(int glue);
    void SetCheckStates(bool allowMixed);
    void EnableCommands(bool add, bool update, bool destroy, bool move);
    _sentinel* SentinelOf(QTreeWidgetItem* node) const;
    _speeder* SpeederOf(QTreeWidgetItem* node) const;
    QTreeWidgetItem* SelectedNode() const;
    int SelectedCount() const { return int(order_.size()); }
    void ClearPanel(QWidget* panel);

    // --- elements
    _result GetElement(int index, _speeder* speeder);
    enum class ElementPart { Color, Font, Number };
    _result SetElement(ElementPart what, int index, _speeder* speeder);
    void EmptyElementControls();

    // --- edits
    bool Quiet() const { return updating_.IsSet(); }
    bool NeedNode(const char16_t* handler) const;
    _result SetArt(_speeder* speeder, _speederart members, bool on);
    void ForSpeeders(const std::function<void(_speeder*)>& edit);
    void ForGauges(const std::function<void(_gspeeder*)>& edit);
    void ForSentinels(const std::function<void(_sentinel*)>& edit);
    void ArtCheckChanged(CheckBox* box, int member, bool needsSupport);
    void OptionCheckChanged(CheckBox* box, int member);
    void HiddenCHECKClick();
    void BorderedCHECKClick();
    void HorizontalCHECKClick();
    void NickTRACKChange();
    void HSpaceTRACKChange();
    void FreqSPINChange();
    void PriorityCOMBOChange();
    void IconCOMBOChange();
    void LimitColorChange(int index);
    void LimitSpinChange(int index);
    void StyleCOMBOChange();
    void ArtCOMBOChange();
    void GridCOMBOChange();
    void PaintCOMBOChange();
    void TrayCOMBOChange();
    void ElementCOMBOChange();
    void AlertCOMBOChange();
    void LogCOMBOChange();
    void MoveSpeeder(int step);

    DesignerHost& host_;
    QRect rememberedBounds_;
    int rememberedSpeederHeight_;
    std::optional<QPoint> framePlacement_;  // where the frame goes once it is known
    _sselection selection_;
    std::unique_ptr<_wdes> elements_;
    std::vector<QPixmap> images_;
    QTreeWidgetItem* addedLast_ = nullptr;
    // The selected nodes in the order they were selected.
    std::vector<QTreeWidgetItem*> order_;
    // The node whose pages are built (one selected node).
    QTreeWidgetItem* pageNode_ = nullptr;
    UpdatingGuard updating_;
    UpdatingGuard building_;
    bool closed_ = false;

    // --- controls
    QTreeWidget* tree_ = nullptr;
    QStatusBar* status_ = nullptr;
    QLabel* status1_ = nullptr;
    QLabel* status2_ = nullptr;
    QComboBox* search_ = nullptr;
    QToolButton *help_ = nullptr, *hide_ = nullptr, *show_ = nullptr, *destroy_ = nullptr, *add_ = nullptr,
                *update_ = nullptr, *up_ = nullptr, *down_ = nullptr, *reset_ = nullptr, *refresh_ = nullptr,
                *refresh2_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QWidget* speederTab_ = nullptr;
    QWidget* logTab_ = nullptr;
    QWidget* alertTab_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* sentinelPanel_ = nullptr;
    QWidget* speederPanel_ = nullptr;

    CheckBox *unstop_ = nullptr, *meters_ = nullptr, *named_ = nullptr, *iconed_ = nullptr, *bordered_ = nullptr,
             *split_ = nullptr, *splitLeft_ = nullptr, *horizontal_ = nullptr, *opaque_ = nullptr, *hidden_ = nullptr,
             *logActive_ = nullptr, *alertActive_ = nullptr;
    QComboBox* nick_ = nullptr;
    QComboBox* priority_ = nullptr;
    QLabel* priorityLabel_ = nullptr;
    _iedit* freq_ = nullptr;
    QLabel* freqLabel_ = nullptr;
    QComboBox* icon_ = nullptr;
    QGroupBox* gaugeGroup_ = nullptr;
    QSlider* nickTrack_ = nullptr;
    QSlider* hspaceTrack_ = nullptr;
    QComboBox* element_ = nullptr;
    _colors* elementColor_ = nullptr;
    _fonts* elementFont_ = nullptr;
    QSpinBox* elementSpin_ = nullptr;
    QWidget* colorPanel_ = nullptr;
    _colors* limitColors_[4] = {};
    QSpinBox* limitSpins_[2] = {};
    QComboBox* paint_ = nullptr;
    QComboBox* style_ = nullptr;
    QComboBox* art_ = nullptr;
    QComboBox* tray_ = nullptr;
    QLabel* trayLabel_ = nullptr;
    QComboBox* grid_ = nullptr;
    QSlider* trans_ = nullptr;
    _colors* back_ = nullptr;
    QGroupBox* glueGroup_ = nullptr;
    QRadioButton* glue_[3] = {};
    QGroupBox* logGroup_ = nullptr;
    QComboBox* logList_ = nullptr;
    QLineEdit* logEntry_ = nullptr;
    QGroupBox* alertGroup_ = nullptr;
    QComboBox* alertList_ = nullptr;
    QLineEdit* alertAssert_ = nullptr;
    QLineEdit* alertSubj_ = nullptr;
    QPlainTextEdit* alertMsg_ = nullptr;
};

} // namespace sorvane
