#pragma once

// The rows of other tables that keep a customer in the card index, with the refusal each gives when the customer
// is to be deleted: its history of payments and services stays with it.
struct TCustomerReference
{
    const char *table;
    const char *refusal;
};

inline constexpr TCustomerReference CustomerReferences[] = {
    { "Payment", "Запись о клиенте удалить нельзя, т.к. были платежи" },
    { "Subscr_Hist", "Запись о клиенте удалить нельзя, т.к. были подключения на абонентские услуги" },
    { "Subscr_Serv", "Запись о клиенте удалить нельзя, т.к. были абонентские услуги" },
    { "Single_Serv", "Запись о клиенте удалить нельзя, т.к. были разовые услуги" },
    { "Discount_Factor", "Запись о клиенте удалить нельзя, т.к. были скидки" },
};
