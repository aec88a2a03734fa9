// The POP3 mailbox's designer page: its server and port.
#include "qm_smail.h"
#include "sorv_page_rows.h"

#include <QLineEdit>
#include <QSpinBox>

namespace sorvane {

// Builds the page in two rows under whatever the base class puts there; the port's place is worked
// out from the server field, so that field has to exist first.
bool _spop3::OnCreateDesigner(QWidget* page)
{
    _smail::OnCreateDesigner(page);
    server_ = PageInput(page, PageLabel(page, 10, kTextMailServer), new QLineEdit(Pop3().Host));
    server_->setObjectName(QStringLiteral("ServerEDIT"));
    auto* port = new QSpinBox;
    // The range must be set before the value, since a new QSpinBox stops at 99 and would cut a
    // port such as 110 down to it.
    port->setRange(0, 65535);
    port->setValue(Pop3().Port);
    port_ = PageInput(page, PageLabel(page, server_->geometry().bottom() + 1 + 8, kTextMailPort), port, 70);
    port_->setObjectName(QStringLiteral("PortSPIN"));
    return true;
}

void _spop3::OnDesignerUpdate()
{
    _smail::OnDesignerUpdate();
    if (server_)
        Pop3().Host = server_->text();
    if (port_)
        Pop3().Port = port_->value();
}

} // namespace sorvane
