/*
 * Returns the SQL text of the guide windows, grouped by address, organisation and payment,
 * service, customer state, team and staff, and smart-card guides. Each function takes nothing and
 * returns the same literal on every call, so none touches the database or keeps state. The caller
 * binds the :P_ parameters and runs the text. List statements fill grids, lookup statements give
 * id and name pairs for drop-downs, and the count and duplicate statements let an editor refuse a
 * value before its own insert or update statement stores the row.
 */
#include "uGuideStatements.h"

// ---- Addresses

QString AreaListStatement()
{
    // Leaves out only the row with id 0; AreaLookupStatement keeps that row among the drop-down's
    // choices.
    return QStringLiteral("select * from ZOLT.AREA where AREA_ID <> 0");
}

QString SubAreaListStatement()
{
    return QStringLiteral("select * from ZOLT.SUBAREA where SUBAREA_ID <> 0");
}

QString StreetListStatement()
{
    return QStringLiteral("select * from ZOLT.STREET where STREET_ID <> 0");
}

QString StreetDuplicatesStatement()
{
    // Excluding :P_STREET_ID keeps an edited street from matching itself. The name is compared
    // exactly and not trimmed, unlike the code in StreetCodeCountStatement.
    return QStringLiteral("select STREET_ID, STREET_CODE, STREET_NAME from ZOLT.STREET where "
                          "STREET_NAME = :P_STREET_NAME and STREET_ID <> :P_STREET_ID order by STREET_CODE");
}

QString StreetCodeCountStatement()
{
    // Only the stored code is trimmed, so the caller must pass :P_CODE already trimmed: ' 12'
    // never equals '12'. A count above 0 means another street holds the code.
    return QStringLiteral(
        "select count(*) from ZOLT.STREET where trim(STREET_CODE) = :P_CODE and STREET_ID <> :P_STREET_ID");
}

QString SameHouseStatement()
{
    // Street, settlement and trimmed number must all match, so the same number on the same street
    // in another settlement passes. Excluding :P_HOUSE_ID keeps an edited house from matching
    // itself.
    return QStringLiteral(
        "select S.STREET_NAME from ZOLT.HOUSE H join ZOLT.STREET S on S.STREET_ID = H.STREET_ID where "
        "H.STREET_ID = :P_STREET_ID and H.LOCATION_ID = :P_LOCATION_ID and trim(H.HOUSE_NO) = :P_HOUSE_NO and "
        "H.HOUSE_ID <> :P_HOUSE_ID");
}

// The counts come with the rows, so that the statistics columns need no lookup of their own; the percent divides
// as a fraction, not as whole numbers.
QString HouseListStatement()
{
    // LPAD pads the number to six characters, so ordering by RO_HOUSE_NO puts 9 before 10. A null
    // CUST_STATE counts as inactive, so the active and inactive counts add up to L_Q_CUST.
    // Example: 40 flats and 10 customers of state 1 give C_PERCENT 10 * 100 / 40 = 25. A null
    // Q_FLAT goes to the 0 branch. The inner joins drop a house whose street, quarter or
    // settlement row is missing.
    return QStringLiteral(
        "select H.HOUSE_ID, H.LOCATION_ID, H.STREET_ID, H.AREA_ID, H.SUBAREA_ID, H.HOUSE_NO, "
        "LPAD(H.HOUSE_NO, 6, ' ') as RO_HOUSE_NO, H.Q_FLAT, S.STREET_NAME as RO_SREET_NAME, "
        "SA.SUBAREA_NAME as RO_SUBAREA_NAME, L.LOCATION_NAME as RO_LOCATION_NAME, "
        "(select count(*) from ZOLT.CUSTOMER C where C.HOUSE_ID = H.HOUSE_ID) as L_Q_CUST, "
        "(select count(*) from ZOLT.CUSTOMER C where C.HOUSE_ID = H.HOUSE_ID and C.CUST_STATE = 1) as L_Q_ACT_CUST, "
        "(select count(*) from ZOLT.CUSTOMER C where C.HOUSE_ID = H.HOUSE_ID and (C.CUST_STATE is null or "
        "C.CUST_STATE <> 1)) as C_Q_INACTIVE_CUST, "
        "case when coalesce(H.Q_FLAT, 0) = 0 then cast(0 as double precision) else cast((select count(*) from "
        "ZOLT.CUSTOMER C where C.HOUSE_ID = H.HOUSE_ID and C.CUST_STATE = 1) as double precision) * 100 / H.Q_FLAT "
        "end as C_PERCENT "
        "from ZOLT.HOUSE H join ZOLT.STREET S on S.STREET_ID = H.STREET_ID "
        "join ZOLT.SUBAREA SA on SA.SUBAREA_ID = H.SUBAREA_ID join ZOLT.LOCATION L on L.LOCATION_ID = H.LOCATION_ID");
}

QString StreetLookupStatement()
{
    return QStringLiteral("select STREET_ID, STREET_NAME from ZOLT.STREET order by STREET_NAME");
}

QString AreaLookupStatement()
{
    return QStringLiteral("select AREA_ID, AREA_NAME from ZOLT.AREA order by AREA_NAME");
}

QString SubAreaLookupStatement()
{
    return QStringLiteral("select SUBAREA_ID, SUBAREA_NAME from ZOLT.SUBAREA order by SUBAREA_NAME");
}

QString LocationListStatement()
{
    return QStringLiteral("select * from ZOLT.LOCATION");
}

QString LocationTypeLookupStatement()
{
    return QStringLiteral("select LOCATION_TYPE_ID, LOCATION_TYPE_NAME from ZOLT.LOCATION_TYPE order by LOCATION_TYPE_NAME");
}

QString LocationFullNamesStatement()
{
    // The left join keeps a settlement without a type. Its null short name makes the concatenation
    // null, and coalesce turns that into an empty prefix, leaving the bare name.
    return QStringLiteral("select L.LOCATION_ID, coalesce(trim(LT.LOCATION_TYPE_SHORT) || ' ', '') || L.LOCATION_NAME "
                          "as L_LOCATION_FULL from ZOLT.LOCATION L left join ZOLT.LOCATION_TYPE LT on "
                          "LT.LOCATION_TYPE_ID = L.LOCATION_TYPE_ID order by L.LOCATION_NAME");
}

// ---- Organisations and payments

QString CompanyListStatement()
{
    return QStringLiteral("select * from ZOLT.COMPANY where COMPANY_ID <> 0");
}

QString CompanyCodesStatement()
{
    return QStringLiteral("select CODE from ZOLT.COMPANY");
}

QString PaySourceListStatement()
{
    return QStringLiteral("select * from ZOLT.PAYSOURCE");
}

// ---- Services

QString ServicePackageListStatement()
{
    // '>= 0' keeps row 0 and drops only negative ids, unlike the lists filtered by '<> 0'.
    return QStringLiteral("select * from ZOLT.SERV_PACKAGE where SERV_PACKAGE_ID >= 0");
}

QString SingleServiceTarifListStatement()
{
    return QStringLiteral("select * from ZOLT.SINGLE_SERVICE_TARIF");
}

QString ServicePackageIdsStatement()
{
    return QStringLiteral("select SERV_PACKAGE_ID, SERV_PACKAGE_DESCR from ZOLT.SERV_PACKAGE order by SERV_PACKAGE_ID");
}

QString ServicesOfPackageStatement()
{
    // A missing parent becomes -1, the same id that ParentServiceLookupStatement gives its 'Нет'
    // choice, so the drop-down finds the row. The inner joins drop a service whose type or package
    // row is missing.
    return QStringLiteral(
        "select S.SERV_ID, S.SERV_DESCR, S.SERVTYPE_ID, COALESCE(S.CHILDSERV_ID, -1) as CHILDSERV_ID, S.SERV_CODE, "
        "ST.DESCR as RO_SERV_TYPE, S.NOTICE, S.IS_DTV_PACKAGE, S.DTV_PACKAGE_CODE, S.SERV_PACKAGE_ID, S.USE_VOYAGER, "
        "P.SERV_PACKAGE_DESCR, COALESCE(CS.SERV_DESCR, 'Нет') as L_CHILDSERV from ZOLT.SERV S "
        "join ZOLT.SERVTYPE ST on ST.SERVTYPE_ID = S.SERVTYPE_ID "
        "join ZOLT.SERV_PACKAGE P on P.SERV_PACKAGE_ID = S.SERV_PACKAGE_ID "
        "left join ZOLT.SERV CS on CS.SERV_ID = S.CHILDSERV_ID "
        "where S.SERV_ID >= 0 and S.SERV_PACKAGE_ID = :P_SERV_PACKAGE_ID order by S.SERVTYPE_ID, S.SERV_ID");
}

QString ServiceTarifsStatement()
{
    return QStringLiteral("select TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM from ZOLT.TARIF "
                          "where SERV_ID = :P_SERV_ID order by DATE_FROM");
}

QString LinkedServicesStatement()
{
    return QStringLiteral("select SERV_ID, SERV_DESCR from ZOLT.SERV where CHILDSERV_ID = :P_SERV_ID order by SERV_DESCR");
}

QString ServTypeLookupStatement()
{
    return QStringLiteral("select SERVTYPE_ID, DESCR from ZOLT.SERVTYPE where SERVTYPE_ID >= 0 order by SERVTYPE_ID");
}

QString ParentServiceLookupStatement()
{
    // The 'Нет' row carries SORT_NO 0 and every real service carries 1, so 'Нет' comes first
    // whatever the names. Only services of SERVTYPE_ID 0 are offered.
    return QStringLiteral("select -1 as SERV_ID, 'Нет' as SERV_DESCR, 0 as SORT_NO union all "
                          "select SERV_ID, SERV_DESCR, 1 as SORT_NO from ZOLT.SERV where SERVTYPE_ID = 0 "
                          "order by SORT_NO, SERV_DESCR");
}

QString ServicePackageLookupStatement()
{
    return QStringLiteral("select SERV_PACKAGE_ID, SERV_PACKAGE_DESCR from ZOLT.SERV_PACKAGE order by SERV_PACKAGE_DESCR");
}

QString ServicePackageOfServiceStatement()
{
    return QStringLiteral("select SERV_PACKAGE_ID from ZOLT.SERV where SERV_ID = :P_SERV_ID");
}

// ---- Customer states

QString CustPropCodeCountStatement()
{
    // Only the stored code is trimmed, so the caller passes :P_CODE trimmed.
    return QStringLiteral("select count(*) from ZOLT.CUST_PROP where trim(CUST_PROP_ID) = :P_CODE");
}

// ---- Field teams and staff

QString TeamListStatement()
{
    // TEAM_ID 1 is left out of this grid only.
    return QStringLiteral("select TEAM_ID, TEAM_NAME from ZOLT.TEAM where TEAM_ID <> 1 order by TEAM_NAME");
}

QString TeamLookupStatement()
{
    return QStringLiteral("select TEAM_ID, TEAM_NAME from ZOLT.TEAM order by TEAM_NAME");
}

QString TeamInsertStatement()
{
    return QStringLiteral("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (:P_TEAM_ID, :P_TEAM_NAME)");
}

QString TeamUpdateStatement()
{
    return QStringLiteral("update ZOLT.TEAM set TEAM_NAME = :P_TEAM_NAME where TEAM_ID = :P_TEAM_ID");
}

QString TeamDeleteStatement()
{
    return QStringLiteral("delete from ZOLT.TEAM where TEAM_ID = :P_TEAM_ID");
}

QString EmployeeListStatement()
{
    return QStringLiteral("select E.EMPLOYEE_ID, E.FULLNAME, E.TEAM_ID, T.TEAM_NAME as RO_TEAM_NAME "
                          "from ZOLT.EMPLOYEE E join ZOLT.TEAM T on T.TEAM_ID = E.TEAM_ID order by E.FULLNAME");
}

QString EmployeeInsertStatement()
{
    // PROFESSION_ID and IS_ACTIVE are written as a fixed 1. EmployeeUpdateStatement leaves both
    // unchanged.
    return QStringLiteral("insert into ZOLT.EMPLOYEE (EMPLOYEE_ID, TEAM_ID, PROFESSION_ID, FULLNAME, IS_ACTIVE) "
                          "values (:P_EMPLOYEE_ID, :P_TEAM_ID, 1, :P_FULLNAME, 1)");
}

QString EmployeeUpdateStatement()
{
    return QStringLiteral("update ZOLT.EMPLOYEE set FULLNAME = :P_FULLNAME, TEAM_ID = :P_TEAM_ID "
                          "where EMPLOYEE_ID = :P_EMPLOYEE_ID");
}

QString EmployeeDeleteStatement()
{
    return QStringLiteral("delete from ZOLT.EMPLOYEE where EMPLOYEE_ID = :P_EMPLOYEE_ID");
}

// ---- Smart cards

QString SmartCardListStatement()
{
    // The left joins keep a card without a customer or provider. A card linked to several
    // customers appears once per link. The ordering sits on the outer select, where the alias
    // RO_SMARTCARD_NO is a column.
    return QStringLiteral(
        "select m.* from (select LPAD(S.SMARTCARD_NO, 10, ' ') as RO_SMARTCARD_NO, S.SMARTCARD_ID, S.SMARTCARD_NO, "
        "S.IS_ACTIVE, S.DTV_PROVIDER_ID, P.PROVIDER_NAME as RO_PROVIDER_NAME, "
        "CONCAT(C.SURNAME, ' ', C.INITIALS) as RO_CUSTOMER, C.ACCOUNT_NO as RO_CUSTOMER_ACCOUNT_NO, "
        "C.CUSTOMER_ID as RO_CUSTOMER_ID from ZOLT.SMARTCARD S "
        "left join ZOLT.CUSTOMER_SMARTCARDS CS on CS.SMARTCARD_ID = S.SMARTCARD_ID "
        "left join ZOLT.CUSTOMER C on C.CUSTOMER_ID = CS.CUSTOMER_ID "
        "left join ZOLT.DTV_PROVIDER P on P.DTV_PROVIDER_ID = S.DTV_PROVIDER_ID "
        "where S.SMARTCARD_ID <> 0) m order by RO_SMARTCARD_NO");
}

QString ProviderLookupStatement()
{
    return QStringLiteral("select DTV_PROVIDER_ID, PROVIDER_NAME, CAS_CODE from ZOLT.DTV_PROVIDER order by PROVIDER_NAME");
}
