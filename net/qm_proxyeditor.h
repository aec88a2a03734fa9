// _proxyeditor: the group box of proxy settings that the version watch's
// page and the HTTP ping's page share: use, host, user, password, port.
//
// Unchecked, everything but the check box is disabled (the values stay).
// Every change by the user calls OnChanged; setting a property from code
// does not. The captions are properties, so each page can give its own.
// The password edit shows a "*" for each character.
#pragma once

#include <QGroupBox>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace sorvane {

class _proxyeditor : public QGroupBox {
    Q_OBJECT
public:
    explicit _proxyeditor(QWidget* parent = nullptr);

    bool Use() const;
    void SetUse(bool use);
    QString Proxy() const;
    void SetProxy(const QString& host);
    QString User() const;
    void SetUser(const QString& user);
    QString Pass() const;
    void SetPass(const QString& password);
    int Port() const;
    void SetPort(int port);

    QString StrUse() const;
    void SetStrUse(const QString& caption);
    QString StrProxy() const;
    void SetStrProxy(const QString& caption);
    QString StrUser() const;
    void SetStrUser(const QString& caption);
    QString StrPass() const;
    void SetStrPass(const QString& caption);
    QString StrPort() const;
    void SetStrPort(const QString& caption);

    std::function<void()> OnChanged;

    QCheckBox* UseCheck() const { return use_; }
    QComboBox* ProxyList() const { return proxy_; }
    QComboBox* UserList() const { return user_; }
    QLineEdit* PassEdit() const { return pass_; }
    QSpinBox* PortEdit() const { return port_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();
    void Changed();
    void EnableControls();
    void FitCheckBox();

    QCheckBox* use_;
    QLabel* proxyLabel_;
    QComboBox* proxy_;
    QLabel* userLabel_;
    QComboBox* user_;
    QLabel* passLabel_;
    QLineEdit* pass_;
    QLabel* portLabel_;
    QSpinBox* port_;
    bool feeding_ = false;
};

} // namespace sorvane
