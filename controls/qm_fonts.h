// _fonts: a drop-down list of font names that holds its own font record.
//
// Entry 0 "choose..." opens the font dialog (from the dialog provider) with
// the held font; after OK the dialog's font is held. The other entries are
// the font families of the system, in the system's order; choosing one
// sets the held font's name. After any choice the entry of the held font's
// name is selected (the first whose text equals it exactly; none found:
// the selection stays) and OnChange fires once. Setting Font (always) or
// FontName (a different name only) updates the held font, reselects and
// fires OnChange.
//
// The open list shows each name in its own typeface at the held font's size
// (entry 0 at 8 points), items as high as that text plus 4; the closed box
// shows the held font's name in the held font.
#pragma once

#include <draw_font.h>

#include <QComboBox>

#include <functional>

namespace sorvane {

class _fonts : public QComboBox {
    Q_OBJECT
public:
    static constexpr int CHOOSE_ENTRY = 0;

    explicit _fonts(QWidget* parent = nullptr);

    const FontRec& Font() const { return held_; }
    void SetFont(const FontRec& font);
    QString FontName() const { return held_.Name; }
    void SetFontName(const QString& name);

    std::function<void()> OnChange;

    // Entry 0 and the system's families.
    void Refill();
    // The font an entry is drawn with in the open list.
    QFont EntryFont(int entry) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Chosen(int entry);
    void SelectHeld();

    FontRec held_;
};

} // namespace sorvane
