// The designer pages of the time readouts: the picture of every time
// readout, and for an alarm also what buzzing does (a message, a program or
// a file), the program or file, and the message.
//
// Each page is a widget of its own that the readout places on the
// designer's speeder page; every edit goes into the readout at once, so the
// designer's update command has nothing left to copy. Captions are the
// numbered language texts.
#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace sorvane {

class _dirs;
class _salarm;
class _stime;

class TimePage : public QWidget {
    Q_OBJECT
public:
    TimePage(QWidget* page, _stime* speeder);
    QLineEdit* FormatEdit() const { return format_; }

protected:
    int NextRow() const;

private:
    QPointer<_stime> speeder_;
    QLineEdit* format_;
};

class AlarmPage : public TimePage {
    Q_OBJECT
public:
    AlarmPage(QWidget* page, _salarm* alarm);
    QComboBox* BuzzCombo() const { return buzz_; }
    _dirs* ExecuteEdit() const { return execute_; }
    QPlainTextEdit* MessageMemo() const { return message_; }

private:
    void EnableExecute();

    QPointer<_salarm> alarm_;
    QComboBox* buzz_;
    _dirs* execute_;
    QPlainTextEdit* message_;
};

} // namespace sorvane
