// The Audio sentinel's designer page: the destination list ControlCOMBO
// and the control list VolumeCOMBO; add and update apply them to a slider.
#include "qm_trace.h"
#include "sorv_audio_kind.h"
#include "sorv_page_rows.h"

#include <QComboBox>

namespace sorvane {

// Fills both lists for the given speeder. False means there is no page, either because the mixer
// is inactive or because it names no destinations.
bool _audiosentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget*, _speeder* speeder)
{
    if (!mixer_->Active()) {
        Trace(0, u"_audiosentinel.OnCreateDesigner: AudioDevice is not active");
        return false;
    }
    const QStringList names = mixer_->GetDestinationNames();
    if (names.isEmpty()) {
        TraceAssert(false, u"_audiosentinel.OnCreateDesigner: could not get Audio Destinations");
        return false;
    }
    QLabel* first = PageLabel(sentinelPage, 10, kTextDestination);
    destinations_ = PageInput(sentinelPage, first, new QComboBox);
    destinations_->setObjectName(QStringLiteral("ControlCOMBO"));
    destinations_->addItems(names);
    QLabel* second = PageLabel(sentinelPage, destinations_->geometry().bottom() + 1 + 3, kTextControl);
    controls_ = PageInput(sentinelPage, second, new QComboBox);
    controls_->setObjectName(QStringLiteral("VolumeCOMBO"));
    edited_ = qobject_cast<_saudio*>(speeder);
    // A stored AudioMixer beyond the list is pulled to its end: 5 with two destinations selects
    // index 1. With no slider to edit, the first destination is chosen.
    destinations_->setCurrentIndex(edited_ ? std::clamp(edited_->AudioMixer, 0, int(names.size()) - 1) : 0);
    // Called directly because selecting a destination above reaches no handler yet; connecting
    // afterwards keeps that selection from filling the list a second time.
    FillControls();
    connect(destinations_, &QComboBox::currentIndexChanged, this, [this] { FillControls(); });
    return true;
}

void _audiosentinel::FillControls()
{
    if (!controls_ || !destinations_)
        return;
    controls_->clear();
    const int destination = destinations_->currentIndex();
    const QStringList names = mixer_->GetControlNames(destination);
    // Unnamed controls get no row, so a row number can differ from the mixer's index, which is
    // kept as item data. Names "A", "", "B" give rows 0 and 1 with data 0 and 2.
    for (int i = 0; i < names.size(); ++i)
        if (!names[i].isEmpty())
            controls_->addItem(names[i], i);
    // If the edited slider's control has no row, findData gives -1, nothing is selected, and
    // ApplyPage refuses until the user picks one.
    if (edited_ && edited_->AudioMixer == destination)
        controls_->setCurrentIndex(controls_->findData(edited_->AudioControl));
    else
        controls_->setCurrentIndex(controls_->count() > 0 ? 0 : -1);
}

// Shared by add and update. Both checks come before the first assignment, so a refusal leaves the
// speeder as it was.
_result _audiosentinel::ApplyPage(_saudio* speeder)
{
    if (!controls_ || !destinations_)
        return _ERROR;
    if (controls_->currentIndex() < 0) {
        TraceAssert(false, u"_audiosentinel.OnDesignerUpdateSpeeder: VolumeCOMBO.ItemIndex==%d", controls_->currentIndex());
        return _ERROR;
    }
    speeder->Name = GenerateSpeederName(speeder, controls_->currentText(), false);
    speeder->AudioMixer = destinations_->currentIndex();
    speeder->AudioControl = controls_->currentData().toInt();
    Discard(speeder->UpdateVolume(), "a failed write is traced");
    return _OK;
}

_result _audiosentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    speeder = nullptr;
    if (!controls_ || !destinations_)
        return _ERROR;
    if (controls_->currentIndex() < 0) {
        TraceAssert(false, u"_audiosentinel.OnDesignerAddSpeeder: VolumeCOMBO.ItemIndex==%d", controls_->currentIndex());
        return _ERROR;
    }
    if (destinations_->currentIndex() < 0) {
        TraceAssert(false, u"_audiosentinel.OnDesignerAddSpeeder: ControlCOMBO.ItemIndex==%d", destinations_->currentIndex());
        return _ERROR;
    }
    auto* made = new _saudio(this);
    // OnAddSpeeder hands over the mixer too, but ApplyPage calls UpdateVolume before AddSpeeder is
    // reached.
    made->SetMixer(mixer_.get());
    if (ApplyPage(made) != _OK) {
        delete made;
        return _ERROR;
    }
    if (AddSpeeder(made) != _OK) {
        delete made;
        return _ERROR;
    }
    speeder = made;
    // From here FillControls preselects the new slider's control whenever its destination is
    // shown.
    edited_ = made;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

void _audiosentinel::OnDesignerUpdateSpeeder(_speeder* speeder)
{
    if (auto* audio = qobject_cast<_saudio*>(speeder))
        Discard(ApplyPage(audio), "a refusal is traced");
}

} // namespace sorvane
