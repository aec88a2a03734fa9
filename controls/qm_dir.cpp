/*
 * Keeps up to two tool buttons inside a line edit and turns the text into start points for the
 * file and folder dialogs. SetArt creates or deletes the buttons, and Layout, run there and on
 * each resize, places them and reserves the text margin. A click goes to BrowseFile or BrowseDir,
 * which ask the current dialog provider and replace the text only on success.
 */
#include "qm_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

namespace sorvane {

namespace {

QToolButton* MakeButton(QWidget* parent, QStyle::StandardPixmap picture, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setCursor(Qt::ArrowCursor);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    // A child added to a visible parent stays hidden until it is shown.
    button->show();
    return button;
}

} // namespace

_dirs::_dirs(QWidget* parent) : QLineEdit(parent)
{
    SetArt(art_); // both buttons from the start
}

void _dirs::SetArt(_dirart art)
{
    art_ = art;
    // Only a difference between art and the existing buttons is acted on, so a button that stays
    // keeps its connection; deleted ones are set to null because Layout tests the pointers.
    if (art.Has(DIR_FILE) && !fileButton_) {
        fileButton_ = MakeButton(this, QStyle::SP_FileIcon, QStringLiteral("DIR_BMP_FILE"));
        connect(fileButton_, &QToolButton::clicked, this, &_dirs::BrowseFile);
    } else if (!art.Has(DIR_FILE) && fileButton_) {
        delete fileButton_;
        fileButton_ = nullptr;
    }
    if (art.Has(DIR_DIR) && !dirButton_) {
        dirButton_ = MakeButton(this, QStyle::SP_DirIcon, QStringLiteral("DIR_BMP_DIR"));
        connect(dirButton_, &QToolButton::clicked, this, &_dirs::BrowseDir);
    } else if (!art.Has(DIR_DIR) && dirButton_) {
        delete dirButton_;
        dirButton_ = nullptr;
    }
    Layout();
}

void _dirs::Layout()
{
    // The buttons fill the inside of the frame.
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    const QRect inside = contentsRect().adjusted(frame, frame, -frame, -frame);
    const int buttons = (fileButton_ ? BUTTON_WIDTH : 0) + (dirButton_ ? BUTTON_WIDTH : 0);
    // The text ends one pixel before the buttons.
    setTextMargins(0, 0, buttons > 0 ? buttons + 1 : 0, 0);
    // QRect::right() is the last pixel inside, hence the + 1. With the inside spanning x 2..197
    // and both buttons, x is 158: folder 158..177, file 178..197.
    int x = inside.right() + 1 - buttons;
    if (dirButton_) {
        dirButton_->setGeometry(x, inside.top(), BUTTON_WIDTH, inside.height());
        x += BUTTON_WIDTH;
    }
    if (fileButton_)
        fileButton_->setGeometry(x, inside.top(), BUTTON_WIDTH, inside.height());
}

void _dirs::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    Layout();
}

void _dirs::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting without calling the base keeps the key from the parent and stops QLineEdit
        // from emitting returnPressed.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

_dirs::StartPoint _dirs::FileStartPoint(const QString& text)
{
    QString path = text;
    // The length test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    StartPoint start;
    if (path.isEmpty())
        return start;
    const QFileInfo info(path);
    if (info.isDir()) {
        start.folder = info.absoluteFilePath();
        return start;
    }
    start.name = info.fileName();
    const QFileInfo folder(info.absolutePath());
    // The absolutePath of a bare name like "new.log" is the working directory, so only a text with
    // a slash may set the folder.
    if (path.contains(u'/') && folder.isDir())
        start.folder = folder.absoluteFilePath();
    return start;
}

QString _dirs::QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Takes the parts in pairs and drops an unpaired last one: "Logs|*.log;*.txt|All|*" becomes
    // "Logs (*.log *.txt);;All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
    }
    return entries.join(QStringLiteral(";;"));
}

QString _dirs::QtFilterEntry(const QString& filter, int index)
{
    const QStringList entries = QtFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // An index outside the list gives an empty string, for which the Qt provider selects no
    // filter.
    return index >= 1 && index <= entries.size() ? entries[index - 1] : QString();
}

void _dirs::BrowseFile()
{
    const StartPoint start = FileStartPoint(text());
    FileRequest request;
    request.title = fileTitle_;
    request.folder = start.folder;
    request.name = start.name;
    request.filter = QtFilter(fileFilter_);
    request.selectedFilter = QtFilterEntry(fileFilter_, fileFilterIndex_);
    request.defaultExt = fileDefaultExt_;
    request.options = fileOptions_;
    QString chosen;
    if (Dialogs().OpenFile(window(), request, chosen))
        setText(QFileInfo(chosen).absoluteFilePath());
}

void _dirs::BrowseDir()
{
    const QFileInfo current(text());
    const QString start = !text().isEmpty() && current.isDir() ? current.absoluteFilePath() : QString();
    QString chosen;
    if (Dialogs().PickFolder(window(), dirTitle_, start, chosen))
        setText(QDir::cleanPath(chosen));
}

} // namespace sorvane
