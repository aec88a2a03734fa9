// The designer pages of the TCP and HTTP ping speeders: the port, and the
// expected reply text.
#include "qm_sping.h"
#include "sorv_page_rows.h"

#include <QComboBox>
#include <QSpinBox>

namespace sorvane {

bool _spingsock::OnCreateDesigner(QWidget* page)
{
    QLabel* label = PageLabel(page, 10, kTextPingPort);
    portEdit_ = PageInput(page, label, new QSpinBox, 80);
    portEdit_->setRange(1, 65535);
    portEdit_->setValue(SocketEngine()->Port());
    // The port applies at once, to the next ping.
    connect(portEdit_, &QSpinBox::valueChanged, this, [this](int port) { SocketEngine()->SetPort(port); });
    return true;
}

bool _spinghttp::OnCreateDesigner(QWidget* page)
{
    QLabel* label = PageLabel(page, 10, kTextPingReply);
    replyEdit_ = PageInput(page, label, new QComboBox);
    replyEdit_->setEditable(true);
    replyEdit_->setEditText(HttpEngine()->Reply());
    return true;
}

void _spinghttp::OnDesignerUpdate()
{
    if (replyEdit_)
        HttpEngine()->SetReply(replyEdit_->currentText());
}

} // namespace sorvane
