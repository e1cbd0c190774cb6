// The band tool of the Objects toolbar: a click on the page asks for the band's type in the band types dialog and
// inserts a band of that type, named from it, among the bands in their order, selected, as one undo step.
#include "WindowFixture.h"

#include "FR_BTyp.h"
#include "FR_BndEd.h"
#include "FR_Class.h"

#include "ModalAnswer.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

// The names the types give their bands, type by type.
const char *const BandBaseNames[btNone] = { "ReportTitle", "ReportSummary", "PageHeader", "PageFooter", "MasterHeader",
    "MasterData", "MasterFooter", "DetailHeader", "DetailData", "DetailFooter", "SubdetailHeader", "SubdetailData",
    "SubdetailFooter", "Overlay", "ColumnHeader", "ColumnFooter", "GroupHeader", "GroupFooter", "CrossHeader",
    "CrossData", "CrossFooter", "Child" };

// The types a page may hold many bands of: headers, data and footers of the data levels and of groups, and children.
const std::set<int> RepeatableTypes { btMasterHeader, btMasterData, btMasterFooter, btDetailHeader, btDetailData,
    btDetailFooter, btSubDetailHeader, btSubDetailData, btSubDetailFooter, btGroupHeader, btGroupFooter, btChild };

class WindowBandTool : public WindowFixture
{
protected:
    // The types the band types dialog offered, and what it answered.
    struct TOffer
    {
        bool shown = false;
        std::set<int> enabled;
    };

    // Clicks the page at `at` with the band tool; the dialog, once up, chooses `type` when it offers it and is
    // cancelled otherwise. An editor that opens after the insertion is cancelled and its class recorded.
    TOffer insertWithTool(int type, QPoint at, QString *editorShown = nullptr)
    {
        TOffer offer;
        ModalAnswer choose([] { return activeModal<TfrBandTypesForm>() != nullptr; },
            [&offer, type] {
                TfrBandTypesForm *form = activeModal<TfrBandTypesForm>();
                offer.shown = true;
                for (QRadioButton *b : form->GB1->findChildren<QRadioButton *>())
                    if (b->isEnabled())
                        offer.enabled.insert(b->objectName().mid(8).toInt());
                auto *button = form->GB1->findChild<QRadioButton *>(QStringLiteral("BandType%1").arg(type));
                if (button && button->isEnabled()) {
                    button->click();
                    form->Button1->click();
                } else {
                    form->Button2->click();
                }
            });
        ModalAnswer editor(
            [] {
                QWidget *modal = QApplication::activeModalWidget();
                return modal && !qobject_cast<TfrBandTypesForm *>(modal);
            },
            [editorShown] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (editorShown)
                    *editorShown = QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            });
        pressTool("OB3");
        hover(at);
        click(at);
        return offer;
    }
    // Bands stand before the other objects, the first overlay band at the head and cross bands at the end of the
    // band block.
    static void expectBandOrder(const TfrPage &p)
    {
        int bands = 0;
        while (bands < p.ObjectCount() && p.Object(bands)->TypeCode == 2)
            ++bands;
        for (int i = bands; i < p.ObjectCount(); ++i)
            EXPECT_NE(p.Object(i)->TypeCode, 2) << "a band after the other objects at " << i;
        bool crossSeen = false;
        bool overlaySeen = false;
        for (int i = 0; i < bands; ++i) {
            const auto *b = static_cast<const TfrBandView *>(p.Object(i));
            if (b->GetBandType() == btOverlay && !overlaySeen) {
                EXPECT_EQ(i, 0) << "the first overlay band leads";
                overlaySeen = true;
            }
            if (b->IsCrossBand())
                crossSeen = true;
            else
                EXPECT_FALSE(crossSeen) << "a cross band before " << b->Name.toStdString();
        }
    }
    static std::vector<std::pair<QString, int>> bandsOf(const TfrPage &p)
    {
        std::vector<std::pair<QString, int>> list;
        for (int i = 0; i < p.ObjectCount(); ++i)
            if (const auto *b = dynamic_cast<const TfrBandView *>(p.Object(i)))
                list.emplace_back(b->Name, b->GetBandType());
        return list;
    }
};

TEST_F(WindowBandTool, InsertsABandOfEveryTypeThePageAllowsAndTheyAreSavedAndLoadedBack)
{
    memo(300, 900, 120, 20, "Note");
    TfrDesignerForm &d = open();
    ASSERT_TRUE(d.EditAfterInsert) << "the window's own default: the new band's editor follows";

    for (int type = 0; type < btNone; ++type) {
        SCOPED_TRACE(BandBaseNames[type]);
        const int objects = page->ObjectCount();
        const int undo = d.UndoCount();
        QString editor;
        const TOffer offer = insertWithTool(type, QPoint(40, 20 + 36 * type), &editor);
        ASSERT_TRUE(offer.shown) << "the band tool opens the band types dialog";
        // On a page of no subreport every type is offered, but for those a page holds once and holds already.
        std::set<int> expected;
        for (int t = 0; t < btNone; ++t)
            if (t >= type || RepeatableTypes.count(t))
                expected.insert(t);
        EXPECT_EQ(offer.enabled, expected);
        ASSERT_EQ(page->ObjectCount(), objects + 1);
        auto *band = dynamic_cast<TfrBandView *>(d.TopSelected());
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->GetBandType(), type);
        EXPECT_EQ(band->Name, QLatin1String(BandBaseNames[type]) + u'1');
        EXPECT_EQ(d.PageView->SelectedCount, 1);
        EXPECT_EQ(d.UndoCount(), undo + 1);
        EXPECT_EQ(d.UndoBuffer.back().Action, acInsert);
        EXPECT_EQ(d.ToolTag(), -1) << "the select tool is back";
        expectBandOrder(*page);
        if (type == btMasterData) {
            EXPECT_EQ(editor, QStringLiteral("TfrBandEditorForm")) << "a data band's source is asked for at once";
        }
    }
    EXPECT_TRUE(report.Modified);

    // The page holds one band of every type now: those it may hold once are no longer offered, and Cancel
    // inserts nothing.
    const int objects = page->ObjectCount();
    const int undo = d.UndoCount();
    const TOffer last = insertWithTool(btReportTitle, QPoint(40, 700));
    ASSERT_TRUE(last.shown);
    EXPECT_FALSE(last.enabled.count(btReportTitle));
    EXPECT_FALSE(last.enabled.count(btPageHeader));
    EXPECT_TRUE(last.enabled.count(btMasterData));
    EXPECT_TRUE(last.enabled.count(btGroupHeader));
    EXPECT_EQ(page->ObjectCount(), objects);
    EXPECT_EQ(d.UndoCount(), undo);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bands.frf"));
    dialogs.answerSave(file);
    d.N20->trigger();
    ASSERT_FALSE(report.Modified);
    ASSERT_EQ(d.FileName, file);
    const auto inserted = bandsOf(*page);
    designer.reset();

    TfrReport loaded;
    ASSERT_TRUE(loaded.LoadReportFile(file));
    EXPECT_EQ(bandsOf(*loaded.Pages().GetPage(0)), inserted);
    EXPECT_EQ(inserted.size(), size_t(btNone));
}

TEST_F(WindowBandTool, OnASubreportsPageTheDialogKeepsThePageFramesAndGroupsToThePageThatPrintsIt)
{
    TfrDesignerForm &d = open();
    d.EditAfterInsert = false;
    pressTool("OB5");
    hover({ 40, 40 });
    click({ 40, 40 });
    ASSERT_EQ(report.Pages().GetCount(), 2);
    d.Tab1->setCurrentIndex(1);
    ASSERT_EQ(d.CurPage, 1);

    const TOffer offer = insertWithTool(btMasterData, QPoint(20, 60));
    ASSERT_TRUE(offer.shown);
    for (int type : { btReportTitle, btReportSummary, btPageHeader, btPageFooter, btColumnHeader, btColumnFooter,
             btGroupHeader, btGroupFooter })
        EXPECT_FALSE(offer.enabled.count(type)) << BandBaseNames[type];
    for (int type : { btMasterHeader, btMasterData, btOverlay, btCrossData, btChild })
        EXPECT_TRUE(offer.enabled.count(type)) << BandBaseNames[type];
    const TfrPage *sub = report.Pages().GetPage(1);
    ASSERT_EQ(sub->ObjectCount(), 1);
    EXPECT_EQ(static_cast<const TfrBandView *>(sub->Object(0))->GetBandType(), btMasterData);

    // Back on the page that prints the subreport every type is offered again.
    d.Tab1->setCurrentIndex(0);
    const TOffer main = insertWithTool(btPageHeader, QPoint(20, 300));
    EXPECT_EQ(main.enabled.size(), size_t(btNone));
    EXPECT_NE(report.FindViewByName(QStringLiteral("PageHeader1")), nullptr);
}

} // namespace
