/*
 * Drives the report preview window, the embeddable preview panel and the progress window through
 * their public members and simulated input. The tests check page placement per zoom, scrolling,
 * keys, mouse dragging and clicks, page removal, saving, searching, painting and cancelling. Most
 * tests share a fixture that shows a window on the prepared pages of a fixture report, with a page
 * box of exactly BoxW x BoxH pixels, so expected rectangles and scroll values follow from those
 * constants and the paper size. The end-to-end fixture instead saves a template bound to a client
 * dataset and runs the report's own preview path, both modal and as an MDI sub-window. Zoom state
 * shared by all windows of the class is reset before each test, because a new window starts from
 * it.
 */
#include "OutputSupport.h"

#include "FR_Ctrls.h"
#include "FR_DBSet.h"
#include "FR_Dock.h"
#include "FR_E_TXT.h"
#include "FR_Locale.h"
#include "FR_ProgressForm.h"
#include "FR_View.h"

#include "ClientDataSet.h"
#include "ComponentRegistry.h"
#include "FakeReportDesigner.h"
#include "ModalAnswer.h"
#include "Screenshot.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace outputtest;
using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

namespace {

// The page box takes the window's size less the toolbar (33), the bottom panel (18) and the right panel (16).
constexpr int BoxW = 1000, BoxH = 700;

// Owns one preview window per test on top of the prepared-report fixture. open adds pages and
// shows them, while showPages shows pages already added, so tests that place extra objects call
// addPages and addText before open(0).
class OutputPreview : public PreparedFixture
{
protected:
    void SetUp() override
    {
        PreparedFixture::SetUp();
        // LastScale and LastZoomMode are class-wide and carry one window's zoom into the next, so
        // they are reset here to give each test the same starting zoom whatever ran before.
        TfrPreviewForm::LastScale = 1.0;
        TfrPreviewForm::LastZoomMode = 0;
        form = std::make_unique<TfrPreviewForm>();
    }
    void TearDown() override
    {
        // The window goes first, while the fixture's report it is attached to still exists.
        form.reset();
        PreparedFixture::TearDown();
    }

    // Shows the window on the report's pages with the page box at BoxW x BoxH.
    void open(int pages)
    {
        addPages(pages);
        showPages();
    }
    void showPages()
    {
        form->AttachReport(&report);
        form->ApplyReportOptions();
        // Adding back the toolbar (33), the bottom panel (18) and the right panel (16) leaves a
        // page box of exactly 1000 x 700. The size assertion below stops the helper if the layout
        // ever changes those margins.
        form->resize(BoxW + 16, BoxH + 33 + 18);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The view is laid out only after the window is exposed, when the page box has its real
        // size; every position the tests compute depends on it.
        form->ResetView(true);
        ASSERT_EQ(form->PageBox->size(), QSize(BoxW, BoxH));
    }
    // Paper size of the first page in page units; at 100% the tests use these as pixels, since
    // PageRect(0) then has width w.
    int pageW() const { return form->ShownPages->GetPage(0)->PrnInfo.PaperWidthUnits; }
    int pageH() const { return form->ShownPages->GetPage(0)->PrnInfo.PaperHeightUnits; }
    // Counts the pages whose content is held in memory, that is whose Page is non-null; each
    // comparison adds 0 or 1.
    int unpacked() const
    {
        int n = 0;
        for (int i = 0; i < form->PageCount(); ++i)
            n += form->ShownPages->GetPage(i)->Page != nullptr;
        return n;
    }
    // Sends a synthetic mouse event synchronously, straight to the page box. pos is in page-box
    // coordinates and the global position is mapped from it. A move carries no triggering button
    // and any other event the left one, while buttons gives the held state, so a drag is a move
    // with Qt::LeftButton held.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pos, form->PageBox->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(form->PageBox, &event);
    }

    std::unique_ptr<TfrPreviewForm> form;
};

// At 100% the page is centred with a 10-pixel margin above it. Page width fits the box width less
// 10 on each side, whole page fits the height less 10 above and below, and two pages fit the width
// less three gaps of 10. For example, with a page 800 wide, two pages give (1000 - 30) / 1600 =
// 0.606, shown as 61%.
TEST_F(OutputPreview, ScaleAndPlacementPerZoomMode)
{
    open(12);
    const int w = pageW(), h = pageH();
    // A page wider than 500 leaves no room for two pages plus three gaps in 1000 pixels, so at
    // 100% there is one page a row and nothing to scroll sideways.
    ASSERT_GT(w, 500);
    EXPECT_EQ(form->PageRect(0), QRect((BoxW - w) / 2, 10, w, h)) << "one page a row, centred";
    EXPECT_FALSE(form->HScrollBar->isEnabled());
    EXPECT_EQ(form->ZoomBtn->Caption(), QStringLiteral("100%"));
    EXPECT_EQ(form->PageRect(1).top(), 10 + h + 10);

    form->SetZoom(1);
    EXPECT_DOUBLE_EQ(form->Scale, (BoxW - 20) / double(w));
    EXPECT_TRUE(form->N1->isChecked());
    EXPECT_EQ(form->PageRect(0).left(), 10);

    form->SetZoom(2);
    EXPECT_DOUBLE_EQ(form->Scale, (BoxH - 20) / double(h));
    EXPECT_EQ(form->PageRect(1).top(), form->PageRect(0).bottom() + 1 + 10) << "whole page: one a row";

    form->SetZoom(3);
    EXPECT_DOUBLE_EQ(form->Scale, (BoxW - 30) / (2.0 * w));
    EXPECT_EQ(form->ZoomBtn->Caption(), QString::number(frRound((BoxW - 30) / (2.0 * w) * 100)) + u'%');
    EXPECT_EQ(form->PageRect(1).top(), form->PageRect(0).top()) << "two pages a row";
    EXPECT_EQ(form->PageRect(2).left(), 10);

    // SetZoom values 1 to 3 pick the fitting modes above, and larger ones a percentage. At 10%
    // each page takes its rounded width plus a 10-pixel gap after the 10-pixel left margin. With w
    // = 800 that is 80 + 10 per page, 990 / 90 = 11 pages in the first row, so page index 11
    // starts the second row.
    form->SetZoom(10);
    const int small = frRound(w * 0.1);
    const int perRow = (BoxW - 10) / (small + 10);
    EXPECT_EQ(form->PageRect(perRow).top(), form->PageRect(0).bottom() + 1 + 10);
    EXPECT_EQ(form->PageRect(perRow - 1).top(), 10);
    EXPECT_TRUE(form->N101->isChecked());
    EXPECT_EQ(TfrPreviewForm::LastScale, 0.1) << "the next preview starts with this zoom";

    // The next window starts at the last zoom unless its report names one.
    TfrPreviewForm next;
    // The report's own initial zoom, whole page, outweighs the 10% left by the window above and
    // gives zoom mode 2, as SetZoom(2) did.
    report.InitialZoom = pzOnePage;
    next.AttachReport(&report);
    next.ApplyReportOptions();
    next.ResetView(true);
    EXPECT_EQ(next.ZoomMode, 2);
    // Both windows let go of the report and then the fixture's window takes it again, so the
    // report ends attached to the window that teardown destroys.
    next.DetachReport();
    form->DetachReport();
    form->AttachReport(&report);
}

TEST_F(OutputPreview, PageLabelAndPageChangedWhileScrolling)
{
    // The panel is parented to host through the layout, and host deletes it along with itself.
    auto *preview = new TfrPreview;
    QWidget host;
    host.resize(600, 500);
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(preview);
    report.Preview = preview;
    std::vector<int> changes;
    // Collects every page number the panel reports, 1-based, and checks that the panel names
    // itself as sender.
    preview->OnPageChanged = [&](TfrPreview *sender, int page) {
        EXPECT_EQ(sender, preview);
        changes.push_back(page);
    };
    addPages(12);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    preview->ShowPrepared(&report);
    EXPECT_EQ(report.EMFPages().GetCount(), 0) << "the panel holds the pages";
    TfrPreviewForm &w = *preview->Window();
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Стр. 1/12"));
    changes.clear();
    // Scrolled to 22 pixels above the fifth page, the view still counts as page 4. At 10 above,
    // where that page's top margin meets the top of the box, the label, the event and GetPageNo
    // all move to page 5.
    w.VScrollBar->setValue(w.PageRect(4).top() - 22);
    EXPECT_EQ(w.CurrentPage, 4);
    w.VScrollBar->setValue(w.PageRect(4).top() - 10);
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Стр. 5/12"));
    EXPECT_EQ(changes.back(), 5);
    EXPECT_EQ(preview->GetPageNo(), 5);

    // Printing or exporting borrows the pages back and returns them.
    TfrTextExport txt;
    txt.ShowDialog = false;
    // The export runs while the window keeps the pages. The text gets one form feed per page, 12
    // in all, and afterwards the report again holds none until ReleasePages hands all 12 back.
    ASSERT_TRUE(report.ExportTo(&txt, dir.filePath("panel.txt")));
    EXPECT_EQ(readFile(dir.filePath("panel.txt")).count('\x0C'), 12);
    EXPECT_EQ(report.EMFPages().GetCount(), 0);
    EXPECT_EQ(w.PageCount(), 12);
    preview->ReleasePages();
    EXPECT_EQ(report.EMFPages().GetCount(), 12);
}

TEST_F(OutputPreview, KeyTable)
{
    open(12);
    // Each key goes through HandleKey, whose result tells whether the window consumed the key.
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return form->HandleKey(k, m); };
    EXPECT_TRUE(key(Qt::Key_Down));
    // Arrow keys scroll by 10 pixels and PageDown by 200, so Down, PageDown and Up give 10, 210
    // and 200.
    EXPECT_EQ(form->VScrollBar->value(), 10);
    EXPECT_TRUE(key(Qt::Key_PageDown));
    EXPECT_EQ(form->VScrollBar->value(), 210);
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(form->VScrollBar->value(), 200);
    // Ctrl+PageDown moves to the next page and scrolls so that page's 10-pixel margin sits at the
    // top of the box.
    EXPECT_TRUE(key(Qt::Key_PageDown, Qt::ControlModifier));
    EXPECT_EQ(form->CurrentPage, 2);
    EXPECT_EQ(form->VScrollBar->value(), form->PageRect(1).top() - 10);
    EXPECT_TRUE(key(Qt::Key_PageUp, Qt::ControlModifier));
    EXPECT_EQ(form->CurrentPage, 1);
    // Home, End and letters without Ctrl are not consumed; with Ctrl, Home and End go to the first
    // and the last page.
    EXPECT_FALSE(key(Qt::Key_Home));
    EXPECT_FALSE(key(Qt::Key_End));
    EXPECT_FALSE(key(Qt::Key_O));
    EXPECT_TRUE(key(Qt::Key_End, Qt::ControlModifier));
    EXPECT_EQ(form->CurrentPage, 12);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Стр. 12/12"));
    EXPECT_TRUE(key(Qt::Key_Home, Qt::ControlModifier));
    EXPECT_EQ(form->VScrollBar->value(), 0);
    EXPECT_EQ(form->CurrentPage, 1);
    EXPECT_TRUE(key(Qt::Key_X, Qt::ControlModifier)) << "any other key with Ctrl is consumed";
    EXPECT_TRUE(key(Qt::Key_F3)) << "consumed without a search text";
    // At 200% the page is wider than the box, so Right and Left have a horizontal range to scroll
    // in.
    form->SetZoom(200);
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(form->HScrollBar->value(), 10);
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(form->HScrollBar->value(), 0);
    // Escape is sent as a real key press to the page box rather than through HandleKey, so the
    // widget's own key handling is exercised.
    QTest::keyClick(form->PageBox, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible()) << "Escape closes";
}

TEST_F(OutputPreview, DragScrollingClickAndHover)
{
    // At 200% a page unit is two pixels. The text at (40, 40), sized 300 x 20, therefore covers
    // pixels (80, 80) to (680, 120) of the page, and the point (100, 100) falls on it.
    open(3);
    form->SetZoom(200);
    const QRect page = form->PageRect(0);
    QList<QString> clicked;
    report.OnObjectClick = [&](TfrView *v) { clicked << v->Name; };
    // The text "Страница 1" stands at (40, 40) of the page, 300 x 20.
    const QPoint onText = page.topLeft() + QPoint(100, 100);
    mouse(QEvent::MouseButtonPress, onText, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, onText, Qt::NoButton);
    EXPECT_EQ(clicked, QList<QString>{"T1"});
    EXPECT_FALSE(form->PageBox->Dragging) << "a click on an object starts no drag";

    // (600, 900) in pixels is (300, 450) on the page, clear of the text, so a press there starts a
    // drag instead of a click.
    const QPoint blank = page.topLeft() + QPoint(600, 900);
    mouse(QEvent::MouseButtonPress, blank, Qt::LeftButton);
    EXPECT_TRUE(form->PageBox->Dragging);
    // Dragging 30 left and 50 up moves the view the other way: both scroll bars advance by the
    // distance moved.
    mouse(QEvent::MouseMove, blank - QPoint(30, 50), Qt::LeftButton);
    EXPECT_EQ(form->HScrollBar->value(), 30);
    EXPECT_EQ(form->VScrollBar->value(), 50);
    mouse(QEvent::MouseButtonRelease, blank - QPoint(30, 50), Qt::NoButton);
    EXPECT_FALSE(form->PageBox->Dragging);
    // Releasing after a drag fires no object click.
    EXPECT_EQ(clicked.size(), 1);

    report.OnMouseOverObject = [](TfrView *, Qt::CursorShape &cursor) { cursor = Qt::PointingHandCursor; };
    // After the (30, 50) scroll the page lies that much up and to the left of page, so this point
    // is page pixel (100, 100) again, on the text, and the handler's cursor is shown. (700, 1200)
    // is page unit (350, 600), off the text, and brings back the arrow.
    mouse(QEvent::MouseMove, page.topLeft() + QPoint(100, 100) - QPoint(30, 50), Qt::NoButton);
    EXPECT_EQ(form->PageBox->cursor().shape(), Qt::PointingHandCursor);
    mouse(QEvent::MouseMove, page.topLeft() + QPoint(700, 1200) - QPoint(30, 50), Qt::NoButton);
    EXPECT_EQ(form->PageBox->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(OutputPreview, RemovePageAsksFirst)
{
    // Lives for the whole test, so the window is opened while a designer factory exists.
    tarvik::test::FakeDesignerFactory designers;
    open(2);
    EXPECT_TRUE(form->N7->isVisible());
    form->CurrentPage = 2;
    // Sets the reply the fake message service gives to the confirmation; answering No leaves both
    // pages.
    messages.answer(mrNo);
    form->RemovePageClick();
    EXPECT_EQ(form->PageCount(), 2);
    messages.answer(mrYes);
    form->RemovePageClick();
    ASSERT_EQ(messages.requests.size(), 2);
    EXPECT_EQ(messages.lastText(), QStringLiteral("Удалить страницу?"));
    EXPECT_EQ(messages.requests.last().caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.requests.last().buttons, mbYesNo);
    EXPECT_EQ(form->PageCount(), 1);
    // Removing the second page makes the first current. With one page left, removal is disabled
    // and a further click asks nothing.
    EXPECT_EQ(form->CurrentPage, 1);
    EXPECT_FALSE(form->N7->isEnabled());
    form->RemovePageClick();
    EXPECT_EQ(messages.requests.size(), 2) << "the last page is not offered for removal";

    form->AddPageClick();
    EXPECT_EQ(form->PageCount(), 2);
    EXPECT_TRUE(form->N7->isEnabled());
}

TEST_F(OutputPreview, SaveWithTheTextFilterWritesTxt)
{
    TfrTextExport txt;
    // The text export object exists for the whole test, and its own dialog is turned off so saving
    // through it asks nothing.
    txt.ShowDialog = false;
    open(3);
    FakeDialogService dialogs;
    // Filter index 2 is the text kind, so the typed .frp is replaced with .txt. The window gets
    // its pages back afterwards, while the report holds none.
    dialogs.answerSave(dir.filePath("out.frp"), 2);
    form->SaveBtnClick();
    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    EXPECT_EQ(dialogs.fileRequests[0].filter, QStringLiteral("Файл отчета (*.frp)|*.frp|Текстовый файл (*.txt)|*.txt"));
    EXPECT_EQ(entries(), QStringList{"out.txt"});
    EXPECT_EQ(form->PageCount(), 3) << "the window has its pages again";
    EXPECT_EQ(report.EMFPages().GetCount(), 0);

    // Index 1 is the report's own kind, so keep.txt becomes keep.frp, a prepared-report file.
    dialogs.answerSave(dir.filePath("keep.txt"), 1);
    form->SaveBtnClick();
    EXPECT_EQ(entries(), QStringList({"keep.frp", "out.txt"}));
    // Once the window lets go of the report, loading the saved file gives the report the three
    // pages that were saved.
    form->DetachReport();
    ASSERT_TRUE(report.LoadPreparedFile(dir.filePath("keep.frp")));
    EXPECT_EQ(report.EMFPages().GetCount(), 3);
}

// A name typed with a month or a day in it ("Отчет 03.2016") is the file's name whole, the chosen kind's extension
// after it; only an extension of the dialog's kinds is replaced.
TEST_F(OutputPreview, ANameWithADateInItIsKeptWholeBeforeTheExtension)
{
    TfrTextExport txt;
    txt.ShowDialog = false;
    open(2);
    FakeDialogService dialogs;
    // No extension of the dialog's kinds ends this name, so .txt follows it whole; ".2016" is not
    // taken for an extension.
    dialogs.answerSave(dir.filePath("Отчет 03.2016"), 2);
    form->SaveBtnClick();
    dialogs.answerSave(dir.filePath("Платежи 01.03.2016-31.03.2016"), 1);
    form->SaveBtnClick();
    // Here .TXT matches the text kind regardless of case and is replaced by the lower-case
    // extension.
    dialogs.answerSave(dir.filePath("Итог 2016.TXT"), 2);
    form->SaveBtnClick();
    EXPECT_EQ(entries(), QStringList({ "Итог 2016.txt", "Отчет 03.2016.txt", "Платежи 01.03.2016-31.03.2016.frp" }));
}

// The report saved as the preview's own file where it cannot be written: a folder that is not there, a folder in
// the file's place. The operator is told in the program's language, and nothing is left behind.
TEST_F(OutputPreview, APreparedReportThatCannotBeSavedIsNamedInTheProgramsLanguage)
{
    open(2);
    // A folder named like the target file, so writing the file there has to fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("папка.frp"));
    FakeDialogService dialogs;
    for (const QString &target : { dir.filePath("нет такой папки/отчет.frp"), dir.filePath("папка.frp") }) {
        SCOPED_TRACE(target.toStdString());
        messages.requests.clear();
        dialogs.answerSave(target, 1);
        form->SaveBtn->OnClick(form->SaveBtn);
        // Each failure produces exactly one message: the localized text, the path and a colon,
        // then the reason. The window keeps its pages either way.
        ASSERT_EQ(messages.requests.size(), 1);
        EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("Не удалось записать файл ") + target + ": "))
            << messages.lastText().toStdString();
        EXPECT_EQ(form->PageCount(), 2) << "the window has its pages again";
    }
    // Neither attempt leaves a file behind, and the folder stays empty.
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(QDir(dir.filePath("папка.frp")).isEmpty());
}

TEST_F(OutputPreview, GrabShowsPagesOnGrey)
{
    open(2);
    form->SetZoom(50);
    const QImage image = form->PageBox->grab().toImage();
    const QRect page = form->PageRect(0);
    // (3, 3) lies above and to the left of any page, on the grey background.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(0x80, 0x80, 0x80));
    // The page's first column is its black frame and its inside is white. The column just past the
    // right edge is black shadow, and the one three past it is grey background again.
    EXPECT_EQ(image.pixelColor(page.left(), page.top() + 20), QColor(Qt::black)) << "the page's frame";
    EXPECT_EQ(image.pixelColor(page.left() + 5, page.bottom() - 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(page.right() + 1, page.top() + 20), QColor(Qt::black)) << "the shadow";
    EXPECT_EQ(image.pixelColor(page.right() + 3, page.top() + 20), QColor(0x80, 0x80, 0x80));
}

// A one-page list of charges as the program prints it: a title, a framed header row, a row per subscriber and
// the total, placed in code on the prepared page.
struct ListCell
{
    // Position and width in page units, plus the alignment flags for the cell's text.
    int left, width;
    int alignment;
};
// The four columns abut: 60 to 100, 100 to 350, 350 to 600 and 600 to 730.
const ListCell ListColumns[] = {
    {60, 40, frtaCenter}, {100, 250, frtaLeft}, {350, 250, frtaLeft}, {600, 130, frtaRight}};

struct Charge
{
    // UTF-16 literals for the four columns of one row, with the amount already formatted with a
    // decimal comma.
    const char16_t *account, *name, *address, *amount;
};
// The eight amounts add up to 2 880,90, the total written in the last row.
const Charge Charges[] = {
    {u"1001", u"Иванов Сергей Петрович", u"ул. Ленина, 12, кв. 4", u"350,00"},
    {u"1002", u"Петрова Анна Николаевна", u"ул. Ленина, 12, кв. 17", u"420,50"},
    {u"1007", u"Сидоров Олег Иванович", u"ул. Садовая, 3, кв. 21", u"350,00"},
    {u"1012", u"Кузнецова Мария Викторовна", u"ул. Садовая, 5, кв. 2", u"280,00"},
    {u"1015", u"Смирнов Алексей Юрьевич", u"пр. Мира, 40, кв. 56", u"510,00"},
    {u"1021", u"Волкова Елена Сергеевна", u"пр. Мира, 42, кв. 9", u"350,00"},
    {u"1024", u"Морозов Дмитрий Андреевич", u"ул. Школьная, 7, кв. 33", u"199,90"},
    {u"1030", u"Новикова Ольга Павловна", u"ул. Школьная, 9, кв. 1", u"420,50"},
};

// Builds the list page from memo views placed in code. cell creates and records each view, and
// addListPage lays out the title, header, eight rows and total, then adds them all to the report's
// prepared page.
class OutputPreviewList : public OutputPreview
{
protected:
    TfrMemoView &cell(int page, const ListCell &c, int top, const QString &text, bool bold = false)
    {
        // Each memo lives on the heap under a unique_ptr, so the raw pointers kept in pending stay
        // valid as cells grows.
        cells.push_back(std::make_unique<TfrMemoView>());
        TfrMemoView &m = *cells.back();
        // Names run Cell1, Cell2 and so on in creation order, numbered from the count after the
        // push.
        m.Name = QStringLiteral("Cell%1").arg(cells.size());
        m.Left = c.left;
        m.Top = top;
        m.Width = c.width;
        m.Height = RowH;
        m.Memo = QStringList{text};
        m.WorkText = m.Memo;
        m.Alignment = c.alignment | frtaMiddle;
        m.FrameTyp = 0xF;
        m.Font.Size = 10;
        m.Font.Style = bold ? 2 : 0;
        pending.push_back({page, &m});
        return m;
    }
    void addListPage()
    {
        const int p = addPage();
        const QString heading = QStringLiteral("Начисления абонентам за ноябрь 2026 г.");
        // The title spans all columns, 60 to 730. It is unframed and larger, and 30 high, above
        // the header at 90.
        TfrMemoView &title = cell(p, {60, 670, frtaCenter}, 40, heading, true);
        title.FrameTyp = 0;
        title.Font.Size = 14;
        title.Height = 30;
        const QString heads[] = {QStringLiteral("№"), QStringLiteral("Абонент"), QStringLiteral("Адрес"),
                                 QStringLiteral("Сумма, руб.")};
        // The header starts at 90 and each of the eight rows sits 22 lower, so the total row
        // starts at 90 + 9 x 22 = 288 and ends at 310.
        int top = 90;
        for (int i = 0; i < 4; ++i)
            cell(p, {ListColumns[i].left, ListColumns[i].width, frtaCenter}, top, heads[i], true).FillColor = clSilver;
        for (const Charge &c : Charges) {
            top += RowH;
            const QString texts[] = {QString::fromUtf16(c.account), QString::fromUtf16(c.name),
                                     QString::fromUtf16(c.address), QString::fromUtf16(c.amount)};
            for (int i = 0; i < 4; ++i)
                cell(p, ListColumns[i], top, texts[i]);
        }
        top += RowH;
        // The label spans the first three columns, 60 to 600, right-aligned against the amount
        // column.
        cell(p, {60, 540, frtaRight}, top, QStringLiteral("Итого:"), true);
        cell(p, ListColumns[3], top, QStringLiteral("2 880,90"), true);
        // The views are added page by page only now, once all of them are built.
        for (const auto &[page, view] : pending)
            report.EMFPages().AddObject(page, view);
    }
    static constexpr int RowH = 22;
    std::vector<std::unique_ptr<TfrMemoView>> cells;
    std::vector<std::pair<int, TfrMemoView *>> pending;
};

TEST_F(OutputPreviewList, AListReportPageForTheWindowsPicture)
{
    addListPage();
    showPages();
    form->SetZoom(100);
    const QImage image = form->PageBox->grab().toImage();
    const QRect page = form->PageRect(0);
    // The header row's grey fill inside its frame, and the white page below the list.
    EXPECT_EQ(image.pixelColor(page.left() + 62, page.top() + 92), QColor(0xC0, 0xC0, 0xC0));
    // Eleven rows below the header top is 332, past the total row's end at 310.
    EXPECT_EQ(image.pixelColor(page.left() + 62, page.top() + 90 + 11 * RowH), QColor(Qt::white));
    int dark = 0;
    // Counts dark pixels along the middle of the first data row, at 90 + 22 + 11 = 123, across the
    // name column from 100 to 350.
    for (int x = page.left() + 100; x < page.left() + 350; ++x)
        dark += qGray(image.pixel(x, page.top() + 90 + RowH + RowH / 2)) < 128;
    EXPECT_GT(dark, 20) << "the first subscriber's name is written";
    // Saves a picture of the window at 900 x 650.
    tarvik::test::SaveScreenshot(form.get(), QStringLiteral("report-preview"), QSize(900, 650));
}

// The toolbar shows pictures, greyed on a disabled button, and keeps its hints.
TEST_F(OutputPreview, ToolbarButtonsShowPicturesAndHints)
{
    open(1);
    // Each toolbar button is paired with the locale string number of its hint; 0 marks the one
    // button without a hint.
    const std::pair<TfrTBButton *, int> buttons[] = {{form->LoadBtn, 53025}, {form->SaveBtn, 53026},
                                                     {form->PrintBtn, 53027}, {form->PageSetupBtn, 0},
                                                     {form->FindBtn, 53028},  {form->HelpBtn, 53032},
                                                     {form->ExitBtn, 53023}};
    for (const auto &[b, hint] : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_TRUE(b->Caption().isEmpty());
        ASSERT_EQ(b->Glyph().size(), QSize(16, 16));
        // The page setup button has no hint of its own.
        EXPECT_EQ(b->toolTip(), hint ? GetLocaleString(hint) : QString());
        // Every opaque pixel of the disabled picture must be grey, with equal red, green and blue.
        // The up picture must have at least one opaque coloured pixel.
        const QImage up = b->GlyphImage(TfrSpeedButton::bsUp), off = b->GlyphImage(TfrSpeedButton::bsDisabled);
        bool coloured = false, drawn = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor c = off.pixelColor(x, y);
                drawn |= c.alpha() != 0;
                EXPECT_TRUE(c.alpha() == 0 || (c.red() == c.green() && c.green() == c.blue())) << x << "," << y;
                const QColor u = up.pixelColor(x, y);
                coloured |= u.alpha() != 0 && !(u.red() == u.green() && u.green() == u.blue());
            }
        EXPECT_TRUE(drawn) << "the disabled picture keeps the shape";
        EXPECT_TRUE(coloured);
    }
}

TEST_F(OutputPreview, ALongReportKeepsOnlyTheVisiblePagesUnpacked)
{
    // Sixty pages in a 700-pixel box: after each repaint, at most two pages, those in view, may
    // hold unpacked content.
    open(60);
    form->PageBox->repaint();
    EXPECT_LE(unpacked(), 2);
    for (int i = 0; i < 40; ++i) {
        form->HandleKey(Qt::Key_PageDown, Qt::ControlModifier);
        form->PageBox->repaint();
        EXPECT_LE(unpacked(), 2) << "after page " << form->CurrentPage;
    }
    // A search through every page for a text found nowhere must not leave pages unpacked behind
    // it, and it ends with SearchPage at the page count.
    form->SearchText = "НЕТ ТАКОГО";
    form->SearchPage = 0;
    form->SearchRecord = 0;
    form->ContinueSearch();
    EXPECT_FALSE(form->SearchFound);
    EXPECT_LE(unpacked(), 2);
    EXPECT_EQ(form->SearchPage, 60);
}

// Answers the search dialog with a text, case sensitivity and "from current".
ModalAnswer answerSearch(const QString &text, bool caseSensitive, bool fromCurrent)
{
    // The first lambda tells when the search dialog is the active modal window; the second checks
    // its title, fills it in and clicks Button1.
    return ModalAnswer([] { return activeModal<TfrPreviewSearchForm>() != nullptr; },
                       [=] {
                           auto *d = activeModal<TfrPreviewSearchForm>();
                           EXPECT_EQ(d->windowTitle(), QStringLiteral("Поиск"));
                           d->Edit1->setText(text);
                           d->CB1->setChecked(caseSensitive);
                           (fromCurrent ? d->RB2 : d->RB1)->setChecked(true);
                           d->Button1->click();
                       });
}

TEST_F(OutputPreview, SearchWithF3CaseAndFromCurrent)
{
    // Five pages, with a second text on the third page (index 2) at top 200, then the window is
    // shown on them without adding more.
    addPages(5);
    addText(2, "Second", 40, 200, 300, 20, "Итого за месяц");
    open(0);
    {
        auto answer = answerSearch("итого", false, false);
        form->FindBtnClick();
        EXPECT_TRUE(answer.ran());
    }
    ASSERT_TRUE(form->SearchFound);
    EXPECT_EQ(form->CurrentPage, 3);
    const int first = form->FoundRect.top();
    EXPECT_TRUE(first >= 100 && first < 120) << "the first match on page 3: ИТОГО, at " << first;
    EXPECT_FALSE(form->FoundMark().isNull());
    // F3 continues from the last match. The second match is the added text on the same page; a
    // third press finds nothing and stays on that page.
    QTest::keyClick(form->PageBox, Qt::Key_F3);
    EXPECT_EQ(form->CurrentPage, 3);
    EXPECT_TRUE(form->FoundRect.top() >= 200 && form->FoundRect.top() < 220) << "F3: the second match on the same page";
    QTest::keyClick(form->PageBox, Qt::Key_F3);
    EXPECT_FALSE(form->SearchFound) << "no further match";
    EXPECT_EQ(form->CurrentPage, 3);

    {
        auto answer = answerSearch("итого", true, false);
        form->FindBtnClick();
    }
    EXPECT_FALSE(form->SearchFound) << "case-sensitive: ИТОГО and Итого are no match";

    // After Ctrl+End the current page is the last, and a from-current search starts there, so the
    // match is on page 5.
    form->HandleKey(Qt::Key_End, Qt::ControlModifier);
    {
        auto answer = answerSearch("Страница", true, true);
        form->FindBtnClick();
    }
    EXPECT_TRUE(form->SearchFound);
    EXPECT_EQ(form->CurrentPage, 5) << "from current starts on the current page";
    {
        auto answer = answerSearch("", false, false);
        form->FindBtnClick();
    }
    EXPECT_FALSE(form->SearchFound) << "an empty text never matches";
}

TEST_F(OutputPreview, AMatchBelowTheBoxIsScrolledToItsBottomEdge)
{
    addPages(3);
    // A text at top 1000 on the second page, lower than what fits in the 700-pixel box.
    addText(1, "Low", 40, 1000, 300, 20, "Внизу");
    open(0);
    {
        auto answer = answerSearch("внизу", false, false);
        form->FindBtnClick();
    }
    ASSERT_TRUE(form->SearchFound);
    const QRect found = form->FoundRect, page = form->PageRect(1);
    // e is the match's height and f its top plus the page's 10-pixel margin. The view scrolls so
    // the match's bottom meets the box's bottom: with a top of 1000 and a height of 20, the scroll
    // value is page.top() + 1010 + 20 - 700 - 10 = page.top() + 320, and the mark starts at 680,
    // one pixel taller than the match.
    const int e = found.bottom() + 1 - found.top(), f = found.top() + 10;
    ASSERT_LT(BoxH - e, f);
    EXPECT_EQ(form->VScrollBar->value(), page.top() + f + e - BoxH - 10);
    EXPECT_EQ(form->FoundMark().top(), BoxH - e);
    EXPECT_EQ(form->FoundMark().height(), e + 1);
    EXPECT_EQ(form->FoundMark().left(), page.left() + found.left());
}

TEST_F(OutputPreview, CancelInTheProgressWindowStopsTheJob)
{
    addPages(1);
    TfrProgressForm progress;
    int rounds = 0;
    // The loop runs until Cancel sets StopRequested; the 100000 cap only keeps it finite. Cancel
    // is clicked on round 5 while the window is shown, so the loop ends right after it and the
    // modal result is 2.
    progress.WorkProc = [&] {
        while (!report.StopRequested && rounds < 100000) {
            ++rounds;
            if (rounds == 5) {
                EXPECT_TRUE(progress.isVisible());
                progress.Button1->click();
            }
            progress.ProcessMessages();
        }
        progress.SetModalResult(report.StopRequested ? 2 : 1);
    };
    EXPECT_EQ(progress.RunModal(report), 2);
    EXPECT_EQ(rounds, 5);
    EXPECT_EQ(progress.Button1->text(), QStringLiteral("Отмена"));
    EXPECT_FALSE(progress.isVisible());
}

// ---- the program's path: a data source over a client dataset, a template file, the preview

class OutputEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from a fresh engine with the preview installed and the window's shared
        // zoom reset.
        frResetEngine();
        frInstallPreview();
        TfrPreviewForm::LastScale = 1.0;
        TfrPreviewForm::LastZoomMode = 0;
        module.setObjectName("DM");
        // Registering the module as DM lets the components registered under it below be found by
        // their names.
        ComponentRegistry::instance().registerOwner(&module, "DM");
        cds.FieldDefs().Add("NAME", ftString, 40);
        cds.CreateDataSet();
        for (const char *name : {"Иванов", "Петров", "Сидоров"}) {
            cds.Append();
            cds.FieldByName("NAME")->SetValue(QString::fromUtf8(name));
            cds.Post();
        }
        // Merging the change log makes the three appended rows the dataset's committed data.
        cds.MergeChangeLog();
        ComponentRegistry::instance().registerComponent(&module, &cds, "cdsNames");
        source.setObjectName("frNames");
        source.SetDataSet(&cds);
        ComponentRegistry::instance().registerComponent(&module, &source, "frNames");

        // The template is built in a designer report that exists only during SetUp; the tests use
        // only the saved file.
        TfrReport designer(&module);
        TfrPage *page = designer.Pages().GetPage(designer.Pages().Add());
        auto *band = new TfrBandView;
        band->SetBandType(5); // master data
        band->Name = "Band1";
        band->Top = 40;
        band->Width = 700;
        band->Height = 20;
        // The band takes its rows from the source registered as frNames, and the memo inside it
        // prints the dataset's NAME field, so each row becomes one line.
        band->FormatText = "frNames";
        page->AddObject(band);
        auto *memo = new TfrMemoView;
        memo->Name = "Memo1";
        memo->Left = 40;
        memo->Top = 40;
        memo->Width = 300;
        memo->Height = 20;
        memo->Memo = QStringList{"[cdsNames.\"NAME\"]"};
        page->AddObject(memo);
        templateFile = dir.filePath("names.frf");
        designer.SaveReportFile(templateFile);
        report.ShowProgress = false;
    }
    void TearDown() override
    {
        frResetEngine();
        ComponentRegistry::instance().unregister(&module);
    }

    FakeMessageService messages;
    QTemporaryDir dir;
    QObject module;
    TClientDataSet cds;
    TfrDBDataSet source;
    TfrReport report{&module};
    QString templateFile;
};

TEST_F(OutputEndToEnd, PreviewAsAnMdiSubWindowReturnsAtOnce)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    // In MDI mode the engine hands the window to this callback, which places it in the area. With
    // ModalPreview off, PreviewReport returns at once, so the sub-window can be inspected right
    // after.
    frEngine().MDIPreviewHost = [&](QWidget *w) { area.addSubWindow(w)->show(); };
    ASSERT_TRUE(report.LoadReportFile(templateFile));
    report.MDIPreview = true;
    report.ModalPreview = false;
    report.PreviewReport();
    ASSERT_EQ(area.subWindowList().size(), 1);
    auto *form = qobject_cast<TfrPreviewForm *>(area.subWindowList().first()->widget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Предварительный просмотр"));
    EXPECT_EQ(form->PageCount(), 1);
    RecordingCanvas canvas;
    TfrPreparedPage &p = *form->ShownPages->GetPage(0);
    p.Visible = true;
    // Draws the first page at full paper size into a canvas that records text. The names come out
    // quoted and in row order, joined here with '|'.
    form->ShownPages->Draw(0, canvas, QRect(0, 0, p.PrnInfo.PaperWidthUnits, p.PrnInfo.PaperHeightUnits));
    const QString texts = canvas.texts().join(u'|');
    EXPECT_TRUE(texts.contains("'Иванов'|") && texts.contains("'Петров'|") && texts.endsWith("'Сидоров'"))
        << texts.toStdString();
    // No error message was shown along the way.
    EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(OutputEndToEnd, ModalPreviewReturnsWhenTheWindowCloses)
{
    ASSERT_TRUE(report.LoadReportFile(templateFile));
    report.Title = "Список";
    QString caption;
    // Once the preview is the active modal window, this records its title and closes it with the
    // exit button, which lets PreviewReport return.
    ModalAnswer close([] { return activeModal<TfrPreviewForm>() != nullptr; },
                      [&] {
                          auto *form = activeModal<TfrPreviewForm>();
                          caption = form->windowTitle();
                          EXPECT_EQ(form->PageCount(), 1);
                          form->ExitBtn->Click();
                      });
    report.PreviewReport();
    EXPECT_TRUE(close.ran());
    // The report's title follows the fixed caption after " - ".
    EXPECT_EQ(caption, QStringLiteral("Предварительный просмотр - Список"));
    EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
}

} // namespace

#include "BuildSupport.h"

namespace {

class OutputBuildCancel : public buildtest::BuildFixture
{
};

TEST_F(OutputBuildCancel, CancelInTheProgressWindowStopsABuild)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({"Север", QStringLiteral("Клиент %1").arg(i), i});
    // 300 rows on a band 100 high make many pages, so a cancel on the second page stops well
    // before the end.
    fillSales(std::move(rows));
    buildtest::Template t(report);
    t.band(5, 40, 100, "Data", "frSales");
    t.memo("Name", 40, 40, 300, 20, "[Sales.\"NAME\"]");
    buildtest::reload(report);
    auto owned = std::make_unique<TfrProgressForm>();
    TfrProgressForm *progress = owned.get();
    // The engine takes ownership of the progress window; the raw pointer is kept to reach it
    // during the build.
    frEngine().SetProgress(std::move(owned));
    report.ShowProgress = true;
    int pages = 0;
    // When the second page ends, the progress window is checked to be shown with its title, and
    // Cancel is clicked.
    report.OnEndPage = [&](int) {
        if (++pages == 2) {
            EXPECT_TRUE(progress->isVisible());
            EXPECT_EQ(progress->windowTitle(), QStringLiteral("Подготовка отчета"));
            progress->Button1->click();
        }
    };
    // The build reports failure, keeps the pages made so far and hides the progress window.
    EXPECT_FALSE(report.BuildReport());
    EXPECT_TRUE(report.StopRequested);
    EXPECT_GE(report.EMFPages().GetCount(), 2);
    EXPECT_LT(report.EMFPages().GetCount(), 10) << "the build stopped soon after Cancel";
    EXPECT_FALSE(progress->isVisible());
}

} // namespace
