// Database fields on the page: the fields of a dataset laid out with headers and bands, the DB-fields window
// beside the inspector, and a field dropped on the surface.
#include "WindowFixture.h"

#include "FR_DBSet.h"
#include "FR_Dock.h"
#include "FR_Fields.h"
#include "FR_Insp.h"
#include "FR_InsertFields.h"

#include "ComponentRegistry.h"
#include "MemTable.h"

#include <QAction>
#include <QDrag>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollArea>

namespace {

// A data module "DM" with the table Customers (ID, NAME, CODE shown 300 wide) and its report data source
// frCustomers; a module "Other" whose data source frOrders shows Orders. The report belongs to DM.
class ToolsFields : public WindowFixture
{
protected:
    // Both modules are registered as owners before their components, and the report is made a
    // child of DM. DM's names are therefore used bare, while Other's carry the module name, as the
    // band test expects.
    void SetUp() override
    {
        WindowFixture::SetUp();
        ComponentRegistry &registry = ComponentRegistry::instance();
        module.setObjectName(QStringLiteral("DM"));
        registry.registerOwner(&module, QStringLiteral("DM"));
        other.setObjectName(QStringLiteral("Other"));
        registry.registerOwner(&other, QStringLiteral("Other"));
        customers.LoadData({ TFieldDef(QStringLiteral("ID"), ftInteger), TFieldDef(QStringLiteral("NAME"), ftString, 30),
                               TFieldDef(QStringLiteral("CODE"), ftString, 10) },
            {});
        // CODE gets a display width and NAME a display label. The label "Customer" becomes NAME's
        // header text.
        customers.FieldByName(QStringLiteral("CODE"))->SetDisplayWidth(300);
        customers.FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Customer"));
        orders.LoadData({ TFieldDef(QStringLiteral("TOTAL"), ftFloat) }, {});
        registry.registerComponent(&module, &customers, QStringLiteral("Customers"));
        frCustomers.SetDataSet(&customers);
        registry.registerComponent(&module, &frCustomers, QStringLiteral("frCustomers"));
        registry.registerComponent(&other, &orders, QStringLiteral("Orders"));
        frOrders.SetDataSet(&orders);
        registry.registerComponent(&other, &frOrders, QStringLiteral("frOrders"));
        report.setParent(&module);
        // The insert-fields dialog is swapped for a stub that counts its calls, fills the caller's
        // choice from choice and returns answer. Tests set the outcome with choose and answer, and
        // the original hook is kept for TearDown.
        saved = TfrDesignerForm::InsertFieldsDialog;
        TfrDesignerForm::InsertFieldsDialog = [this](TfrInsertFieldsChoice &c) {
            ++dialogShown;
            c = choice;
            return answer;
        };
    }
    void TearDown() override
    {
        // The dialog hook is restored first, then the fixture is torn down, then the report leaves
        // DM before both modules are unregistered.
        TfrDesignerForm::InsertFieldsDialog = saved;
        WindowFixture::TearDown();
        report.setParent(nullptr);
        ComponentRegistry::instance().unregister(&module);
        ComponentRegistry::instance().unregister(&other);
    }

    // Arguments follow the choice's order: dataset, its name as listed, field names, horizontal
    // layout, headers, bands.
    void choose(TDataSet *dataset, const QString &name, QStringList fields, bool horizontal, bool headers, bool bands)
    {
        choice = { dataset, name, std::move(fields), horizontal, headers, bands };
    }
    // Text objects in page order. After a row insertion with headers, each header sits at an even
    // index with its field right after it.
    std::vector<TfrMemoView *> texts() const
    {
        std::vector<TfrMemoView *> out;
        for (int i = 0; i < page->ObjectCount(); ++i)
            if (auto *m = dynamic_cast<TfrMemoView *>(page->Object(i)))
                out.push_back(m);
        return out;
    }
    // Widths as the layout measures them: in the object's font, cut to whole grid steps.
    static int measured(const QString &text, bool bold, int step)
    {
        TfrFont font;
        font.Style = bold ? 2 : 0;
        return QFontMetrics(font.toQFont(font.pixelHeight())).horizontalAdvance(text) / step * step;
    }
    static int equalsWidth(int count, int step)
    {
        TfrFont font;
        // The count is multiplied before the division, so the whole run is cut once. For example,
        // 11 characters of 7 pixels give 77, cut to 76 with step 4.
        return count * QFontMetrics(font.toQFont(font.pixelHeight())).horizontalAdvance(u'=') / step * step;
    }

    QObject module, other;
    TMemTable customers, orders;
    TfrDBDataSet frCustomers, frOrders;
    TfrInsertFieldsChoice choice;
    // Starts true, so the stub accepts the choice unless a test turns it off.
    bool answer = true;
    int dialogShown = 0;
    std::function<bool(TfrInsertFieldsChoice &)> saved;
};

// A horizontal insertion with headers and no bands gives a bold header row at the printable top
// and the fields 72 below it: three pairs, six text objects in all.
TEST_F(ToolsFields, HorizontalWithHeadersGivesBoldHeadersAndTheFieldsBelowThem)
{
    TfrDesignerForm &d = open();
    const int left = page->PrintAreaLeft(), top = page->PrintAreaTop();
    choose(&customers, QStringLiteral("Customers"), { "ID", "NAME", "CODE" }, true, true, false);
    // The menu holds one action, which runs the insertion and shows the stubbed dialog once.
    ASSERT_EQ(d.MastMenu->actions().size(), 1);
    d.MastMenu->actions().first()->trigger();
    ASSERT_EQ(dialogShown, 1);
    const auto t = texts();
    ASSERT_EQ(t.size(), 6u);
    const QString headers[] = { "ID", "Customer", "CODE" };
    // Field widths counted in '=' characters: ID 11, NAME 30, CODE 6.
    const int widths[] = { 11, 30, 6 };
    const char *fields[] = { "ID", "NAME", "CODE" };
    int x = left;
    for (int i = 0; i < 3; ++i) {
        const TfrMemoView *h = t[size_t(2 * i)], *v = t[size_t(2 * i + 1)];
        EXPECT_EQ(h->Memo, QStringList { headers[i] });
        EXPECT_EQ(h->Font.Style, 2);
        // A header is its text plus three spaces, measured bold, cut to steps of 4, and 18 high.
        EXPECT_EQ(bounds(h), QRect(x, top, measured(headers[i] + "   ", true, 4), 18)) << i;
        EXPECT_EQ(v->Memo, QStringList { QStringLiteral("[Customers.\"%1\"]").arg(fields[i]) });
        EXPECT_EQ(v->Font.Style, 0);
        // A field is as wide as its run of '=' characters, for example NAME as 30 of them cut to a
        // multiple of 4.
        EXPECT_EQ(bounds(v), QRect(x, top + 72, equalsWidth(widths[i], 4), 18)) << i;
        EXPECT_TRUE(h->IsSelected && v->IsSelected);
        // The next column starts 4 pixels after this field's right edge, so columns follow the
        // field widths, not the headers.
        x += 4 + v->Width;
    }
    d.Undo();
    EXPECT_EQ(page->ObjectCount(), 0) << "the insertion is one undo step";
}

// Without headers or bands each field gets its own row, 22 apart: 18 high plus a gap of 4.
TEST_F(ToolsFields, VerticalLayoutsGoDownTheGrid)
{
    TfrDesignerForm &d = open();
    const int left = page->PrintAreaLeft(), top = page->PrintAreaTop();
    // MISSING is not a Customers field, yet it still gets a text object 6 characters wide.
    choose(&customers, QStringLiteral("Customers"), { "ID", "CODE", "MISSING" }, false, false, false);
    d.InsertDBFields();
    auto t = texts();
    ASSERT_EQ(t.size(), 3u);
    const int widths[] = { 11, 6, 6 };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bounds(t[size_t(i)]), QRect(left, top + i * 22, measured(QString(widths[i], u'='), false, 4), 18)) << i;
    EXPECT_EQ(t[2]->Memo, QStringList { QStringLiteral("[Customers.\"MISSING\"]") }) << "a field the dataset lacks";

    page->ClearObjects();
    // The page is selected again after its objects are cleared, before the next insertion.
    d.SetCurPage(0);
    // Vertical with headers: the header comes first and the field goes 8 pixels to its right on
    // the same row.
    choose(&customers, QStringLiteral("Customers"), { "MISSING" }, false, true, false);
    d.InsertDBFields();
    t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->Memo, QStringList { QStringLiteral("MISSING") }) << "headed by its list text";
    EXPECT_EQ(t[1]->Left, left + 8 + t[0]->Width) << "the field beside its header";
    EXPECT_EQ(t[1]->Width, equalsWidth(6, 4));
}

TEST_F(ToolsFields, ARowWiderThanThePageIsSqueezedUnlessThePageHasNoWidth)
{
    TfrDesignerForm &d = open();
    const int left = page->PrintAreaLeft();
    // Six NAME fields, each 30 '=' wide, make a row wider than the printable area.
    const QStringList many = { "NAME", "NAME", "NAME", "NAME", "NAME", "NAME" };
    choose(&customers, QStringLiteral("Customers"), many, true, true, false);
    d.InsertDBFields();
    auto t = texts();
    ASSERT_EQ(t.size(), 12u);
    const int dataWidth = equalsWidth(30, 4), headerWidth = measured(QStringLiteral("Customer   "), true, 4);
    // The row's right edge: six fields and five gaps of 4.
    const int right = left + 6 * dataWidth + 5 * 4;
    const int printable = page->PrintAreaRight() - left;
    ASSERT_LT(printable, right);
    // The squeeze factor is the row's right edge over the printable width, and each offset from
    // left and each width is divided by it. For example, with k = 1.25 the third field starts 2 *
    // (dataWidth + 4) / 1.25 after left, before rounding.
    const double k = double(right) / printable;
    for (int i = 0; i < 6; ++i) {
        const TfrMemoView *h = t[size_t(2 * i)], *v = t[size_t(2 * i + 1)];
        const int x = DesignGeometry::RoundEven(i * (dataWidth + 4) / k) + left;
        EXPECT_EQ(v->Left, x) << i;
        EXPECT_EQ(v->Width, DesignGeometry::RoundEven(dataWidth / k)) << i;
        EXPECT_EQ(h->Left, x) << i;
        EXPECT_EQ(h->Width, std::min(headerWidth, v->Width)) << "a header is never wider than its field";
        EXPECT_LE(v->Left + v->Width, page->PrintAreaRight());
    }

    // No printable width at all: the objects keep their widths.
    page->ClearObjects();
    // A left margin of 500 and a right margin 400 short of the paper width leave no printable
    // width, as the assertion checks.
    page->LeftMargin = 500;
    page->RightMargin = page->PrnInfo.PaperWidthUnits - 400;
    d.SetCurPage(0);
    ASSERT_LE(page->PrintAreaRight() - page->PrintAreaLeft(), 0);
    d.InsertDBFields();
    t = texts();
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(t[1]->Width, dataWidth);
    // The second field sits at 500 plus one unscaled field and a gap of 4.
    EXPECT_EQ(t[3]->Left, 500 + dataWidth + 4);
}

// Bands are added only when the choice asks for them. Each expected pair gives an added band's
// type and its offset from the printable top.
TEST_F(ToolsFields, BandsAreAddedWithTheDataSourceNamedAsTheReportSeesIt)
{
    struct Case
    {
        const char *what;
        bool horizontal, headers, pageHeaderThere;
        TDataSet *dataset;
        QString datasetName;
        std::vector<std::pair<int, int>> bands; // type, top offset from the printable top
        QString source;
    } cases[] = {
        { "headers in a row", true, true, false, &customers, "Customers", { { btPageHeader, 0 }, { btMasterData, 72 } },
            "frCustomers" },
        { "a page header there already", true, true, true, &customers, "Customers", { { btMasterData, 72 } },
            "frCustomers" },
        { "vertical", false, true, false, &customers, "Customers", { { btMasterData, 0 } }, "frCustomers" },
        { "a source of another module", true, false, false, &orders, "Other.Orders", { { btMasterData, 0 } },
            "Other.frOrders" },
    };
    TfrDesignerForm &d = open();
    const int top = page->PrintAreaTop();
    for (const Case &c : cases) {
        page->ClearObjects();
        if (c.pageHeaderThere)
            band(btPageHeader, 0, 30, "Existing");
        d.SetCurPage(0);
        choose(c.dataset, c.datasetName, { "ID" }, c.horizontal, c.headers, true);
        d.InsertDBFields();
        std::vector<TfrBandView *> added;
        for (int i = 0; i < page->ObjectCount(); ++i)
            if (auto *b = dynamic_cast<TfrBandView *>(page->Object(i)); b && b->Name != "Existing")
                added.push_back(b);
        ASSERT_EQ(added.size(), c.bands.size()) << c.what;
        for (size_t i = 0; i < added.size(); ++i) {
            EXPECT_EQ(added[i]->GetBandType(), c.bands[i].first) << c.what;
            // The master-data band sits on the field row: 72 down with headers in a row, at the
            // top otherwise.
            EXPECT_EQ(added[i]->Top, top + c.bands[i].second) << c.what;
            EXPECT_EQ(added[i]->Height, 18) << c.what;
            EXPECT_TRUE(added[i]->IsSelected);
        }
        // The last added band is the master-data band. Its FormatText names the report data
        // source, with the module prefixed for a source outside DM.
        EXPECT_EQ(added.back()->FormatText, c.source) << c.what;
        EXPECT_EQ(page->Object(0)->TypeCode, 2) << "bands come first";
    }
}

// Three choices give nothing to insert: the dialog refused, an empty dataset name, and no fields.
TEST_F(ToolsFields, NothingIsInsertedWithoutAChoiceOrOnADialogPage)
{
    TfrDesignerForm &d = open();
    struct Case
    {
        const char *what;
        bool answer;
        QString dataset;
        QStringList fields;
    } cases[] = {
        { "cancelled", false, "Customers", { "ID" } },
        { "no dataset", true, "", { "ID" } },
        { "no field chosen", true, "Customers", {} },
    };
    for (const Case &c : cases) {
        answer = c.answer;
        choose(&customers, c.dataset, c.fields, true, true, true);
        d.InsertDBFields();
        EXPECT_EQ(page->ObjectCount(), 0) << c.what;
    }
    // Nothing was inserted, so no undo step was recorded either.
    EXPECT_EQ(d.UndoCount(), 0);
    answer = true;
    report.Pages().Add();
    // Page 1 gets Type 1, the dialog-page type the check below relies on.
    report.Pages().GetPage(1)->Type = 1;
    d.SetCurPage(1);
    // Compared with the count so far, since the cases above went through the stubbed dialog.
    const int shown = dialogShown;
    d.InsertDBFields();
    EXPECT_EQ(dialogShown, shown) << "a dialog page takes no fields";
}

TEST_F(ToolsFields, InsertShowsTheFieldsWindowOnlyWithoutModifiersOnAReportPage)
{
    // The window's saved state says closed, so it is not created when the designer opens.
    TRegIniFile(EngineRegistryKey()).WriteBool(QStringLiteral("Form\\TfrInsFieldsForm"), QStringLiteral("isVisible"), false);
    TfrDesignerForm &d = open();
    ASSERT_EQ(d.FieldsWindow(), nullptr) << "the registry said it was closed";
    // Insert with Alt, Shift or Ctrl held opens nothing.
    for (Qt::KeyboardModifiers mods : { Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
             Qt::KeyboardModifiers(Qt::ControlModifier) }) {
        key(Qt::Key_Insert, mods);
        EXPECT_EQ(d.FieldsWindow(), nullptr) << int(mods);
    }
    report.Pages().Add();
    report.Pages().GetPage(1)->Type = 1;
    d.SetCurPage(1);
    key(Qt::Key_Insert);
    EXPECT_EQ(d.FieldsWindow(), nullptr) << "not on a dialog page";
    d.SetCurPage(0);
    key(Qt::Key_Insert);
    ASSERT_NE(d.FieldsWindow(), nullptr);
    EXPECT_TRUE(d.FieldsWindow()->isVisible());

    // aboutToShow lets the menu update its items. Pan8 is checked while the window is open.
    emit d.ToolbarsMenu->aboutToShow();
    EXPECT_TRUE(d.Pan8->isChecked());
    d.Pan8->trigger();
    EXPECT_EQ(d.FieldsWindow(), nullptr) << "the toolbar menu's item closes it";
}

TEST_F(ToolsFields, TheFieldsWindowSharesTheScrollBoxHeightWithTheInspector)
{
    TfrDesignerForm &d = open();
    TfrInsFieldsForm *fields = d.FieldsWindow();
    ASSERT_NE(fields, nullptr) << "shown at start by default";
    ASSERT_TRUE(d.InspForm->isVisible());
    // The stack starts one pixel above the scroll box's global top, and total is the scroll box
    // height the two windows share.
    const int top = d.ScrollBox1->mapToGlobal(QPoint(0, 0)).y() - 1, total = d.ScrollBox1->height();
    // The fields window starts at the inspector's x, below it, which makes the two a stack to
    // align.
    fields->setGeometry(d.InspForm->x(), top + 300, 160, 150);
    d.InspForm->setGeometry(d.InspForm->x(), top + 10, d.InspForm->width(), 200);
    // The windows are stacked frame on frame.
    const int own = fields->frameGeometry().height();
    d.AlignFieldsWindow();
    EXPECT_EQ(d.InspForm->frameGeometry().top(), top);
    // The inspector takes what the fields window's frame leaves of the total.
    EXPECT_EQ(d.InspForm->frameGeometry().height(), total - own);
    EXPECT_EQ(fields->frameGeometry().top(), top + total - own);
    EXPECT_EQ(fields->frameGeometry().height(), own) << "the DB-fields window keeps its height";
    EXPECT_EQ(fields->height(), 150);

    // Moved 50 pixels right of the inspector, the window is out of its column and left where it
    // is.
    fields->setGeometry(d.InspForm->x() + d.InspForm->width() + 50, top + 400, 160, 150);
    d.AlignFieldsWindow();
    EXPECT_EQ(fields->geometry().top(), top + 400) << "windows apart stay where they are";
}

TEST_F(ToolsFields, ARolledUpWindowLeavesTheOtherOneTheScrollBoxHeight)
{
    TfrDesignerForm &d = open();
    TfrInsFieldsForm *fields = d.FieldsWindow();
    ASSERT_NE(fields, nullptr);
    const int top = d.ScrollBox1->mapToGlobal(QPoint(0, 0)).y() - 1, total = d.ScrollBox1->height();
    fields->setGeometry(d.InspForm->x(), top + 300, 160, fields->height());
    d.InspForm->setGeometry(d.InspForm->x(), top + 10, d.InspForm->width(), 200);
    // Aligned first, so both windows are stacked before any rolling.
    d.AlignFieldsWindow();
    // Heights with the frames, on which the windows are stacked; a rolled-up window keeps only its frame.
    auto heights = [&] { return std::pair(d.InspForm->frameGeometry().height(), fields->frameGeometry().height()); };
    const int own = fields->frameGeometry().height();
    // Frame-only heights, which are what each window keeps when rolled up.
    const int bareInspector = d.InspForm->frameGeometry().height() - d.InspForm->height();
    const int bareFields = own - fields->height();
    // A double-click on the caption, at y -5 above the client area, rolls a window up or down.
    auto captionDoubleClick = [](QWidget *window) {
        QMouseEvent e(QEvent::NonClientAreaMouseButtonDblClick, QPointF(10, -5), QPointF(10, -5), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
    };

    captionDoubleClick(d.InspForm);
    EXPECT_EQ(heights(), std::pair(bareInspector, own)) << "the rolled-up inspector keeps no height";
    EXPECT_EQ(d.InspForm->height(), 0);
    // The fields window stays at the bottom of the stack.
    EXPECT_EQ(fields->frameGeometry().top(), top + total - own);
    captionDoubleClick(d.InspForm);
    EXPECT_EQ(heights(), std::pair(total - own, own));

    captionDoubleClick(fields);
    EXPECT_EQ(heights(), std::pair(total - bareFields, bareFields))
        << "the rolled-up fields window leaves the inspector all of it";
    EXPECT_EQ(d.InspForm->frameGeometry().top(), top);
    EXPECT_FALSE(fields->DatasetsLB->isVisible());
    captionDoubleClick(fields);
    EXPECT_EQ(heights(), std::pair(total - own, own));

    // Rolled up again, then Insert unrolls the open window instead of making a new one.
    captionDoubleClick(fields);
    key(Qt::Key_Insert);
    EXPECT_EQ(d.FieldsWindow(), fields);
    EXPECT_EQ(fields->frameGeometry().height(), own) << "Insert unrolls the open window";
    EXPECT_TRUE(fields->DatasetsLB->isVisible());
}

TEST_F(ToolsFields, AFieldDraggedFromTheFieldsWindowIsDroppedAsItsExpression)
{
    TfrDesignerForm &d = open();
    TfrInsFieldsForm *fields = d.FieldsWindow();
    ASSERT_NE(fields, nullptr);
    // Finds the row by its exact text and clicks its centre; a missing or duplicated row fails
    // here.
    auto clickRow = [](QListWidget *list, const char *text) {
        const QList<QListWidgetItem *> found = list->findItems(QLatin1String(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    };
    // Choosing the dataset fills the fields list, and NAME is then chosen from it.
    clickRow(fields->DatasetsLB, "Customers");
    clickRow(fields->FieldsLB, "NAME");

    // The drag starts in the list as the mouse leaves the row with the button held; the platform ends it at once,
    // so its data is taken from the drag it left and carried over the surface by hand.
    QWidget *rows = fields->FieldsLB->viewport();
    const QPoint from = fields->FieldsLB->visualItemRect(fields->FieldsLB->currentItem()).center();
    QTest::mousePress(rows, Qt::LeftButton, {}, from);
    // The first move stays within the drag distance; the second goes past startDragDistance, so
    // the drag starts.
    for (const QPoint &to : { from + QPoint(0, 1), from + QPoint(0, QApplication::startDragDistance() + 5) }) {
        QMouseEvent move(QEvent::MouseMove, to, rows->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rows, &move);
    }
    QTest::mouseRelease(rows, Qt::LeftButton, {}, from);
    const QDrag *drag = fields->FieldsLB->findChild<QDrag *>();
    ASSERT_NE(drag, nullptr) << "the drag started";
    QMimeData dragged;
    // Every format is copied, so the surface sees exactly what the list put on the drag.
    for (const QString &format : drag->mimeData()->formats())
        dragged.setData(format, drag->mimeData()->data(format));
    QMimeData *data = &dragged;

    TfrDesignerPage *surface = d.PageView;
    // The enter must be accepted for the move and the drop to follow.
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(103, 61), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_TRUE(surface->GhostShown);
    // (103, 61) snaps to (100, 60). The 96 by 18 ghost starts 4 pixels up and left of that point,
    // at (96, 56).
    EXPECT_EQ(surface->ActionRect, QRect(96, 56, 96, 18)) << "the ghost follows the snapped point, 4 up and left";
    QDropEvent drop(QPoint(103, 61), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(surface->GhostShown);

    auto t = texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->Memo, QStringList { QStringLiteral("[Customers.\"NAME\"]") });
    EXPECT_EQ(bounds(t[0]), QRect(96, 56, 96, 18));
    // The drop recorded exactly one undo step.
    EXPECT_EQ(d.UndoCount(), 1);
    d.Undo();
    EXPECT_EQ(page->ObjectCount(), 0) << "the drop is one undo step";
    d.Redo();
    t = texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->Memo, QStringList { QStringLiteral("[Customers.\"NAME\"]") }) << "redone with its field";

    // A text dragged in from elsewhere is refused.
    QMimeData foreign;
    // Plain text in the same form as the field text is still refused, so only the list's own drag
    // data is taken.
    foreign.setText(QStringLiteral("Customers.\"ID\""));
    QDragEnterEvent other(QPoint(40, 40), Qt::CopyAction, &foreign, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(ToolsFields, AFieldDroppedBecomesATextObjectHoldingItsExpression)
{
    TfrDesignerForm &d = open();
    // DropField takes a surface point and the field text without brackets; the new object holds
    // that text inside brackets.
    d.DropField(QPoint(103, 61), QStringLiteral("Customers.\"NAME\""));
    auto t = texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->Memo, QStringList { QStringLiteral("[Customers.\"NAME\"]") });
    EXPECT_EQ(bounds(t[0]), QRect(96, 56, 96, 18)) << "at the snapped point, 4 pixels up and left";
    EXPECT_EQ(d.ToolTag(), -1) << "the select tool again";
    d.Undo();
    EXPECT_EQ(page->ObjectCount(), 0);

    // With insertion forbidden by the designer restrictions, the same drop adds nothing.
    DesignerRestrictions = drNoInsert;
    d.DropField(QPoint(103, 61), QStringLiteral("Customers.\"NAME\""));
    EXPECT_EQ(page->ObjectCount(), 0) << "insertion is forbidden";
}

} // namespace
