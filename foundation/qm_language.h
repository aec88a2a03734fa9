// Language files and translation (`_language`).
//
// A language file ("*.lng" in the language folder) is a sectioned key=value
// text:
//   [Language]   Name=<display name> (default "unknown"), FlagIcon=<16×16
//                icon file, relative to the language folder>
//   [Dynamic]    the numbered texts: the values in line order are texts 0,
//                1, 2, …; the keys are not used
//   [<FORM>]     <control name>=<text>: translates the form whose objectName
//                is FORM and the controls inside it by their objectName
//
// The reader (`_lngfile`) is our own, so that no value is ever trimmed: a
// value is everything after the first "=" of its line (only the line end is
// removed), so unit words such as " bytes" keep their leading blank. Section
// and key names are trimmed and compared without case. Empty lines, lines
// without "=" and lines starting with ";" are skipped and are not numbered.
// A section name that appears twice continues the first one. The file is
// read as UTF-8 (a byte-order mark is skipped); a file that is not valid
// UTF-8 is read as Latin-1.
//
// Inside values the two characters "\n" stand for a line break where a
// control takes several lines (labels, memos and the line-split kinds below);
// numbered texts are handed out as they stand (`ApplyLineBreaks` converts).
//
// How a value translates a control, by kind (first match):
//   a control implementing `Translatable`   its own Translate(value)
//   list view (QTreeView, QTableView)       lines → column captions in order
//   radio group (QGroupBox holding radio    lines → title, then the captions
//     buttons)                                of its radio buttons in order
//   cool bar (QToolBox)                     lines → the item texts in order
//   combo box (QComboBox)                   comma-separated items (double
//                                             quotes keep commas; "" is a
//                                             quote); the selected index stays
//   label (QLabel), memo (QPlainTextEdit,   the text, line breaks applied
//     QTextEdit)
//   button, check box, radio button         the caption as it stands
//     (QAbstractButton), group box, menu
//     item (QAction, QMenu), tab sheet
//     (a page of a QTabWidget), form (a
//     window)
//   anything else                           nothing
//
// Components are found by objectName: a section's form is searched depth
// first in the roots (`SetRoots`, by default every top-level widget), the
// controls in the form's own tree (the form included).
//
// Loading a [Dynamic] section that holds texts 24–35 also sets the unit words
// of the size and rate texts (`SetUnitWords`, qm_units.h) from them.
//
// Plain API for controls and forms: `Text(n)` for numbered texts,
// `TranslateForm(widget)` to translate one form from the current language
// file, `OnChange` fired after a language was loaded. Main thread only.
#pragma once

#include "qm_core.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QMenu;
class QWidget;

namespace sorvane {

// A control with its own translation (e.g. the options tree, which re-reads
// its node captions from its pages).
class Translatable {
public:
    virtual ~Translatable() = default;
    virtual void Translate(const QString& value) = 0;
};

// Forms that exist only while a window hosts them (the editor frames of
// the designer's pages): loading a whole language file passes over their
// sections quietly when they are not there, and whoever makes one
// translates it (TranslateForm). A form names itself once, during static
// initialisation.
bool DeclareHostedForm(const char* name);

// The contents of one language file.
class _lngfile {
public:
    using Line = std::pair<QString, QString>;  // key, value

    // Null when the file cannot be read.
    static std::optional<_lngfile> Read(const QString& path);
    static _lngfile Parse(const QByteArray& bytes);

    // Section names in file order, as spelt first.
    QStringList Sections() const;
    // The key=value lines of a section in file order (empty when missing).
    QList<Line> Lines(const QString& section) const;
    // The value of the first line with that key, or the fallback.
    QString Value(const QString& section, const QString& key, const QString& fallback) const;

private:
    QList<std::pair<QString, QList<Line>>> sections_;
};

// "\n" (backslash, n) turned into line breaks.
QString ApplyLineBreaks(const QString& value);
// Items of comma-separated text; double quotes keep commas and blanks, ""
// inside quotes is one quote; unquoted items are trimmed.
QStringList SplitCommaText(const QString& text);

struct _langinfo {
    QString Caption;
    QString File;
    int Icon = -1;
};

class _language : public QObject {
    Q_OBJECT
public:
    explicit _language(QObject* parent = nullptr);

    // The language folder (a trailing "/" is added when missing).
    QString Folder() const { return folder_; }
    void SetFolder(const QString& folder);

    // Where forms are searched; empty (the default) means every top-level widget.
    void SetRoots(const QList<QObject*>& roots);

    // Fired after a whole file (or a lone Dynamic section) was loaded.
    std::function<void()> OnChange;

    // Forgets all known languages and lists the *.lng files of the folder,
    // in file-name order, with their flag icons.
    void KERNEL_Search(const QString& folder);
    // Searches the language folder and fills the menu with one checkable
    // entry per language (caption, flag icon, the index as data); choosing
    // one loads it.
    void CompileMenu(QMenu* menu);
    _result KERNEL_Change(int index);
    // Loads all sections of the file, or only the named one.
    _result KERNEL_Load(const QString& file, const QString& section = QString());
    _result TranslateForm(const QString& file, const QString& formName);
    // The form's section of the current language file.
    _result TranslateForm(QWidget* form);
    // Applies one key=value to the control called name in root's tree.
    _result KERNEL_Translate(QObject* root, const QString& name, const QString& value);

    QString KERNEL_GetResource(int n) const;
    QString Text(int n) const { return KERNEL_GetResource(n); }
    int TextCount() const { return int(texts_.size()); }
    QString KERNEL_GetLangFile() const;
    QString KERNEL_GetCaption(int n) const;
    QString KERNEL_GetFile(int n) const;

    const QList<_langinfo>& Languages() const { return languages_; }
    const QList<QPixmap>& Flags() const { return flags_; }
    int Current() const { return current_; }

private:
    QObject* FindComponent(const QString& name) const;
    void MarkCurrentInMenu();

    QString folder_;
    QList<QPointer<QObject>> roots_;
    QList<_langinfo> languages_;
    QList<QPixmap> flags_;
    int current_ = -1;
    QStringList texts_;
    QPointer<QMenu> menu_;
};

} // namespace sorvane
