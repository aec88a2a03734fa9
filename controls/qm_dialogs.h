// The colour, font, file and folder dialogs of the editing controls.
//
// Controls never open a modal dialog themselves: they ask the current
// DialogProvider, which the program leaves at the Qt dialogs and tests
// replace with a scripted one. Each call answers true with the choice, or
// false when the user cancelled.
#pragma once

#include <draw_color.h>
#include <draw_font.h>

#include <QFileDialog>
#include <QString>

class QWidget;

namespace sorvane {

// What an open-file dialog starts with.
struct FileRequest {
    QString title;
    QString folder;         // start folder; empty = the dialog's own choice
    QString name;           // proposed file name
    QString filter;         // Qt form: "Logs (*.log);;All files (*)"
    QString selectedFilter; // one of the filter's entries, or empty
    QString defaultExt;     // without the dot
    QFileDialog::Options options;
};

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    // `shared`: the one colour dialog of the program (it keeps its state
    // between uses) rather than a fresh one.
    virtual bool PickColor(QWidget* parent, TColor initial, bool shared, TColor& chosen) = 0;
    virtual bool PickFont(QWidget* parent, const FontRec& initial, FontRec& chosen) = 0;
    virtual bool OpenFile(QWidget* parent, const FileRequest& request, QString& chosen) = 0;
    virtual bool PickFolder(QWidget* parent, const QString& title, const QString& start, QString& chosen) = 0;
};

// The provider in use (the Qt dialogs unless replaced).
DialogProvider& Dialogs();
// Replaces the provider; null goes back to the Qt dialogs. Answers the
// previous one (null when that was the Qt dialogs).
DialogProvider* SetDialogProvider(DialogProvider* provider);

} // namespace sorvane
