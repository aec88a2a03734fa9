/*
 * Reads sectioned key=value language files and puts their texts on live Qt objects found by
 * objectName. KERNEL_Search fills languages_ and flags_ from a folder, CompileMenu turns that list
 * into menu entries, and a chosen entry runs through KERNEL_Change into KERNEL_Load. KERNEL_Load
 * reads the file anew, refills texts_ from the Dynamic section and sends the lines of form
 * sections through KERNEL_Translate to TranslateByKind, which picks the setter by control type. It
 * then works out current_ again from the file path, so the folder must have been searched for the
 * loaded language to be recognised.
 */
#include "qm_language.h"

#include "qm_texts.h"
#include "qm_trace.h"
#include "qm_units.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBox>
#include <QTreeView>

namespace sorvane {

// --- the file ------------------------------------------------------------------

std::optional<_lngfile> _lngfile::Read(const QString& path)
{
    QFile file(path);
    // A file that opens but holds nothing still gives a value, an _lngfile without sections, so
    // callers can tell it from one that cannot be read.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Parse(file.readAll());
}

// Walks the text once, with current pointing at the section that takes the next line. Lines before
// the first header have no such section and are dropped.
_lngfile _lngfile::Parse(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held back for a next call. Latin-1 maps every byte to one character, so the second attempt
    // cannot fail.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // A mark left in place would stand before the "[" of a first-line header, and that header
    // would not be recognised.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    _lngfile file;
    QList<Line>* current = nullptr;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        // The header test comes before the search for "=", so a line such as [a=b] opens a section
        // named a=b.
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // current points into sections_, and appending a section may move the elements.
            // Looking it up again at each header keeps the pointer valid for the lines that
            // follow.
            current = nullptr;
            for (auto& [spelt, lines] : file.sections_) {
                if (spelt.compare(name, Qt::CaseInsensitive) == 0)
                    current = &lines;
            }
            if (!current) {
                file.sections_.append({name, {}});
                current = &file.sections_.last().second;
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !current)
            continue;
        current->append({line.left(eq).trimmed(), line.mid(eq + 1)});
    }
    return file;
}

QStringList _lngfile::Sections() const
{
    QStringList names;
    for (const auto& section : sections_)
        names << section.first;
    return names;
}

QList<_lngfile::Line> _lngfile::Lines(const QString& section) const
{
    for (const auto& [name, lines] : sections_) {
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            return lines;
    }
    return {};
}

// With a repeated key the first line wins here. KERNEL_Load applies the repeated keys of a form
// section one after another, so there the last one stays.
QString _lngfile::Value(const QString& section, const QString& key, const QString& fallback) const
{
    for (const Line& line : Lines(section)) {
        if (line.first.compare(key, Qt::CaseInsensitive) == 0)
            return line.second;
    }
    return fallback;
}

// There is no escape for the pair: a value holding C:\new comes out as "C:", a break and "ew".
QString ApplyLineBreaks(const QString& value) { return QString(value).replace(QStringLiteral("\\n"), QStringLiteral("\n")); }

// Each pass of the outer loop reads one item and leaves i on the comma after it or at the end.
// "a,,b" gives a, an empty item and b; "a," gives a and an empty item; blank text gives no items.
QStringList SplitCommaText(const QString& text)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (text.trimmed().isEmpty())
        return items;
    while (true) {
        while (i < n && text[i].isSpace())
            ++i;
        QString item;
        if (i < n && text[i] == u'"') {
            for (++i; i < n; ++i) {
                if (text[i] == u'"') {
                    // A doubled quote adds one quote and skips both characters, so "x ""y"", z",d
                    // gives the two items x "y", z and d. Without a closing quote the item runs to
                    // the end of the text.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    item += text[i];
                }
            }
            // Whatever stands between the closing quote and the next comma is dropped.
            while (i < n && text[i] != u',')
                ++i;
        } else {
            const qsizetype comma = text.indexOf(u',', i);
            const qsizetype end = comma < 0 ? n : comma;
            item = text.mid(i, end - i).trimmed();
            i = end;
        }
        items << item;
        if (i >= n)
            break;
        ++i;  // the comma
    }
    return items;
}

// --- the component -------------------------------------------------------------

namespace {

const QString kLanguageSection = QStringLiteral("Language");
const QString kDynamicSection = QStringLiteral("Dynamic");

// Looks at the object itself before its children, so of several equal names the outer or earlier
// one wins. Unlike section and key names, objectName is compared with case. root must not be null.
QObject* FindInTree(QObject* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    for (QObject* child : root->children()) {
        if (QObject* found = FindInTree(child, name))
            return found;
    }
    return nullptr;
}

// Radio buttons in a nested box neither make this box a radio group nor shift the order in which
// lines are assigned.
QList<QRadioButton*> RadioItems(QGroupBox* box) { return box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly); }

// The QTabWidget that shows the page (pages sit in the tab widget's own
// stack), with the page's index; null when the widget is no tab page.
std::pair<QTabWidget*, int> TabOf(QWidget* page)
{
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    const int index = tabs ? tabs->indexOf(page) : -1;
    return {index >= 0 ? tabs : nullptr, index};
}

// The order of the tests matters, as the first match wins. Translatable comes first so that a
// control's own translation beats its Qt base class, the box with radio buttons comes before the
// plain group box, and QWidget comes last because the Qt widget classes above derive from it.
void TranslateByKind(QObject* target, const QString& value)
{
    const QStringList lines = ApplyLineBreaks(value).split(u'\n');
    if (auto* own = dynamic_cast<Translatable*>(target)) {
        own->Translate(value);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(target);
               view && (qobject_cast<QTreeView*>(view) || qobject_cast<QTableView*>(view)) && view->model()) {
        QAbstractItemModel* model = view->model();
        auto* table = qobject_cast<QTableWidget*>(view);
        // Captions are set until either side runs out: "Name\nSize" on three columns sets the
        // first two and leaves the third as it was.
        for (int c = 0; c < model->columnCount() && c < lines.size(); ++c) {
            // A table widget's model keeps header texts only in header items.
            if (table && !table->horizontalHeaderItem(c))
                table->setHorizontalHeaderItem(c, new QTableWidgetItem(lines[c]));
            else
                model->setHeaderData(c, Qt::Horizontal, lines[c]);
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(target); group && !RadioItems(group).isEmpty()) {
        const QList<QRadioButton*> items = RadioItems(group);
        group->setTitle(lines.value(0));
        for (int i = 0; i < items.size() && i + 1 < lines.size(); ++i)
            items[i]->setText(lines[i + 1]);
    } else if (auto* toolbox = qobject_cast<QToolBox*>(target)) {
        for (int i = 0; i < toolbox->count() && i < lines.size(); ++i)
            toolbox->setItemText(i, lines[i]);
    } else if (auto* combo = qobject_cast<QComboBox*>(target)) {
        // The items change their words, not the choice: no one hears of the
        // refill (an options combo would otherwise apply its first item).
        const QSignalBlocker quiet(combo);
        const int selected = combo->currentIndex();
        const QString edited = combo->isEditable() ? combo->currentText() : QString();
        combo->clear();
        combo->addItems(SplitCommaText(value));
        // With index 2 selected and only two new items, 2 < 2 fails and nothing is selected (-1).
        // The typed text is put back after this call, because changing the index also changes the
        // edit field.
        combo->setCurrentIndex(selected < combo->count() ? selected : -1);
        if (combo->isEditable())
            combo->setEditText(edited);
    } else if (auto* label = qobject_cast<QLabel*>(target)) {
        label->setText(ApplyLineBreaks(value));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        plain->setPlainText(ApplyLineBreaks(value));
    } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        rich->setPlainText(ApplyLineBreaks(value));
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->setText(value);
    } else if (auto* box = qobject_cast<QGroupBox*>(target)) {
        box->setTitle(value);
    } else if (auto* menu = qobject_cast<QMenu*>(target)) {
        menu->setTitle(value);
    } else if (auto* action = qobject_cast<QAction*>(target)) {
        action->setText(value);
    } else if (auto* widget = qobject_cast<QWidget*>(target)) {
        // A widget that is neither a tab page nor a window falls through both tests and stays
        // unchanged.
        if (auto [tabs, index] = TabOf(widget); tabs)
            tabs->setTabText(index, value);
        else if (widget->isWindow())
            widget->setWindowTitle(value);
    }
}

} // namespace

_language::_language(QObject* parent) : QObject(parent) {}

void _language::SetFolder(const QString& folder)
{
    folder_ = folder;
    // An empty folder stays empty, since a slash added to it would name the root directory.
    if (!folder_.isEmpty() && !folder_.endsWith(u'/'))
        folder_ += u'/';
}

void _language::SetRoots(const QList<QObject*>& roots)
{
    roots_.clear();
    for (QObject* root : roots)
        roots_.append(root);
}

void _language::KERNEL_Search(const QString& folder)
{
    TraceScope trace(10, u"_language.KERNEL_Search:");
    SetFolder(folder);
    // The file name is saved before the list is cleared, because current_ is only a position in
    // it. The loop finds the new position by exact path; when the file is gone, current_ stays -1.
    const QString currentFile = current_ >= 0 ? languages_[current_].File : QString();
    languages_.clear();
    flags_.clear();
    current_ = -1;
    const QStringList names = QDir(folder_).entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder_ + name;
        const auto file = _lngfile::Read(path);
        if (!file) {
            TraceAssert(false, u"_language.KERNEL_Search: could not open: \"%s\"", path);
            continue;
        }
        _langinfo info;
        info.Caption = file->Value(kLanguageSection, QStringLiteral("Name"), QStringLiteral("unknown"));
        info.File = path;
        const QString icon = file->Value(kLanguageSection, QStringLiteral("FlagIcon"), QString());
        if (!icon.isEmpty()) {
            QPixmap flag(folder_ + icon);
            if (flag.isNull()) {
                TraceAssert(false, u"_language.KERNEL_Search: could not load icon: \"%s\"", folder_ + icon);
            } else {
                // The size before the append is the index the new pixmap will get. A flag that is
                // missing or does not load leaves Icon at -1, and the language is still listed.
                info.Icon = int(flags_.size());
                flags_.append(flag.size() == QSize(16, 16) ? flag : flag.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
        }
        if (path == currentFile)
            current_ = int(languages_.size());
        languages_.append(info);
    }
    trace.Exit(u"_language.KERNEL_Search: -> %d languages", int(languages_.size()));
}

void _language::CompileMenu(QMenu* menu)
{
    // Searching first makes the loop index, the action data and the index captured by the lambda
    // name the same entry of languages_. A later KERNEL_Search renumbers the list, so the menu has
    // to be compiled again after it.
    KERNEL_Search(folder_);
    menu->clear();
    menu_ = menu;
    auto* group = new QActionGroup(menu);
    for (int i = 0; i < languages_.size(); ++i) {
        const _langinfo& info = languages_[i];
        QAction* action = menu->addAction(info.Caption);
        action->setData(i);
        action->setCheckable(true);
        action->setActionGroup(group);
        if (info.Icon >= 0)
            action->setIcon(QIcon(flags_[info.Icon]));
        // Passing this as context object ends the connection when the _language is destroyed, so
        // the lambda cannot run on a dead object.
        connect(action, &QAction::triggered, this, [this, i] { Discard(KERNEL_Change(i), "a language that cannot be loaded is asserted inside"); });
    }
    MarkCurrentInMenu();
}

void _language::MarkCurrentInMenu()
{
    if (!menu_)
        return;
    // setChecked does not emit triggered, so marking an entry does not load a language. With
    // current_ at -1 no entry is checked.
    for (QAction* action : menu_->actions())
        action->setChecked(action->data().toInt() == current_ && current_ >= 0);
}

_result _language::KERNEL_Change(int index)
{
    if (TraceAssert(index >= 0 && index < languages_.size(), u"_language.KERNEL_Change: invalid Index: %d", index) != DEBUG_OK)
        return _ERROR;
    return KERNEL_Load(languages_[index].File);
}

// Fails only when the file has no name or cannot be read. A component or control that is not found
// is reported and skipped, and the result is still _OK.
_result _language::KERNEL_Load(const QString& file, const QString& section)
{
    TraceScope trace(10, u"_language.KERNEL_Load(\"%s\",\"%s\"):", file, section);
    trace.Exit(u"_language.KERNEL_Load: ->");
    if (TraceAssert(!file.isEmpty(), u"_language.KERNEL_Load: invalid LangFile: %s", file) != DEBUG_OK)
        return _ERROR;
    const auto lng = _lngfile::Read(file);
    if (TraceAssert(lng.has_value(), u"_language.KERNEL_Load: could not open: \"%s\"", file) != DEBUG_OK)
        return _ERROR;

    // A named section is used whether the file has it or not: asking for Dynamic alone when it is
    // missing empties texts_, while a whole file without it leaves the old texts in place.
    const QStringList sections = section.isEmpty() ? lng->Sections() : QStringList{section};
    for (const QString& name : sections) {
        if (name.compare(kLanguageSection, Qt::CaseInsensitive) == 0)
            continue;
        const QList<_lngfile::Line> lines = lng->Lines(name);
        if (name.compare(kDynamicSection, Qt::CaseInsensitive) == 0) {
            texts_.clear();
            for (const auto& line : lines)
                texts_ << line.second;
            // The unit words are taken as one block, so texts 24–35 need at least 36 texts. With
            // fewer, SetUnitWords is not called.
            if (texts_.size() >= kTextFirstUnitWord + kUnitWordTexts) {
                UnitWords words;
                for (int i = 0; i < kUnitWordTexts; ++i)
                    words[size_t(i)] = texts_[kTextFirstUnitWord + i];
                SetUnitWords(words);
            }
            continue;
        }
        // Loading the whole file at start or on a language change meets windows
        // and menu items that are made later (message windows, the entries
        // sentinels add to the menu); each is translated when it is made.
        const bool wholeFile = section.isEmpty();
        QObject* component = FindComponent(name);
        if (!component) {
            if (wholeFile)
                Trace(10, u"_language.KERNEL_Load: Component: \"%s\": not open now", name);
            else
                TraceAssert(false, u"_language.KERNEL_Load: Component: \"%s\": NOT FOUND", name);
            continue;
        }
        for (const auto& [key, value] : lines) {
            // Keeps absent controls away from KERNEL_Translate, which would assert. When a single
            // section was asked for, the check is skipped so that a wrong name is reported.
            if (wholeFile && !FindInTree(component, key)) {
                Trace(10, u"_language.KERNEL_Load: \"%s\" of \"%s\": not there now", key, name);
                continue;
            }
            Discard(KERNEL_Translate(component, key, value), "a text for a property the control lacks is asserted and skipped");
        }
    }

    // Both paths are made absolute and clean, so ./lang/a.lng and lang/a.lng match. A file outside
    // languages_ leaves current_ at -1, and KERNEL_GetLangFile then returns an empty string.
    current_ = -1;
    const QString wanted = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    for (int i = 0; i < languages_.size(); ++i) {
        if (QDir::cleanPath(QFileInfo(languages_[i].File).absoluteFilePath()).compare(wanted, Qt::CaseInsensitive) == 0) {
            current_ = i;
            break;
        }
    }
    MarkCurrentInMenu();
    // Comes last so that the handler sees the new texts, unit words and current_. Loading a single
    // form section does not fire it, so a handler may translate forms one by one without calling
    // itself again.
    if (OnChange && (section.isEmpty() || section.compare(kDynamicSection, Qt::CaseInsensitive) == 0))
        OnChange();
    return _OK;
}

_result _language::TranslateForm(const QString& file, const QString& formName) { return KERNEL_Load(file, formName); }

_result _language::TranslateForm(QWidget* form)
{
    if (TraceAssert(form != nullptr, u"_language.TranslateForm: Form==NULL") != DEBUG_OK)
        return _ERROR;
    const QString file = KERNEL_GetLangFile();
    // The form is handed on by name, not by pointer: FindComponent must reach it from the roots,
    // and the first object with that name is the one translated. The name must not be empty,
    // because KERNEL_Load takes an empty section to mean the whole file.
    return file.isEmpty() ? _ERROR : TranslateForm(file, form->objectName());
}

_result _language::KERNEL_Translate(QObject* root, const QString& name, const QString& value)
{
    QObject* target = root ? FindInTree(root, name) : nullptr;
    if (TraceAssert(target != nullptr, u"_language.KERNEL_Translate: NOT FOUND") != DEBUG_OK)
        return _ERROR;
    TranslateByKind(target, value);
    return _OK;
}

QObject* _language::FindComponent(const QString& name) const
{
    QList<QObject*> roots;
    for (const QPointer<QObject>& root : roots_) {
        if (root)
            roots << root.data();
    }
    // Tests the list as it was set, not the filtered one: when the given roots have all been
    // destroyed, nothing is found and the search does not widen to the top-level widgets.
    if (roots_.isEmpty()) {
        for (QWidget* top : QApplication::topLevelWidgets())
            roots << top;
    }
    for (QObject* root : roots) {
        if (QObject* found = FindInTree(root, name))
            return found;
    }
    return nullptr;
}

QString _language::KERNEL_GetResource(int n) const
{
    // Before a Dynamic section has been loaded texts_ is empty, so any index ends here with an
    // empty string.
    if (TraceAssert(n >= 0 && n < texts_.size(), u"_language.KERNEL_GetResource: inavlid Index: %d", n) != DEBUG_OK)
        return QString();
    return texts_[n];
}

QString _language::KERNEL_GetLangFile() const
{
    if (TraceAssert(current_ >= 0, u"_language.KERNEL_GetLangFile: no language loaded") != DEBUG_OK)
        return QString();
    return languages_[current_].File;
}

QString _language::KERNEL_GetCaption(int n) const
{
    if (TraceAssert(n >= 0 && n < languages_.size(), u"_language.KERNEL_GetCaption: invalid Index: %d", n) != DEBUG_OK)
        return QString();
    return languages_[n].Caption;
}

QString _language::KERNEL_GetFile(int n) const
{
    if (TraceAssert(n >= 0 && n < languages_.size(), u"_language.KERNEL_GetFile: invalid Index: %d", n) != DEBUG_OK)
        return QString();
    return languages_[n].File;
}

} // namespace sorvane
