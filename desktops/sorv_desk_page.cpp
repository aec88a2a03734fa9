// A desk speeder's own designer page: the desk's global hot key (every edit
// takes effect at once; a combination another program holds shows as taken)
// and the eight colours of its button, one element at a time.
#include "qm_colors.h"
#include "qm_hotedit.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_desktop_kind.h"

#include <QComboBox>
#include <QLabel>

namespace sorvane {

namespace {

QString Text(int index)
{
    // Without the engine's texts the labels are empty, but the page still works.
    return Engine<EngineTexts>() ? Engine<EngineTexts>()->LanguageText(index) : QString();
}

class DeskPage : public QWidget {
public:
    // The callbacks keep a reference to the speeder, so the page must not outlive it.
    DeskPage(QWidget* panel, _sdesk& speeder) : QWidget(panel)
    {
        setGeometry(panel->rect());
        auto* hotLabel = new QLabel(Text(kTextDeskHotkey), this);
        hotLabel->adjustSize();
        hotLabel->move(10, 10);
        hotkey = new _hotedit(this);
        hotkey->setGeometry(80, hotLabel->y() - 3, 110, hotkey->sizeHint().height());
        // The editor gets the address of the desk's own hot key. Without a desk it has none to
        // edit.
        if (_desk* desk = speeder.Desk())
            hotkey->SetHotkey(&desk->Hotkey);

        auto* colorLabel = new QLabel(Text(kTextDeskColor), this);
        colorLabel->adjustSize();
        colorLabel->move(10, 35);
        elements = new QComboBox(this);
        elements->setObjectName(QStringLiteral("ElementCOMBO"));
        // The position in the list is the colour's index in the speeder, so the language texts
        // must follow in the order of the colours.
        for (int i = 0; i < int(speeder.Colors().size()); ++i)
            elements->addItem(Text(kTextFirstDeskElement + i));
        elements->setGeometry(80, colorLabel->y() - 3, 110, elements->sizeHint().height());
        picker = new _colors(this);
        // QRect::right() is the last column inside: 80 + 110 - 1 = 189, so the picker starts at
        // 195, five pixels after the list.
        picker->setGeometry(elements->geometry().right() + 1 + 5, elements->y(), 40, elements->height());

        elements->setCurrentIndex(0);
        // The signal is not connected yet, so the first colour is put into the picker by hand.
        picker->SetPickedColor(speeder.KERNEL_GetColor(0));
        connect(elements, &QComboBox::currentIndexChanged, this, [this, &speeder](int element) {
            // The index is -1 when nothing is chosen; the picker then keeps its colour.
            if (element >= 0)
                picker->SetPickedColor(speeder.KERNEL_GetColor(element));
        });
        picker->OnChange = [&speeder] { speeder.KERNEL_ColorChanged(); };
    }

    _hotedit* hotkey;
    QComboBox* elements;
    _colors* picker;
};

} // namespace

bool _sdesk::OnCreateDesigner(QWidget* page)
{
    _pspeeder::OnCreateDesigner(page);
    if (!page)
        return false;
    // One page at a time: a page left from an earlier call goes before the new one is made.
    delete page_;
    page_ = new DeskPage(page, *this);
    page_->show();
    return true;
}

void _sdesk::OnDestroyDesigner(QWidget* page)
{
    // The speeder's own page goes before the base does its part; deleting null does nothing.
    delete page_;
    _pspeeder::OnDestroyDesigner(page);
}

// The way back from the picker: its OnChange carries no values, so the chosen element and the
// colour are read from the page here. KERNEL_SetColor then repaints the button if the colour
// differs.
void _sdesk::KERNEL_ColorChanged()
{
    const auto* page = dynamic_cast<DeskPage*>(page_.data());
    if (!page)
        return;
    const int element = page->elements->currentIndex();
    // An empty list would give -1, which is traced and changes no colour.
    if (TraceAssert(element >= 0 && element < int(colors_.size()), u"_sdesk.KERNEL_ColorChanged: ElementCOMBO.ItemIndex invalid: %d",
                    element) == DEBUG_ASSERT)
        return;
    KERNEL_SetColor(element, page->picker->PickedColor());
}

} // namespace sorvane
