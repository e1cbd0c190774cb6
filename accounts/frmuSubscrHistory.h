#pragma once

#include <QDate>
#include <QDialog>
#include <QList>

#include <vector>

class QPushButton;
class TDataSet;
class TKyv_DBGridEh;
class TKyv_DBNavigator;

// "История подключений": the current customer's subscriptions and the periods of the one chosen, both editable,
// with the deletion of one period or of a subscription with all its periods.
class TfrmSubscrHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSubscrHistory(QWidget *parent = nullptr);
    ~TfrmSubscrHistory() override;

    // Whether anything was inserted, edited or deleted while the window was open.
    bool Changed() const { return m_changed; }

    TKyv_DBGridEh *dbgSubscrServ = nullptr;
    TKyv_DBGridEh *dbgSubscrHist = nullptr;
    TKyv_DBNavigator *navSubscrServ = nullptr;
    TKyv_DBNavigator *navSubscrHist = nullptr;
    QPushButton *btnDeleteHist = nullptr;
    QPushButton *btnDeleteServ = nullptr;
    QPushButton *btnOk = nullptr;

    // "Удалить запись": the current period, after the question (and the closed months' one).
    void actDeleteHistExecute();
    // "Удалить": the current subscription with every period of it, after the question (and the closed months').
    void actDeleteServExecute();
    // The navigator's post of the period being typed, after the closed months' question; false when it was not
    // written ("Нет").
    bool PostHistory();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void WatchChanges();
    // Deletes the current period, blocking first the package it keeps open on a card; a refusal is shown.
    void DeletePeriod(TDataSet *hist);
    // Posts the period being edited; one that ends a period open on a card blocks its package there first, and a
    // digital period is not opened again. False when nothing was stored.
    bool PostPeriodKeepingCards(TDataSet *hist);
    // The question about closed months and the refusals of a period's post, asked on the row as it will be stored.
    void WatchHistoryPosts();
    void AskHistoryPost(TDataSet *hist);
    // The starts of the current subscription's periods.
    QList<QDate> periodStarts();

    bool m_changed = false;
    struct TWatch
    {
        TDataSet *dataSet;
        int editHandler, insertHandler;
    };
    std::vector<TWatch> m_watches;
    struct
    {
        TDataSet *dataSet = nullptr;
        int handler = 0;
    } m_historyPostWatch;
};

extern TfrmSubscrHistory *frmSubscrHistory;

// Shows the history window; true when anything was edited or deleted meanwhile.
bool executeSubscrHistory();
