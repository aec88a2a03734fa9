// The host speeder's designer page: its text pattern.
#include "qm_system_text.h"
#include "sorv_page_rows.h"

#include <QLineEdit>

namespace sorvane {

bool _shost::OnCreateDesigner(QWidget* page)
{
    _tspeeder::OnCreateDesigner(page);
    QLabel* label = PageLabel(page, 10, kTextHostFormat);
    // The text is filled in before textChanged is connected, so opening the page does not write
    // Format back.
    auto* edit = new QLineEdit(Format, page);
    edit->setObjectName(QStringLiteral("FormatEDIT"));
    edit->setParent(page);
    // 60 on the left and 10 on the right make the 70: a page 300 wide gives an edit of 230, and
    // one narrower than 70 gives 0, not a negative width.
    edit->setGeometry(60, label->y() - 3, std::max(0, page->width() - 70), edit->sizeHint().height());
    new FollowWidth(page, edit, 10);
    edit->show();
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        Format = text;
        RefreshLabels();
    });
    return true;
}

} // namespace sorvane
