/*
 * Drives the tree that takes the place of a QTabWidget's tab bar. SetPage ties a tree to a tab
 * widget: one top-level node per tab, the other tabs hidden. After that a selected node switches
 * the page and is reported through OnChange, while tab titles reach the nodes only when
 * UpdateNames runs. The last test takes the same path from outside, through the language
 * component.
 */
#include <qm_language.h>
#include <qm_options_tree.h>

#include <gtest/gtest.h>

#include <QTabBar>

#include <memory>

using namespace sorvane;

namespace {

// The tab widget owns the pages added to it, so releasing the returned pointer destroys them too.
std::unique_ptr<QTabWidget> Pages(int count)
{
    auto pages = std::make_unique<QTabWidget>();
    for (int i = 0; i < count; ++i)
        pages->addTab(new QWidget, QStringLiteral("page %1").arg(i));
    return pages;
}

std::vector<bool> VisibleTabs(const QTabWidget& pages)
{
    std::vector<bool> visible;
    for (int i = 0; i < pages.count(); ++i)
        visible.push_back(pages.isTabVisible(i));
    return visible;
}

} // namespace

TEST(OptionsTreeTest, OneNodePerPageAndOnlyTheActiveTabShown)
{
    auto pages = Pages(4);
    // Page 2 is made current first, so the index 0 seen later must come from SetPage and not from
    // the widget's start state.
    pages->setCurrentIndex(2);
    _otree tree;
    int changes = 0;
    tree.OnChange = [&](QTreeWidgetItem*) { ++changes; };
    tree.SetPage(pages.get());
    ASSERT_EQ(tree.topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tree.topLevelItem(i)->text(0), QStringLiteral("page %1").arg(i));
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(VisibleTabs(*pages), (std::vector<bool>{true, false, false, false}));
    // OnChange was attached before SetPage, so 0 shows that filling the tree and switching to the
    // first page are not reported as a user's choice.
    EXPECT_EQ(changes, 0);
}

TEST(OptionsTreeTest, SelectingANodeOrItsChildShowsItsPage)
{
    auto pages = Pages(4);
    _otree tree;
    tree.SetPage(pages.get());
    QTreeWidgetItem* selected = nullptr;
    tree.OnChange = [&](QTreeWidgetItem* node) { selected = node; };
    // The child has no tab of its own; selecting it must lead to the page of the top-level node
    // above it, here 2.
    auto* child = new QTreeWidgetItem(tree.topLevelItem(2), QStringList(QStringLiteral("icon 1")));

    tree.setCurrentItem(child);
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(VisibleTabs(*pages), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(selected, child);

    tree.setCurrentItem(tree.topLevelItem(1));
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(VisibleTabs(*pages), (std::vector<bool>{false, true, false, false}));

    // A node without a page changes nothing and tells nobody.
    selected = nullptr;
    // Four tabs take nodes 0 to 3, so this one lands at index 4, one past the last tab.
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("stray"))));
    tree.setCurrentItem(tree.topLevelItem(4));
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(selected, nullptr);
}

TEST(OptionsTreeTest, NamesAreReReadAndPagesCanChange)
{
    auto pages = Pages(3);
    _otree tree;
    // Before SetPage there are no tabs to read names from, and both calls must say so instead of
    // failing on a null page.
    EXPECT_EQ(tree.UpdateNames(), _ERROR);
    EXPECT_EQ(tree.KERNEL_Init(), _ERROR);
    tree.SetPage(pages.get());
    pages->setTabText(1, QStringLiteral("Seite 1"));
    EXPECT_EQ(tree.UpdateNames(), _OK);
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("Seite 1"));

    tree.addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("extra"))));
    EXPECT_EQ(tree.UpdateNames(), _OK); // stops at the node without a page
    EXPECT_EQ(tree.topLevelItem(3)->text(0), QStringLiteral("extra"));

    auto others = Pages(2);
    tree.SetPage(others.get());
    EXPECT_EQ(VisibleTabs(*pages), (std::vector<bool>{true, true, true})); // the old one is given back its tabs
    EXPECT_EQ(tree.topLevelItemCount(), 2);

    // The tree does not own the tab widget and must notice its end: Page() turns null instead of
    // dangling.
    others.reset();
    EXPECT_EQ(tree.Page(), nullptr);
    EXPECT_EQ(tree.UpdateNames(), _ERROR);
}

TEST(OptionsTreeTest, TheLanguageComponentRefreshesTheTree)
{
    QWidget form;
    form.setObjectName(QStringLiteral("OPTIONS"));
    // The form owns both the tab widget and the tree, so neither is deleted by hand.
    auto* pages = new QTabWidget(&form);
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("Page%1TAB").arg(i));
        pages->addTab(page, QStringLiteral("page %1").arg(i));
    }
    auto* tree = new _otree(&form);
    tree->setObjectName(QStringLiteral("OTREE"));
    tree->SetPage(pages);

    _language language;
    EXPECT_EQ(language.KERNEL_Translate(&form, QStringLiteral("Page2TAB"), QStringLiteral("Seite 2")), _OK);
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("page 2")); // not yet re-read
    // Translating the tree itself makes it read the tab titles again. It therefore has to come
    // after its pages, or the nodes keep the old names.
    EXPECT_EQ(language.KERNEL_Translate(&form, QStringLiteral("OTREE"), QStringLiteral("-")), _OK);
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Seite 2"));
}
