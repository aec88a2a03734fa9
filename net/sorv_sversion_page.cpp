// The update readout's designer page: when to check, and the proxy.
#include "qm_proxyeditor.h"
#include "qm_sversion.h"
#include "qm_texts.h"
#include "qm_trace.h"

#include <QComboBox>
#include <QLabel>

namespace sorvane {

bool _sversion::OnCreateDesigner(QWidget* page)
{
    _tspeeder::OnCreateDesigner(page);
    EngineTexts* texts = Engine<EngineTexts>();
    const auto text = [texts](int n) { return texts ? texts->LanguageText(n) : QString(); };
    auto* label = new QLabel(text(kTextCheckWhen), page);
    label->move(5, 8);
    label->adjustSize();
    label->show();

    auto* combo = new QComboBox(page);
    combo->setObjectName(QStringLiteral("CheckCOMBO"));
    // The combo index doubles as the value of Check, so the texts must be numbered consecutively
    // from kTextFirstCheckEntry, in the order of the CHECK values, with CHECK_ON_DEMAND last.
    for (int entry = 0; entry <= CHECK_ON_DEMAND; ++entry)
        combo->addItem(text(kTextFirstCheckEntry + entry));
    combo->setGeometry(80, label->y() - 3, std::max(0, page->width() - 205), combo->sizeHint().height());
    // A Check beyond the last entry is traced and shown as entry 0, but the stored value changes
    // only once the user picks an entry.
    int entry = Check;
    if (Check > CHECK_ON_DEMAND) {
        TraceAssert(false, u"_sversion.OnCreateDesigner: invalid KCheck: %d", int(Check));
        entry = 0;
    }
    combo->setCurrentIndex(entry);
    // The activated signal comes only from the user's choice, so setCurrentIndex above does not
    // write back to Check.
    connect(combo, &QComboBox::activated, this, [this] { KERNEL_OnChangeCheck(); });
    combo->show();
    checkCombo_ = combo;

    auto* proxy = new _proxyeditor(page);
    proxy->move(10, 35);
    proxy->resize(std::max(proxy->width(), page->width() - 20), proxy->height());
    proxy->SetUse(watcher_.ProxyUse);
    proxy->SetProxy(watcher_.Proxy);
    proxy->SetUser(watcher_.ProxyUser);
    proxy->SetPass(watcher_.ProxyPass);
    proxy->SetPort(watcher_.ProxyPort);
    // Set after the fields are filled, so that filling them cannot copy half-set values back into
    // watcher_. From then on a change stores all five settings together.
    proxy->OnChanged = [this, proxy] {
        watcher_.ProxyUse = proxy->Use();
        watcher_.Proxy = proxy->Proxy();
        watcher_.ProxyUser = proxy->User();
        watcher_.ProxyPass = proxy->Pass();
        watcher_.ProxyPort = proxy->Port();
    };
    proxy->show();
    proxyEditor_ = proxy;
    return true;
}

void _sversion::KERNEL_OnChangeCheck()
{
    const int entry = checkCombo_ ? checkCombo_->currentIndex() : -1;
    if (entry < 0) {
        TraceAssert(false, u"_sversion.KERNEL_OnChangeCheck: invalid CheckCOMBO.ItemIndex: %d", entry);
        return;
    }
    Check = uint8_t(entry);
}

} // namespace sorvane
