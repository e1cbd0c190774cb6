#pragma once

// The card's payment dialog as a test drives it.
#include "ModalAnswer.h"
#include "frmuCustomerPayment.h"

#include <functional>

#include <gtest/gtest.h>

// Opens the card's payment dialog for the customer and does `act` on it once it is up; whether a payment was stored.
inline bool payFromTheCard(const QVariant &customer, const std::function<void(TfrmCustomerPayment *)> &act)
{
    tarvik::test::ModalAnswer answer([] { return tarvik::test::activeModal<TfrmCustomerPayment>() != nullptr; },
        [act] { act(tarvik::test::activeModal<TfrmCustomerPayment>()); });
    const bool stored = executeCustomerPayment(customer);
    EXPECT_TRUE(answer.ran());
    return stored;
}
