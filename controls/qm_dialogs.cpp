/*
 * Answers the controls' requests with Qt's modal dialogs unless another provider has been set.
 * Dialogs() picks the provider at each call, and the Qt versions write the out parameter only when
 * the user accepts. The shared colour dialog is created on first use and kept for later calls.
 */
#include "qm_dialogs.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFontDialog>
#include <QPointer>

namespace sorvane {

namespace {

// A QPointer turns null when the dialog is destroyed, so PickColor then creates a new one and a
// repeated delete does nothing.
QPointer<QColorDialog> sharedColorDialog;

void DeleteSharedColorDialog()
{
    delete sharedColorDialog.data();
}

class QtDialogs final : public DialogProvider {
public:
    bool PickColor(QWidget* parent, TColor initial, bool shared, TColor& chosen) override
    {
        if (!shared) {
            QColorDialog dialog(ToQColor(initial), parent);
            return Finish(dialog, chosen);
        }
        if (!sharedColorDialog) {
            // It has no parent, so closing the asking window cannot destroy it; the post routine
            // deletes it while the application object is torn down.
            sharedColorDialog = new QColorDialog();
            qAddPostRoutine(DeleteSharedColorDialog);
        }
        sharedColorDialog->setCurrentColor(ToQColor(initial));
        return Finish(*sharedColorDialog, chosen);
    }

    bool PickFont(QWidget* parent, const FontRec& initial, FontRec& chosen) override
    {
        bool ok = false;
        QFont start(initial.Name);
        // QFont rejects point sizes below 1, so a size of 0 or less starts at 1.
        start.setPointSize(std::max(1, initial.Size));
        start.setBold(initial.Has(FONT_BOLD));
        start.setItalic(initial.Has(FONT_ITALIC));
        start.setUnderline(initial.Has(FONT_UNDERLINE));
        start.setStrikeOut(initial.Has(FONT_STRIKEOUT));
        const QFont font = QFontDialog::getFont(&ok, start, parent);
        // The font dialog offers no colour, so the initial one is carried over.
        if (ok)
            chosen = FromQFont(font, initial.Color);
        return ok;
    }

    bool OpenFile(QWidget* parent, const FileRequest& request, QString& chosen) override
    {
        QFileDialog dialog(parent, request.title, request.folder, request.filter);
        dialog.setOptions(request.options);
        // AnyFile also accepts a name that does not exist yet, so the chosen path need not be a
        // file on disk.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (!request.defaultExt.isEmpty())
            dialog.setDefaultSuffix(request.defaultExt);
        if (!request.selectedFilter.isEmpty())
            dialog.selectNameFilter(request.selectedFilter);
        if (!request.name.isEmpty())
            dialog.selectFile(request.name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().constFirst();
        return true;
    }

    bool PickFolder(QWidget* parent, const QString& title, const QString& start, QString& chosen) override
    {
        const QString folder = QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
        if (folder.isEmpty())
            return false;
        chosen = folder;
        return true;
    }

private:
    static bool Finish(QColorDialog& dialog, TColor& chosen)
    {
        if (dialog.exec() != QDialog::Accepted)
            return false;
        chosen = FromQColor(dialog.selectedColor());
        return true;
    }
};

QtDialogs qtDialogs;
DialogProvider* current = nullptr;

} // namespace

DialogProvider& Dialogs()
{
    return current ? *current : qtDialogs;
}

DialogProvider* SetDialogProvider(DialogProvider* provider)
{
    // The provider is only pointed to, never deleted here, so it must outlive its use.
    DialogProvider* previous = current;
    current = provider;
    return previous;
}

} // namespace sorvane
