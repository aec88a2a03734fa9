// The Mail sentinel's designer page: the user name and password of a POP3
// mailbox (see sorv_mail_kind.h).
#include "qm_smail.h"
#include "qm_trace.h"
#include "sorv_mail_kind.h"
#include "sorv_page_rows.h"

namespace sorvane {

bool _mailsentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder)
{
    TraceScope trace(10, u"_mailsentinel.OnCreateDesigner(%p,%p,%p):", static_cast<const void*>(sentinelPage),
                     static_cast<const void*>(speederPage), static_cast<const void*>(speeder));
    auto* mail = qobject_cast<_smail*>(speeder);
    // Without a page, or for a speeder that is not a mailbox, no controls are made but the answer
    // is still true. A null speeder is allowed and means the page is for a new mailbox.
    if (!sentinelPage || (speeder && !mail))
        return trace.Result(true);

    user_ = PageInput(sentinelPage, PageLabel(sentinelPage, 10, kTextMailUser), new QLineEdit);
    user_->setObjectName(QStringLiteral("UserEDIT"));
    pass_ = PageInput(sentinelPage, PageLabel(sentinelPage, 35, kTextMailPassword), new QLineEdit);
    pass_->setObjectName(QStringLiteral("PassEDIT"));
    pass_->setEchoMode(QLineEdit::Password);
    if (mail) {
        pass_->setText(mail->StoredPassword());
        user_->setText(mail->User);
        EngineTexts* texts = Engine<EngineTexts>();
        note_ = new QLabel(texts ? texts->LanguageText(kTextMailPasswordNote) : QString(), sentinelPage);
        note_->setObjectName(QStringLiteral("NoteLABEL"));
        // Two text lines high plus 2 pixels: with a font height of 16 that is 34. On a page
        // narrower than the edit's offset plus 10 the width stops at 0 instead of turning
        // negative.
        note_->setWordWrap(true);
        // Ends 10 pixels short of the page's edge, as the edits above do.
        note_->setGeometry(pass_->x(), 60, std::max(0, sentinelPage->width() - pass_->x() - 10), 2 * note_->fontMetrics().height() + 2);
        new FollowWidth(sentinelPage, note_, 10);
        note_->show();
    } else {
        pass_->setText(QStringLiteral("password"));
        user_->setText(QStringLiteral("username"));
    }
    // Taken after either branch has filled the edit, since OnDesignerUpdateSpeeder treats a text
    // that differs from this one as a new password.
    shownPassword_ = pass_->text();
    return trace.Result(true);
}

} // namespace sorvane
