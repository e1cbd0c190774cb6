/*
 * Tests the engine globals that every report shares. The engine's string table is checked with its
 * localisation hook, and the tables it builds from those strings. The add-in and export-filter
 * registries are checked for repeats and capacity, and rounding is compared with the platform's.
 * The printer is tested both as the built-in virtual A4 printer and through a scripted platform
 * printer that is attached to the engine; settings that fail to read fall back to the virtual
 * printer. The print dialog is checked for copies, page lists and putting back a cancelled printer
 * choice.
 */
#include "FR_Globals.h"
#include "FR_Locale.h"
#include "FR_Prntr.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ModelEngine : public ::testing::Test
{
protected:
    void SetUp() override { frResetEngine(); }
};

// Known ids answer fixed Russian or English texts, and ids outside the table answer an empty
// string.
TEST_F(ModelEngine, StringTableAnswersQuotedTextsAndEmptyForUnknownIds)
{
    EXPECT_EQ(GetLocaleString(55345), QStringLiteral("Неверный FRF формат"));
    EXPECT_EQ(GetLocaleString(55206), QStringLiteral("Ошибка"));
    EXPECT_EQ(GetLocaleString(55007), QStringLiteral("Виртуальный принтер"));
    EXPECT_EQ(GetLocaleString(55016), QStringLiteral("A4 210 x 297 мм"));
    EXPECT_EQ(GetLocaleString(55008), QStringLiteral("Letter, 8 1/2 x 11\""));
    EXPECT_EQ(GetLocaleString(55074), QStringLiteral("Другой"));
    EXPECT_EQ(GetLocaleString(54999), QString());
    EXPECT_EQ(GetLocaleString(1), QString());

    // The hook may change the text for one id; the other ids keep their table text. The hook is
    // cleared afterwards so later tests see the plain table.
    CurrentLocale().OnLocalize = [](int id, QString &text) {
        if (id == 55206)
            text = QStringLiteral("Error");
    };
    EXPECT_EQ(GetLocaleString(55206), QStringLiteral("Error"));
    EXPECT_EQ(GetLocaleString(55345), QStringLiteral("Неверный FRF формат"));
    CurrentLocale().OnLocalize = nullptr;
}

TEST_F(ModelEngine, GlobalsLoadTablesFromTheStrings)
{
    TfrGlobals &e = frEngine();
    EXPECT_EQ(e.EngineCharset, 204);
    // The band names hold 23 entries; the last one is the text for no band.
    ASSERT_EQ(e.BandNames.size(), 23);
    EXPECT_EQ(e.BandNames.first(), QStringLiteral("Report title"));
    EXPECT_EQ(e.BandNames.at(21), QStringLiteral("Child"));
    EXPECT_EQ(e.BandNames.last(), QStringLiteral("Нет"));
    EXPECT_EQ(e.BoolFormats, QStringList({"0;1", "Нет;Да", "_;x", "False;True"}));
    EXPECT_EQ(e.DateFormats.at(3), QStringLiteral("d mmmm yyyy"));
    EXPECT_EQ(e.TimeFormats.at(3), QStringLiteral("h:nn"));
    // The checker bitmap alternates white and light grey pixels along a row and comes back to
    // white on the diagonal.
    EXPECT_EQ(e.CheckerBitmap.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(e.CheckerBitmap.pixel(1, 0), 0xFFC0C0C0u);
    EXPECT_EQ(e.CheckerBitmap.pixel(1, 1), 0xFFFFFFFFu);
}

TEST_F(ModelEngine, RegistriesIgnoreRepeatsAndRefuseBeyondTheirCapacity)
{
    // The factory is never called here; only the registration is counted.
    auto create = [] { return static_cast<TfrView *>(nullptr); };
    // The barcode object registers itself when the engine starts.
    const size_t atStart = frEngine().AddIns.size();
    RegisterAddInObject("TfrA", create, QImage(), "hint");
    // A repeated class name is ignored, so the count grows by one only.
    RegisterAddInObject("TfrA", create, QImage(), "hint");
    EXPECT_EQ(frEngine().AddIns.size(), atStart + 1);
    // This fills the registry up to RegistryCapacity, so the next registration must throw
    // std::length_error.
    for (int i = int(atStart) + 1; i < RegistryCapacity; ++i)
        RegisterAddInObject(QStringLiteral("TfrX%1").arg(i), create, QImage(), QString());
    EXPECT_THROW(RegisterAddInObject("TfrOneTooMany", create, QImage(), QString()), std::length_error);

    auto *filter = reinterpret_cast<TfrExportFilter *>(0x10);
    RegisterExportFilter(filter, "Text", "*.txt");
    // Registering the same filter twice still leaves a single entry, and unregistering removes it.
    RegisterExportFilter(filter, "Text", "*.txt");
    EXPECT_EQ(frEngine().ExportFilters.size(), 1u);
    UnregisterExportFilter(filter);
    EXPECT_TRUE(frEngine().ExportFilters.empty());
}

// --- printer

TEST(ModelEngineRounding, PlacesRoundAsThePlatformRounds)
{
    // Halves to the even one on both sides of zero, values just off a half or a whole, and places far off a page.
    const double cases[] = { 0, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.4999999, 0.5000001, -0.4, -0.6, 7.0, -7.0,
        1 / 3.0, 100 / 14.0, -100 / 14.0, 999999999.5, -999999999.5, 1e9 + 0.5, -1e9 - 0.5, 2147483646.5 };
    // frRound must agree with the platform's Round for every case, including ties, which go to the
    // even neighbour (2.5 → 2, -1.5 → -2).
    for (const double v : cases)
        EXPECT_EQ(frRound(v), int(Round(v))) << v;
    // NaN has no integer value, so the conversion error is raised rather than some arbitrary
    // number being returned.
    EXPECT_THROW(frRound(std::nan("")), EConvertError);
}

TEST_F(ModelEngine, VirtualPrinterGivesTheA4Geometry)
{
    // With no platform printers attached, the engine has only the virtual printer, set to paper
    // size 9 (the A4 entry at index 8) with sizes in tenths of a millimetre.
    TfrPrinter &p = EnginePrinter();
    ASSERT_EQ(p.Printers.size(), 1);
    EXPECT_EQ(p.Printers.first(), QStringLiteral("Виртуальный принтер"));
    EXPECT_TRUE(p.IsVirtual());
    EXPECT_EQ(p.PaperSize, 9);
    EXPECT_EQ(p.PaperWidth, 2100);
    EXPECT_EQ(p.PaperHeight, 2970);
    EXPECT_EQ(p.PaperSizesNum, 67);
    EXPECT_EQ(p.PaperNames.at(8), QStringLiteral("A4 210 x 297 мм"));
    EXPECT_EQ(p.BinNames, QStringList{QStringLiteral("По умолчанию")});
    EXPECT_TRUE(frEngine().PrinterReady);
    EXPECT_EQ(frEngine().DefaultPaperSize, 9);

    TPrinterGeometry g;
    // From a 2100 × 2970 sheet the geometry gives 758 × 1071 units, offsets of 18 on each side and
    // a printable 722 × 1035 (758 − 2·18, 1071 − 2·18). A virtual printer has no device size, so
    // DevPaperWidth stays 0.
    p.FillPrnInfo(g);
    EXPECT_EQ(g.PaperWidthUnits, 758);
    EXPECT_EQ(g.PaperHeightUnits, 1071);
    EXPECT_EQ(g.OffsetX, 18);
    EXPECT_EQ(g.OffsetY, 18);
    EXPECT_EQ(g.PrintWidth, 722);
    EXPECT_EQ(g.PrintHeight, 1035);
    EXPECT_EQ(g.DevPaperWidth, 0);
}

TEST_F(ModelEngine, VirtualPrinterPapersOrientationAndComparison)
{
    TfrPrinter &p = EnginePrinter();
    // Orientation 1 swaps width and height, so A4 turns into 2970 × 2100.
    p.SetPrinterInfo(9, 0, 0, DefaultBin, 1, false);
    EXPECT_EQ(p.PaperWidth, 2970);
    EXPECT_EQ(p.PaperHeight, 2100);
    p.SetPrinterInfo(66, 0, 0, DefaultBin, 0, false);
    EXPECT_EQ(p.PaperWidth, 4200);
    EXPECT_EQ(p.PaperHeight, 5940);
    p.SetPrinterInfo(1, 0, 0, DefaultBin, 0, false);
    EXPECT_EQ(p.PaperWidth, 2159);
    EXPECT_EQ(p.PaperHeight, 2794);

    // A custom size keeps the given size.
    p.SetPrinterInfo(PaperCustom, 1000, 1500, DefaultBin, 0, false);
    // For a custom size the width and height come from the call instead of the paper table.
    EXPECT_EQ(p.PaperWidth, 1000);
    EXPECT_EQ(p.PaperHeight, 1500);
    // Custom sizes within one unit compare equal (1001 × 1499 against 1000 × 1500); two units off,
    // or another orientation, do not.
    EXPECT_TRUE(p.IsEqual(PaperCustom, 1001, 1499, 0, 7));
    EXPECT_FALSE(p.IsEqual(PaperCustom, 1002, 1500, 0, 7));
    EXPECT_FALSE(p.IsEqual(PaperCustom, 1000, 1500, 1, 7));

    p.SetPrinterInfo(9, 0, 0, 3, 0, false);
    // Once bin 3 is stored, asking for bin 4 or paper 8 does not match, while the width and height
    // given with a table size are not compared.
    EXPECT_TRUE(p.IsEqual(9, 0, 0, 0, 3));
    EXPECT_TRUE(p.IsEqual(9, 5, 5, 0, 0x1FFFF));
    EXPECT_FALSE(p.IsEqual(9, 0, 0, 0, 4));
    EXPECT_FALSE(p.IsEqual(8, 0, 0, 0, 3));

    // A size not in the list, such as 48, answers the last index, 66, which holds PaperCustom; an
    // unknown bin answers index 0.
    EXPECT_EQ(p.IndexOfPaperSize(9), 8);
    EXPECT_EQ(p.IndexOfPaperSize(48), 66);
    EXPECT_EQ(p.PaperSizes.at(66), PaperCustom);
    EXPECT_EQ(p.IndexOfBin(DefaultBin), 0);
    EXPECT_EQ(p.IndexOfBin(5), 0);
}

// A scripted platform printer: one real printer that can refuse its settings.
class FakePrinters : public PlatformPrinters
{
public:
    // When set, readSettings fails, which lets a test make the platform printer refuse its
    // settings.
    bool fail = false;
    QStringList printerNames() const override { return {"Office"}; }
    int defaultPrinterIndex() const override { return 0; }
    // Gives a 600 dpi printer with two paper sizes and two bins, and a page 4960 × 7016 device
    // pixels with offsets of 100.
    bool readSettings(int, PlatformPrinterSettings &s) override
    {
        if (fail)
            return false;
        s.paperSize = 9;
        s.paperWidth = 2100;
        s.paperHeight = 2970;
        s.paperSizes = {9, 8};
        s.paperNames = {"A4", "A3"};
        s.bins = {15, 7};
        s.binNames = {"Auto", "Tray 1"};
        s.dpiX = s.dpiY = 600;
        s.physicalWidth = 4960;
        s.physicalHeight = 7016;
        s.offsetX = s.offsetY = 100;
        s.printableWidth = 4760;
        s.printableHeight = 6816;
        return true;
    }
    bool applySettings(int, int, int, int, int, int) override { return true; }
    bool showProperties(int) override { return false; }
};

TEST_F(ModelEngine, RealPrinterSettingsAndFallbackToTheVirtualPrinter)
{
    // The engine takes ownership of the fake; the raw pointer is kept only so the test can set
    // fail later.
    auto owned = std::make_unique<FakePrinters>();
    FakePrinters *fake = owned.get();
    frAttachPlatformPrinters(std::move(owned));
    TfrPrinter &p = EnginePrinter();
    // The virtual printer is appended after the platform printers, and the default platform
    // printer is selected.
    ASSERT_EQ(p.Printers, QStringList({"Office", "Виртуальный принтер"}));
    EXPECT_EQ(p.PrinterIndex, 0);
    EXPECT_EQ(p.VirtualPrinterIndex, 1);
    // DefaultBin is put in front of the printer's two bins, so bin 7 lands at index 2.
    EXPECT_EQ(p.BinsNum, 3);
    EXPECT_EQ(p.Bins.front(), DefaultBin);
    EXPECT_EQ(p.BinNames.first(), QStringLiteral("По умолчанию"));
    EXPECT_EQ(p.IndexOfBin(7), 2);
    EXPECT_EQ(p.IndexOfPaperSize(66), 1);

    TPrinterGeometry g;
    p.FillPrnInfo(g);
    EXPECT_EQ(g.DevPaperWidth, 4960);
    // Device pixels are scaled by 18600/203 per 600 dpi: 4960 × 91.6256 / 600 ≈ 757.4 rounds to
    // 757, and the offset of 100 gives about 15.27, which rounds to 15.
    EXPECT_EQ(g.PaperWidthUnits, frRound(4960 * (18600.0 / 203) / 600));
    EXPECT_EQ(g.OffsetX, frRound(100 * (18600.0 / 203) / 600));

    // Switching to the virtual printer loads its 67-size table; switching back loads the platform
    // printer's two sizes.
    p.SetPrinterIndex(1);
    EXPECT_TRUE(p.IsVirtual());
    EXPECT_EQ(p.PaperSizesNum, 67);
    p.SetPrinterIndex(0);
    EXPECT_EQ(p.PaperSizesNum, 2);

    fake->fail = true;
    // When reading the settings fails during a refresh, the engine falls back to the virtual
    // printer.
    p.Refresh();
    EXPECT_TRUE(p.IsVirtual());
}

} // namespace

#include "FR_PrDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

TEST_F(ModelEngine, PrintDialogCopiesPagesAndPrinter)
{
    auto owned = std::make_unique<FakePrinters>();
    frAttachPlatformPrinters(std::move(owned));
    TfrPrintForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Печать"));
    EXPECT_EQ(form.CB1->count(), 1);
    EXPECT_EQ(form.CB2->count(), 3);
    EXPECT_EQ(form.Copies(), 1);
    // The copy count never goes below 1, so stepping down from 1 leaves it at 1.
    form.DownButton->click();
    EXPECT_EQ(form.Copies(), 1);
    form.UpButton->click();
    form.UpButton->click();
    EXPECT_EQ(form.Copies(), 3);
    EXPECT_TRUE(form.Collate());
    // Clicking the label next to the collate box toggles it, just as clicking the box would.
    QTest::mouseClick(form.Label3, Qt::LeftButton);
    EXPECT_FALSE(form.Collate());

    // With the all-pages choice the page list is empty; the current-page choice answers the number
    // passed in.
    EXPECT_EQ(form.PageList(4), QString());
    form.RB2->setChecked(true);
    EXPECT_EQ(form.PageList(4), QStringLiteral("4"));
    // Typing into the range field selects the range choice by itself.
    QTest::keyClicks(form.E2, "1,3-5");
    EXPECT_TRUE(form.RB3->isChecked());
    EXPECT_EQ(form.PageList(4), QStringLiteral("1,3-5"));

    // A printer chosen and then cancelled is put back.
    EnginePrinter().SetPrinterIndex(1);
    // Cancelling the dialog puts back the printer that was chosen when it opened.
    form.reject();
    EXPECT_EQ(EnginePrinter().PrinterIndex, 0);
}

} // namespace
