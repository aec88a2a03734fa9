// The Net sentinel's designer page: host, full scale, address shown, and
// the ping method of a new speeder.
#include "qm_sping.h"
#include "qm_trace.h"
#include "sorv_net_kind.h"
#include "sorv_page_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace sorvane {

bool _netsentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder)
{
    Trace(10, u"_netsentinel.OnCreateDesigner(%p,%p,%p): <-", static_cast<const void*>(sentinelPage),
          static_cast<const void*>(speederPage), static_cast<const void*>(speeder));
    QLabel* hostLabel = PageLabel(sentinelPage, 10, kTextPingHost);
    host_ = PageInput(sentinelPage, hostLabel, new QLineEdit);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap. An edit
    // at y 10 with height 24 has bottom 33, so the next label starts at 42. The right edge below
    // is handled the same way.
    QLabel* lagLabel = PageLabel(sentinelPage, host_->geometry().bottom() + 1 + 8, kTextPingLag);
    lag_ = PageInput(sentinelPage, lagLabel, new QSpinBox, 60);
    // The lower bound is the negated maximum, not the smallest int, so ApplyPage can negate
    // whatever value the box holds without overflow.
    lag_->setRange(-std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    EngineTexts* texts = Engine<EngineTexts>();
    address_ = new QCheckBox(texts ? texts->LanguageText(kTextPingShowAddress) : QString(), sentinelPage);
    address_->move(lag_->geometry().right() + 1 + 5, lagLabel->y());
    address_->adjustSize();
    address_->show();
    QLabel* methodLabel = PageLabel(sentinelPage, lag_->geometry().bottom() + 1 + 9, kTextPingMethod);
    method_ = PageInput(sentinelPage, methodLabel, new QComboBox, 100);
    // The three method texts must have consecutive numbers, in the order of the speeder classes.
    for (int i = 0; i < 3; ++i)
        method_->addItem(texts ? texts->LanguageText(kTextPingFirstMethod + i) : QString());

    if (auto* s = qobject_cast<_sping*>(speeder)) {
        host_->setText(s->Host);
        lag_->setValue(s->Lag);
        address_->setChecked(s->ShowAddress);
        // Classes count from 1 and entries from 0: class 3 selects entry 2, while class 0 gives
        // -1, is traced and falls back to entry 0.
        int entry = s->ClassID - 1;
        if (entry < 0 || entry >= method_->count()) {
            TraceAssert(false, u"_netsentinel.OnCreateDesigner: invalid ClassID: %d for Combo", s->ClassID);
            entry = 0;
        }
        method_->setCurrentIndex(entry);
        method_->setEnabled(false);  // a speeder keeps its class
    } else {
        host_->setText(QStringLiteral("localhost"));
        lag_->setValue(120);
        address_->setChecked(false);
        method_->setCurrentIndex(0);
    }
    Trace(10, u"_netsentinel.OnCreateDesigner(%p,%p,%p): -> (Result=%d)", static_cast<const void*>(sentinelPage),
          static_cast<const void*>(speederPage), static_cast<const void*>(speeder), int(_OK));
    return true;
}

// A negative full scale loses its sign, so -120 becomes 120. The box is corrected first and then
// read, so the page shows the value the speeder gets.
void _netsentinel::ApplyPage(_sping* speeder)
{
    if (lag_->value() < 0)
        lag_->setValue(-lag_->value());
    speeder->Host = host_->text();
    speeder->Lag = lag_->value();
    speeder->ShowAddress = address_->isChecked();
}

_result _netsentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    speeder = nullptr;
    if (!host_ || !method_)
        return _ERROR;
    _result result = _OK;
    _speeder* made = SpawnSpeeder(method_->currentIndex() + 1, result);
    // A null speeder reported with _OK is turned into _ERROR, so success here always comes with a
    // speeder.
    if (result != _OK || !made)
        return result != _OK ? result : _ERROR;
    made->Name = GenerateSpeederName(made, host_->text(), false);
    // Until AddSpeeder succeeds the speeder belongs to this method and has to be deleted on
    // failure. The page's values are applied only afterwards, so a refused speeder leaves the full
    // scale box as the user typed it.
    if (AddSpeeder(made) != _OK) {
        delete made;
        return _ERROR;
    }
    if (auto* s = qobject_cast<_sping*>(made))
        ApplyPage(s);
    speeder = made;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

void _netsentinel::OnDesignerUpdateSpeeder(_speeder* speeder)
{
    auto* s = qobject_cast<_sping*>(speeder);
    if (!s || !host_)
        return;
    ApplyPage(s);
}

} // namespace sorvane
