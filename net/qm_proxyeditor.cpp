/*
 * Lays out a block of labelled controls by hand, without a layout, and keeps the values in the
 * controls themselves: getters read the widget, setters write it. User edits reach OnChanged
 * through Changed, while the text and port setters raise feeding_ around the write so that the
 * signals they cause stop there. The check box needs no such flag, but its state has to be passed
 * on through EnableControls.
 */
#include "qm_proxyeditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace sorvane {

namespace {
constexpr int kWidth = 240;
constexpr int kListLeft = 60;
constexpr int kListWidth = 90;

QLabel* RowLabel(QWidget* box, const char* caption, int y)
{
    auto* label = new QLabel(QString::fromLatin1(caption), box);
    label->move(10, y);
    label->adjustSize();
    return label;
}
} // namespace

_proxyeditor::_proxyeditor(QWidget* parent) : QGroupBox(QStringLiteral(" "), parent)
{
    // The box is still hidden here, so Qt holds the resize event back until it is shown;
    // resizeEvent, which needs the child widgets, does not run before they exist.
    resize(kWidth, 90);
    use_ = new QCheckBox(this);
    use_->setObjectName(QStringLiteral("ProxyUseCHECK"));
    use_->move(10, 0);
    SetStrUse(QStringLiteral("use proxy"));

    proxyLabel_ = RowLabel(this, "proxy: ", 22);
    proxy_ = new QComboBox(this);
    proxy_->setObjectName(QStringLiteral("ProxyCOMBO"));
    proxy_->setEditable(true);
    proxy_->setGeometry(kListLeft, 20, kListWidth, 21);

    userLabel_ = RowLabel(this, "user: ", 42);
    user_ = new QComboBox(this);
    user_->setObjectName(QStringLiteral("ProxyUserCOMBO"));
    user_->setEditable(true);
    user_->setGeometry(kListLeft, 40, kListWidth, 21);

    passLabel_ = RowLabel(this, "password: ", 62);
    pass_ = new QLineEdit(this);
    pass_->setObjectName(QStringLiteral("ProxyPassEDIT"));
    pass_->setEchoMode(QLineEdit::Password);
    pass_->setGeometry(kListLeft, 60, kListWidth, 21);

    portLabel_ = new QLabel(QStringLiteral("port: "), this);
    portLabel_->adjustSize();
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("ProxyPortEDIT"));
    port_->setRange(0, 65535);
    port_->resize(50, 21);

    // Qt sends clicked for a user's click but not for setChecked. The controls are switched before
    // Changed, so the callback finds them in their new state.
    connect(use_, &QCheckBox::clicked, this, [this] {
        EnableControls();
        Changed();
    });
    connect(proxy_, &QComboBox::editTextChanged, this, &_proxyeditor::Changed);
    connect(user_, &QComboBox::editTextChanged, this, &_proxyeditor::Changed);
    connect(pass_, &QLineEdit::textChanged, this, &_proxyeditor::Changed);
    connect(port_, &QSpinBox::valueChanged, this, &_proxyeditor::Changed);
    EnableControls();
    Arrange();
}

void _proxyeditor::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    Arrange();
}

// The host list and the port follow the box's right edge.
void _proxyeditor::Arrange()
{
    // Example: at 300 wide, grown is 60 and the host list 150 wide, from x 60 to 209; the port
    // label goes to 213 and the port to 243. The + 1 is there because right() is the last pixel
    // inside the widget. Below a width of 170 the list stays at 20.
    const int grown = width() - kWidth;
    proxy_->resize(std::max(20, kListWidth + grown), proxy_->height());
    portLabel_->move(proxy_->geometry().right() + 1 + 3, proxyLabel_->y());
    port_->move(portLabel_->x() + 30, proxy_->y());
}

void _proxyeditor::Changed()
{
    // The signals run inside the setter's own write, so the flag is still up when they arrive
    // here.
    if (!feeding_ && OnChanged)
        OnChanged();
}

void _proxyeditor::EnableControls()
{
    const bool on = use_->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(proxyLabel_), static_cast<QWidget*>(proxy_), static_cast<QWidget*>(userLabel_),
                       static_cast<QWidget*>(user_), static_cast<QWidget*>(passLabel_), static_cast<QWidget*>(pass_),
                       static_cast<QWidget*>(portLabel_), static_cast<QWidget*>(port_)})
        w->setEnabled(on);
}

void _proxyeditor::FitCheckBox()
{
    // The width follows the caption: a text 55 pixels wide gives 75.
    use_->resize(use_->fontMetrics().horizontalAdvance(use_->text()) + 20, use_->sizeHint().height());
}

bool _proxyeditor::Use() const { return use_->isChecked(); }
void _proxyeditor::SetUse(bool use)
{
    use_->setChecked(use);
    // The click handler does not run for setChecked, so the controls are switched here.
    EnableControls();
}
QString _proxyeditor::Proxy() const { return proxy_->currentText(); }
void _proxyeditor::SetProxy(const QString& host)
{
    feeding_ = true;
    proxy_->setEditText(host);
    feeding_ = false;
}
QString _proxyeditor::User() const { return user_->currentText(); }
void _proxyeditor::SetUser(const QString& user)
{
    feeding_ = true;
    user_->setEditText(user);
    feeding_ = false;
}
QString _proxyeditor::Pass() const { return pass_->text(); }
void _proxyeditor::SetPass(const QString& password)
{
    feeding_ = true;
    pass_->setText(password);
    feeding_ = false;
}
int _proxyeditor::Port() const { return port_->value(); }
void _proxyeditor::SetPort(int port)
{
    feeding_ = true;
    // The range set in the constructor applies: 70000 becomes 65535 and -1 becomes 0.
    port_->setValue(port);
    feeding_ = false;
}

QString _proxyeditor::StrUse() const { return use_->text(); }
void _proxyeditor::SetStrUse(const QString& caption)
{
    use_->setText(caption);
    FitCheckBox();
}
QString _proxyeditor::StrProxy() const { return proxyLabel_->text(); }
void _proxyeditor::SetStrProxy(const QString& caption)
{
    // Outside a layout a label keeps its size when its text changes; without adjustSize a longer
    // caption would be cut off.
    proxyLabel_->setText(caption);
    proxyLabel_->adjustSize();
}
QString _proxyeditor::StrUser() const { return userLabel_->text(); }
void _proxyeditor::SetStrUser(const QString& caption)
{
    userLabel_->setText(caption);
    userLabel_->adjustSize();
}
QString _proxyeditor::StrPass() const { return passLabel_->text(); }
void _proxyeditor::SetStrPass(const QString& caption)
{
    passLabel_->setText(caption);
    passLabel_->adjustSize();
}
QString _proxyeditor::StrPort() const { return portLabel_->text(); }
void _proxyeditor::SetStrPort(const QString& caption)
{
    portLabel_->setText(caption);
    portLabel_->adjustSize();
}

} // namespace sorvane
