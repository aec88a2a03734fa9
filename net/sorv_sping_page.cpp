// The designer pages of the TCP and HTTP ping speeders: the port, and the
// expected reply text with the proxy.
#include "qm_proxyeditor.h"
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

    // The proxy, like the reply, applies when the page's update is pressed.
    const HttpProxy proxy = HttpEngine()->Proxy();
    proxyEdit_ = new _proxyeditor(page);
    proxyEdit_->move(10, label->y() + 30);
    proxyEdit_->resize(std::max(proxyEdit_->width(), page->width() - 20), proxyEdit_->height());
    proxyEdit_->SetUse(proxy.use);
    proxyEdit_->SetProxy(proxy.host);
    proxyEdit_->SetUser(proxy.user);
    proxyEdit_->SetPass(proxy.password);
    proxyEdit_->SetPort(proxy.port);
    proxyEdit_->show();
    return true;
}

void _spinghttp::OnDesignerUpdate()
{
    if (replyEdit_)
        HttpEngine()->SetReply(replyEdit_->currentText());
    if (proxyEdit_)
        HttpEngine()->SetProxy({proxyEdit_->Use(), proxyEdit_->Proxy(), proxyEdit_->Port(), proxyEdit_->User(), proxyEdit_->Pass()});
}

} // namespace sorvane
