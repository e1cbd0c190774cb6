#pragma once

// The cabinet switched on and a customer given a password, through the windows as the README has the operator do
// it: the configuration's page "HTTP", the card's page "Web".
#include "frmuCFG.h"
#include "frmuCustomer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

// "Использовать HTTP" ticked on the port and address given; the window closed, which takes the settings.
inline void SwitchOnCabinet(TfrmCFG *cfg, int port, const QString &address)
{
    cfg->pcMain->setCurrentWidget(cfg->findChild<QWidget *>(QStringLiteral("tsHTTP")));
    cfg->cbUseHTTP->click();
    cfg->edHTTPPort->setText(QString::number(port));
    cfg->edHTTPAddress->setText(address);
    cfg->close();
}

// The password typed into "Пароль доступа" of the current customer's card and "Назначить" pressed.
inline void SetWebPassword(TfrmCustomer *customers, const QString &password)
{
    customers->pcAddInfo->setCurrentWidget(customers->tsWeb);
    customers->edWebPassword->clear();
    QTest::keyClicks(customers->edWebPassword, password);
    QTest::mouseClick(customers->findChild<QToolButton *>(QStringLiteral("btnSetWebPassword")), Qt::LeftButton);
}
