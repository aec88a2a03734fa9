// _colors: a drop-down list of the sixteen standard colours and a
// "choose..." entry that opens the colour dialog.
//
// Entries 0..15 are clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple,
// clTeal, clGray, clSilver, clRed, clLime, clYellow, clBlue, clFuchsia,
// clAqua, clWhite; entry 16 ("choose...") stands for any other colour and
// shows PickedColor in its swatch. Setting PickedColor selects the first
// matching entry (or "choose...") and always fires OnChange; a choice made in
// the list fires OnChange once, after the colour is settled (a cancelled
// dialog leaves the colour as it was). The dialog comes from the dialog
// provider; SharedPicker asks for the program's one shared colour dialog.
//
// Each entry is drawn with the canvas: the entry filled, a swatch as high
// as the entry at its left edge shrunk by one pixel on every side (black
// outline, the colour inside), and 2 pixels right of it the colour as eight
// hexadecimal digits when ShowHexColor is on ("..." for "choose..." in the
// open list).
#pragma once

#include <draw_canvas.h>

#include <QComboBox>

#include <functional>

namespace sorvane {

class _colors : public QComboBox {
    Q_OBJECT
public:
    static constexpr int STANDARD_COUNT = 16;
    static constexpr int CHOOSE_ENTRY = 16;
    static constexpr int ITEM_HEIGHT = 16;

    explicit _colors(QWidget* parent = nullptr);

    TColor PickedColor() const { return picked_; }
    void SetPickedColor(TColor color);
    TColor Color() const { return picked_; }
    void SetColor(TColor color) { SetPickedColor(color); }
    TColor VividColor() const { return vivid_; }
    void SetVividColor(TColor color);
    bool ShowHexColor() const { return showHex_; }
    void SetShowHexColor(bool on);
    bool SharedPicker() const { return sharedPicker_; }
    void SetSharedPicker(bool on) { sharedPicker_ = on; }

    std::function<void()> OnChange;

    static TColor StandardColor(int entry);
    // The entry that stands for a colour: the first standard colour equal to
    // it, else CHOOSE_ENTRY.
    static int EntryFor(TColor color);
    // Draws an entry into `r`; `dropped` tells the open list from the closed box.
    void DrawEntry(Canvas& canvas, const TRect& r, int entry, bool dropped, bool selected) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Chosen(int entry);
    void Select(TColor color);

    TColor picked_ = clBlack;
    TColor vivid_ = clBlack;
    bool showHex_ = false;
    bool sharedPicker_ = true;
};

} // namespace sorvane
