// _dirs: a one-line path edit with browse buttons inside its right edge.
//
// With DIR_FILE a file button (20 pixels wide) sits at the right edge; with
// DIR_DIR a folder button sits left of it (or at the edge alone). Both are
// as high as the edit's inside; the typed text never runs under them. Enter
// is swallowed (it neither submits the window nor moves on).
//
// The file button opens an open-file dialog that starts where the text
// points: an existing folder (a trailing "/" is ignored) is the start
// folder; otherwise the text's last part is proposed as the file name and
// its folder is the start folder when that folder exists. OK puts the
// chosen file's full path into the text. The folder button opens the
// folder dialog, titled DirTitle, and puts the chosen folder's path into the
// text. Dialogs come from the dialog provider.
//
// FileFilter is kept in the form "Description|patterns|Description|patterns"
// with patterns separated by ";" ("Logs|*.log;*.txt|All|*"); FileFilterIndex
// counts its pairs from 1.
#pragma once

#include "qm_dialogs.h"

#include <qm_set.h>

#include <QLineEdit>

class QToolButton;

namespace sorvane {

enum _dirartmember : int { DIR_DIR = 0, DIR_FILE = 1 };
using _dirart = EnumSet<_dirartmember>;

class _dirs : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int BUTTON_WIDTH = 20;

    explicit _dirs(QWidget* parent = nullptr);

    _dirart Art() const { return art_; }
    void SetArt(_dirart art);
    QFileDialog::Options FileOptions() const { return fileOptions_; }
    void SetFileOptions(QFileDialog::Options options) { fileOptions_ = options; }
    QString FileFilter() const { return fileFilter_; }
    void SetFileFilter(const QString& filter) { fileFilter_ = filter; }
    int FileFilterIndex() const { return fileFilterIndex_; }
    void SetFileFilterIndex(int index) { fileFilterIndex_ = index; }
    QString FileTitle() const { return fileTitle_; }
    void SetFileTitle(const QString& title) { fileTitle_ = title; }
    QString FileDefaultExt() const { return fileDefaultExt_; }
    void SetFileDefaultExt(const QString& ext) { fileDefaultExt_ = ext; }
    QString DirTitle() const { return dirTitle_; }
    void SetDirTitle(const QString& title) { dirTitle_ = title; }

    QToolButton* FileButton() const { return fileButton_; }
    QToolButton* DirButton() const { return dirButton_; }

    // What the two buttons do.
    void BrowseFile();
    void BrowseDir();

    // Where the file dialog starts for a text: folder and proposed name.
    struct StartPoint {
        QString folder;
        QString name;
    };
    static StartPoint FileStartPoint(const QString& text);
    // The stored filter in the Qt form, and the entry a 1-based index picks.
    static QString QtFilter(const QString& filter);
    static QString QtFilterEntry(const QString& filter, int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Layout();

    _dirart art_{DIR_DIR, DIR_FILE};
    QFileDialog::Options fileOptions_;
    QString fileFilter_;
    int fileFilterIndex_ = 1;
    QString fileTitle_;
    QString fileDefaultExt_;
    QString dirTitle_;
    QToolButton* fileButton_ = nullptr;
    QToolButton* dirButton_ = nullptr;
};

} // namespace sorvane
