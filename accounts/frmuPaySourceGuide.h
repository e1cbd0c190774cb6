#pragma once

#include "frmuGuide.h"

// The guide of payment channels ("Источники платежей"): each channel's name, the commission the operator pays
// it and the VAT contained in that commission. The payment windows read their channel list again after every
// stored change.
class TfrmPaySourceGuide : public TfrmGuide
{
    Q_OBJECT
public:
    explicit TfrmPaySourceGuide(QWidget *parent = nullptr);

    // The registers' channel is refused as a channel in use is, even before a register is stored under it.
    void actDeleteRecordExecute() override;

protected:
    bool validateInput() override;
    void newRecord(TDataSet *ds) override;
    void afterApply() override;
};

extern TfrmPaySourceGuide *frmPaySourceGuide;

// Mode 1 picks, 0 browses; true after "Ok" with the current channel in `outKey`, which otherwise keeps the
// initial key.
bool executePaySourceGuide(const QVariant &initKey, int mode, QVariant &outKey);
