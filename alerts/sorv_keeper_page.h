// The designer page of the Alert and Log sentinels: the name of a new alert
// (log), or of the selected one, in an editable box across the page. The
// box follows the page's width.
#pragma once

#include <QWidget>

class QComboBox;

namespace sorvane {

class KeeperPage : public QWidget {
    Q_OBJECT
public:
    KeeperPage(QWidget* panel, const QString& name);

    QComboBox* NameBox() const { return box_; }
    QString NameText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();

    QComboBox* box_;
};

} // namespace sorvane
