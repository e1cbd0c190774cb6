/*
 * Builds a print report over a window's dataset and composes the period caption it shows. The
 * window owns the report's data source, which is registered under its name. At print time only the
 * period memo is rewritten.
 */
#include "uPaymentPrints.h"

#include "ComponentRegistry.h"
#include "FR_Class.h"
#include "FR_DBSet.h"
#include "frmuMain.h"
#include "uCommon.h"

TfrReport *MakePaymentsReport(
    QObject *window, TDataSet *dataSet, const QString &dataSetName, std::function<QString()> periodText)
{
    auto *source = new TfrDBDataSet(window);
    const QString sourceName = QStringLiteral("frDBDataSet") + dataSetName;
    source->setObjectName(sourceName);
    source->SetDataSet(dataSet);
    ComponentRegistry::instance().registerComponent(window, source, sourceName);
    auto *report = new TfrReport(window);
    report->Dataset = source;
    // periodText is called on each print, so the memo shows the period as it stands at that
    // moment.
    report->OnBeforePrint = [periodText](QStringList &memo, TfrView *view) {
        if (!view || view->ClassName() != QLatin1String("TfrMemoView") || view->Name != QLatin1String("frmemoPeriod"))
            return;
        memo = QStringList { periodText() };
        view->Memo = memo;
    };
    return report;
}

QString PaymentsPeriodMemo(const QString &period, bool channelFilter, const QString &channelName)
{
    return channelFilter ? period + QStringLiteral("  ") + channelName : period;
}
