// Designer pages of the file-system gauges: the File System sentinel's path
// (PathDIR), the limit of every gauge (LimitEDIT) and the trash's automatic
// emptying (AutoCHECK).
#include "qm_fsinfo.h"
#include "qm_sizeedit.h"
#include "qm_trace.h"
#include "sorv_fs_kind.h"
#include "sorv_page_rows.h"

#include <QCheckBox>
#include <QFileInfo>

namespace sorvane {

// The page's path edit stays in path_, because the add and update steps below read the path from
// it when the user confirms. With no gauge to edit, or one that is not an _sfs, the edit starts
// without a path.
bool _fssentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder)
{
    _sentinel::OnCreateDesigner(sentinelPage, speederPage, speeder);
    QLabel* label = PageLabel(sentinelPage, 10, kTextPath);
    path_ = PageInput(sentinelPage, label, new _dirs);
    path_->setObjectName(QStringLiteral("PathDIR"));
    if (auto* fs = qobject_cast<_sfs*>(speeder)) {
        path_->setText(fs->Path);
        // A file gauge gives the edit the DIR_FILE art and any other _sfs gives it DIR_DIR.
        path_->SetArt(qobject_cast<_sfile*>(speeder) ? _dirart{DIR_FILE} : _dirart{DIR_DIR});
    }
    return true;
}

QString _fssentinel::SpeederNameFor(const _speeder* ignore, const QString& path) const
{
    QString trimmed = path;
    // Trailing slashes go first, or the part after the last slash would be empty: "/srv/data/"
    // becomes "/srv/data" and gives "data". The size test keeps the root: "/" stays "/", its base
    // is empty, and the fallback below uses "/" itself.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    QString base = trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    if (base.isEmpty())
        base = trimmed;
    return GenerateSpeederName(ignore, base, false);
}

_result _fssentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    // Cleared first, so that each error return leaves the caller with a null speeder.
    speeder = nullptr;
    if (!path_ || path_->text().isEmpty()) {
        TraceAssert(false, u"_fssentinel.OnDesignerAddSpeeder: PathDIR.Text: empty");
        return _ERROR;
    }
    const QString path = path_->text();
    const QString name = SpeederNameFor(nullptr, path);
    if (name.isEmpty())
        return _ERROR;
    // The class is chosen by what the path is at this moment: a directory makes an _sdir, and
    // everything else, a path that does not exist included, makes an _sfile.
    _sfs* made = QFileInfo(path).isDir() ? static_cast<_sfs*>(new _sdir(this)) : new _sfile(this);
    made->Name = name;
    made->Path = path;
    // Name and path are set before the gauge is added. If it is refused, it still belongs to this
    // method and is deleted here.
    if (AddSpeeder(made) != _OK) {
        delete made;
        return _ERROR;
    }
    speeder = made;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

void _fssentinel::OnDesignerUpdateSpeeder(_speeder* speeder)
{
    _sentinel::OnDesignerUpdateSpeeder(speeder);
    auto* fs = qobject_cast<_sfs*>(speeder);
    if (!fs) {
        TraceAssert(false, u"_fssentinel.OnDesignerUpdateSpeeder: Sp is invalid class");
        return;
    }
    if (!path_)
        return;
    // Here fs goes in as the speeder to ignore, where adding passes null. An empty name ends the
    // update before the gauge is touched.
    const QString name = SpeederNameFor(fs, path_->text());
    if (name.isEmpty())
        return;
    // The gauge is stopped while its name and path change, then started again and refreshed with
    // no time elapsed, so it shows the new path without waiting for a tick.
    fs->Stop();
    fs->Name = name;
    fs->Path = path_->text();
    fs->Start();
    fs->Refresh(0);
}

bool _sfs::OnCreateDesigner(QWidget* page)
{
    _gspeeder::OnCreateDesigner(page);
    QLabel* label = PageLabel(page, 10, kTextLimit);
    auto* limit = PageInput(page, label, new _sizeedit, 150);
    limit->setObjectName(QStringLiteral("LimitEDIT"));
    // The value is set before OnChanged is attached, so opening the page does not write Total
    // back. The edit works in whole numbers, so a fraction in Total is not shown.
    limit->SetValue(int64_t(Total));
    limit->OnChanged = [this, limit] {
        Total = double(limit->Value());
        // Total already holds the new limit when CheckLimit runs; the result only decides whether
        // the display is redrawn.
        if (CheckLimit() == _OK)
            RefreshDisplay(true);
    };
    return true;
}

bool _strash::OnCreateDesigner(QWidget* page)
{
    _sitemed::OnCreateDesigner(page);
    EngineTexts* texts = Engine<EngineTexts>();
    auto* check = new QCheckBox(texts ? texts->LanguageText(kTextEmptyAutomatically) : QString(), page);
    check->setObjectName(QStringLiteral("AutoCHECK"));
    check->setGeometry(10, 35, std::max(0, page->width() - 10), check->sizeHint().height());
    new FollowWidth(page, check, 0);
    // Set before the connection below, so that filling the box does not run the handler.
    check->setChecked(Auto);
    check->show();
    connect(check, &QCheckBox::toggled, this, [this](bool on) { Auto = on; });
    return true;
}

} // namespace sorvane
