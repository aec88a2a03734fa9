// The Alert and Log sentinels' designer page against a running engine: new
// alerts and logs made from the name box get numbered names, a rename keeps
// the alert (log) and every link to it, a deletion takes the speeder (and a
// log its place in the log list) away; the designer's link list follows
// each change, and all of it comes back after a restart. The speeder's own
// editor follows the width of its page.
#include "../engine/engine_fixture.h"
#include "../settings/qstring_print.h"
#include "qm_log.h"
#include "sorv_designer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QTreeWidget>

using namespace sorvane;
using namespace sorvane::test;

namespace {

struct Keeper {
    const char* sentinel;
    const char* baseName;
    const char* linkList;  // the designer's list that links speeders to it
    const char* editor;    // the speeder's own page
    uint32_t (*ownedId)(_speeder*);
    uint32_t (*linkedId)(const _speeder*);
};

const Keeper kKeepers[] = {
    {"Alert Sentinel", "alert", "AlertCOMBO", "T_alertedit", [](_speeder* s) { return dynamic_cast<AlertOwner*>(s)->OwnedAlert()->AlertID(); },
     [](const _speeder* s) { return s->AlertID; }},
    {"Log Sentinel", "log", "LogCOMBO", "T_logedit", [](_speeder* s) { return dynamic_cast<LogOwner*>(s)->OwnedLog()->LogID(); },
     [](const _speeder* s) { return s->LogID; }},
};

void PrintTo(const Keeper& k, std::ostream* out) { *out << k.sentinel; }

struct KeeperPageTest : EngineFixture, ::testing::WithParamInterface<Keeper> {
    static TDESIGNER* Open(TPULSE& e)
    {
        e.MenuItem("DesignerMENU")->trigger();
        QCoreApplication::processEvents();
        return e.Designer();
    }
    static QComboBox* NameBox(TDESIGNER* d) { return d->SentinelPanel()->findChild<QComboBox*>("SpeederNameCOMBO"); }
    static QStringList Items(const QComboBox* list)
    {
        QStringList items;
        for (int k = 0; k < list->count(); ++k)
            items << list->itemText(k);
        return items;
    }
    static QStringList Names(const _sentinel* t)
    {
        QStringList names;
        for (const _speeder* s : t->Speeders())
            names << s->Name;
        return names;
    }
    // The first speeder of another sentinel that can be linked.
    static _speeder* Linkable(TPULSE& e)
    {
        for (_sentinel* t : e.KSentinels)
            for (_speeder* s : t->Speeders())
                if (!s->Unsupported.Has(SPEEDER_ALERTED) && !s->Unsupported.Has(SPEEDER_LOGGED))
                    return s;
        return nullptr;
    }
};

} // namespace

TEST_P(KeeperPageTest, AddsRenamesAndDeletesThroughThePageAndKeepsItAfterARestart)
{
    const Keeper& k = GetParam();
    const QString base = QString::fromLatin1(k.baseName);
    uint32_t renamedId = 0;
    QString linkedSentinel, linkedName;
    {
        auto engine = Start();
        TDESIGNER* d = Open(*engine);
        _sentinel* t = Named(*engine, k.sentinel);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->SpeederCount(), 0);
        auto* links = d->findChild<QComboBox*>(k.linkList);
        ASSERT_NE(links, nullptr);

        d->SelectNodes({d->NodeOf(t)});
        ASSERT_NE(NameBox(d), nullptr);
        EXPECT_EQ(NameBox(d)->currentText(), base);
        d->AddSPEEDClick();
        d->SelectNodes({d->NodeOf(t)});
        d->AddSPEEDClick();
        EXPECT_EQ(Names(t), (QStringList{base + "1", base + "2"}));
        EXPECT_EQ(Items(links), Names(t));
        // The new speeder is on the sentinel, and selected in the tree.
        _speeder* second = t->Speeders()[1];
        EXPECT_EQ(second->NickLabel()->text(), base + "2");
        EXPECT_TRUE(second->NickLabel()->isVisibleTo(t));
        EXPECT_EQ(d->Tree()->selectedItems(), QList<QTreeWidgetItem*>{d->NodeOf(second)});
        if (base == "log") {
            EXPECT_EQ(EngineLogMux()->Count(), 2);
        }

        // Its editor spans the speeder page and follows the page's width.
        auto* editor = d->SpeederPanel()->findChild<QWidget*>(k.editor);
        ASSERT_NE(editor, nullptr);
        const int panelWidth = d->SpeederPanel()->width();
        EXPECT_EQ(editor->width(), panelWidth - 10);
        d->resize(d->width() + 120, d->height());
        QCoreApplication::processEvents();
        EXPECT_GT(d->SpeederPanel()->width(), panelWidth);
        EXPECT_EQ(editor->width(), d->SpeederPanel()->width() - 10);

        // The selected speeder's name is in the box; updating renames it.
        EXPECT_EQ(NameBox(d)->currentText(), base + "2");
        renamedId = k.ownedId(second);
        NameBox(d)->setEditText("night watch");
        d->UpdateSPEEDClick();
        EXPECT_EQ(second->Name, "night watch");
        EXPECT_EQ(second->NickLabel()->text(), "night watch");
        EXPECT_EQ(d->NodeOf(second)->text(0), "night watch");
        EXPECT_EQ(k.ownedId(second), renamedId);
        // A name another speeder has is numbered.
        d->SelectNodes({d->NodeOf(t->Speeders()[0])});
        NameBox(d)->setEditText("Night Watch");
        d->UpdateSPEEDClick();
        EXPECT_EQ(t->Speeders()[0]->Name, "Night Watch1");
        EXPECT_EQ(Items(links), (QStringList{"Night Watch1", "night watch"}));

        // A readout linked through the designer's list.
        _speeder* linked = Linkable(*engine);
        ASSERT_NE(linked, nullptr);
        linkedSentinel = linked->Sentinel()->Name;
        linkedName = linked->Name;
        d->SelectNodes({d->NodeOf(linked)});
        links->setCurrentIndex(1);
        EXPECT_EQ(k.linkedId(linked), renamedId);

        // Deleting the first one; the list follows.
        d->SelectNodes({d->NodeOf(t->Speeders()[0])});
        d->DestroySPEEDClick();
        EXPECT_EQ(Names(t), QStringList{"night watch"});
        EXPECT_EQ(Items(links), QStringList{"night watch"});
        if (base == "log") {
            EXPECT_EQ(EngineLogMux()->Count(), 1);
        }
        engine->FormClose();
    }
    auto engine = Start();
    _sentinel* t = Named(*engine, k.sentinel);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(Names(t), QStringList{"night watch"});
    EXPECT_EQ(k.ownedId(t->Speeders()[0]), renamedId);
    _result found = _OK;
    _sentinel* other = Named(*engine, linkedSentinel);
    ASSERT_NE(other, nullptr);
    _speeder* linked = other->KERNEL_GetSpeeder(other->FindSpeeder(linkedName, true, found));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(k.linkedId(linked), renamedId);
    // Leave the settings as they were for the other tests.
    TDESIGNER* d = Open(*engine);
    d->SelectNodes({d->NodeOf(linked)});
    d->findChild<QComboBox*>(k.linkList)->setCurrentIndex(-1);
    linked->AttachAlert(0);
    linked->AttachLog(0);
    d->SelectNodes({d->NodeOf(t->Speeders()[0])});
    d->DestroySPEEDClick();
    EXPECT_EQ(t->SpeederCount(), 0);
    engine->FormClose();
}

INSTANTIATE_TEST_SUITE_P(AlertAndLog, KeeperPageTest, ::testing::ValuesIn(kKeepers),
                         [](const auto& info) { return std::string(info.param.baseName); });
