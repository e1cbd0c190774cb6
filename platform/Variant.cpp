/*
 * Implements a tagged value: m_type says which of m_int, m_double, m_string or the shared,
 * immutable m_array holds it. Boolean is kept as 0 or 1 in m_int, Date as a day count in m_double
 * and Error as a code in m_int. Conversions read one type as another with True counting as -1, and
 * they raise EVariantError when they cannot. The operators rank both operands, pass Null on and
 * choose an Integer, Int64, Double, Date or string result. The QVariant bridge wraps Error values
 * so they survive a round trip.
 */
#include "Variant.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <QDate>
#include <QTime>

#include <cmath>
#include <limits>

// Stored as 0 or 1; the numeric conversions below read true as -1.
Variant::Variant(bool value)
    : m_type(VarType::Boolean)
    , m_int(value ? 1 : 0)
{
}

Variant::Variant(int value)
    : m_type(VarType::Integer)
    , m_int(value)
{
}

Variant::Variant(qint64 value)
    : m_type(VarType::Int64)
    , m_int(value)
{
}

Variant::Variant(long value)
    : Variant(qint64(value))
{
}

Variant::Variant(double value)
    : m_type(VarType::Double)
    , m_double(value)
{
}

Variant::Variant(const QString &value)
    : m_type(VarType::String)
    , m_string(value)
{
}

Variant::Variant(const char *utf8)
    : Variant(QString::fromUtf8(utf8))
{
}

// The elements are copied once into a shared const list, so copies of an array Variant share it
// and none can change it.
Variant::Variant(const QList<Variant> &elements)
    : m_type(VarType::Array)
    , m_array(std::make_shared<const QList<Variant>>(elements))
{
}

Variant Variant::Null()
{
    Variant v;
    v.m_type = VarType::Null;
    return v;
}

Variant Variant::Date(TDateTime value)
{
    Variant v;
    v.m_type = VarType::Date;
    v.m_double = value;
    return v;
}

Variant Variant::fromDateTime(const QDateTime &value)
{
    return value.isValid() ? Date(DateTimeToDayCount(value)) : Null();
}

Variant Variant::Error(quint32 code)
{
    Variant v;
    v.m_type = VarType::Error;
    v.m_int = code;
    return v;
}

QString Variant::typeName() const
{
    switch (m_type) {
    case VarType::Unassigned:
        return QStringLiteral("Empty");
    case VarType::Null:
        return QStringLiteral("Null");
    case VarType::Boolean:
        return QStringLiteral("Boolean");
    case VarType::Integer:
        return QStringLiteral("Integer");
    case VarType::Int64:
        return QStringLiteral("Int64");
    case VarType::Double:
        return QStringLiteral("Double");
    case VarType::Date:
        return QStringLiteral("Date");
    case VarType::String:
        return QStringLiteral("String");
    case VarType::Array:
        return QStringLiteral("Array Variant");
    case VarType::Error:
        return QStringLiteral("Error");
    }
    return {};
}

namespace {

[[noreturn]] void castError(const Variant &v, const char *target)
{
    // Through the application's translators: a report's expression shows this text to the operator.
    const QByteArray source = v.typeName().toLatin1();
    throw EVariantError(QCoreApplication::translate("Variant", "Could not convert variant of type (%1) into type (%2)")
                            .arg(QCoreApplication::translate("Variant", source.constData()),
                                QCoreApplication::translate("Variant", target)));
}

[[noreturn]] void invalidOperation()
{
    throw EVariantError(QStringLiteral("Invalid variant operation"));
}

// A string read as a number: the platform's float syntax, or the words True and False.
bool stringToDouble(const QString &text, double &value)
{
    if (TryStrToFloat(text, value))
        return true;
    const QString t = text.trimmed();
    // The words read as -1 and 0, the numbers a Boolean reads as, so the string "True" and a
    // Boolean true give the same number.
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = -1;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = 0;
        return true;
    }
    return false;
}

} // namespace

double Variant::toDouble() const
{
    switch (m_type) {
    case VarType::Unassigned:
        return 0;
    case VarType::Boolean:
        return m_int ? -1 : 0;
    case VarType::Integer:
    case VarType::Int64:
        return double(m_int);
    case VarType::Double:
    case VarType::Date:
        return m_double;
    case VarType::String: {
        double value = 0;
        if (!stringToDouble(m_string, value))
            castError(*this, "Double");
        return value;
    }
    default:
        castError(*this, "Double");
    }
}

qint64 Variant::toInt64() const
{
    switch (m_type) {
    case VarType::Integer:
    case VarType::Int64:
        return m_int;
    case VarType::Boolean:
        return m_int ? -1 : 0;
    default: {
        // The bounds are -2^63 and 2^63, the first value past qint64's top. A NaN fails both
        // comparisons and is also raised as overflow instead of reaching the cast.
        const double d = roundHalfEven(toDouble());
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            throw EVariantError(QStringLiteral("Arithmetic overflow"));
        return qint64(d);
    }
    }
}

int Variant::toInt() const
{
    const qint64 v = toInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EVariantError(QStringLiteral("Arithmetic overflow"));
    return int(v);
}

bool Variant::toBool() const
{
    switch (m_type) {
    case VarType::Boolean:
        return m_int != 0;
    case VarType::String: {
        double value = 0;
        if (!stringToDouble(m_string, value))
            castError(*this, "Boolean");
        return value != 0;
    }
    default:
        return toDouble() != 0;
    }
}

TDateTime Variant::toDate() const
{
    switch (m_type) {
    case VarType::String: {
        TDateTime value = 0;
        // A string is tried as a date-time first and only then as a plain day count. Booleans are
        // refused rather than read as -1, and the other types give their number as a day count.
        if (TryStrToDateTime(m_string, value) || TryStrToFloat(m_string, value))
            return value;
        castError(*this, "Date");
    }
    case VarType::Boolean:
        castError(*this, "Date");
    default:
        return toDouble();
    }
}

QDateTime Variant::toDateTime() const
{
    return DayCountToDateTime(toDate());
}

QString Variant::toString() const
{
    switch (m_type) {
    case VarType::Unassigned:
    case VarType::Null:
        // Unassigned and Null both show as an empty string; Array and Error raise a cast error
        // naming String.
        return {};
    case VarType::Boolean:
        return m_int ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Integer:
    case VarType::Int64:
        return QString::number(m_int);
    case VarType::Double:
        return FloatToStr(m_double);
    case VarType::Date:
        return DateTimeToStr(m_double);
    case VarType::String:
        return m_string;
    default:
        castError(*this, "String");
    }
}

const QList<Variant> &Variant::elements() const
{
    if (m_type != VarType::Array)
        castError(*this, "Array Variant");
    return *m_array;
}

QVariant Variant::toQVariant() const
{
    switch (m_type) {
    case VarType::Unassigned:
    case VarType::Null:
        return QVariant();
    case VarType::Boolean:
        return QVariant(m_int != 0);
    case VarType::Integer:
        return QVariant(int(m_int));
    case VarType::Int64:
        return QVariant(qlonglong(m_int));
    case VarType::Double:
        return QVariant(m_double);
    case VarType::Date:
        return QVariant(DayCountToDateTime(m_double));
    case VarType::String:
        return QVariant(m_string);
    case VarType::Array: {
        QVariantList list;
        for (const Variant &e : *m_array)
            list << e.toQVariant();
        return list;
    }
    // An Error has no QVariant counterpart, so it is wrapped as a Variant. fromQVariant checks for
    // that type first and unwraps it, so the code survives the round trip.
    case VarType::Error:
        return QVariant::fromValue(*this);
    }
    return {};
}

Variant Variant::fromQVariant(const QVariant &value)
{
    if (!value.isValid())
        return Null();
    const int typeId = value.typeId();
    if (typeId == qMetaTypeId<Variant>())
        return value.value<Variant>();
    switch (typeId) {
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Variant(value.toInt());
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return Variant(qint64(value.toLongLong()));
    case QMetaType::ULong:
    // Unsigned values above qint64's maximum become Double, losing bits past 53, rather than
    // turning negative.
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return Variant(double(u));
        return Variant(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().isValid() ? Date(DateToDayCount(value.toDate())) : Null();
    case QMetaType::QTime:
        return value.toTime().isValid() ? Date(TimeToDayFraction(value.toTime())) : Null();
    case QMetaType::QDateTime:
        return fromDateTime(value.toDateTime());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QList<Variant> elements;
        for (const QVariant &e : value.toList())
            elements << fromQVariant(e);
        return Variant(elements);
    }
    default:
        return Variant(value.toString());
    }
}

// ---- Arithmetic ----------------------------------------------------------------------------------------------

namespace {

// The rank of a numeric operand, after strings and Booleans have been read as numbers.
enum class NumKind { Integer, Int64, Double, Date };

// Unassigned and Boolean rank as Integer and String as Double, so "2" + 3 gives Double 5. The
// operators return Null before calling this, and Array or Error raise invalid operation.
NumKind kindOf(const Variant &v)
{
    switch (v.type()) {
    case VarType::Unassigned:
    case VarType::Boolean:
    case VarType::Integer:
        return NumKind::Integer;
    case VarType::Int64:
        return NumKind::Int64;
    case VarType::Date:
        return NumKind::Date;
    case VarType::Double:
    case VarType::String:
        return NumKind::Double;
    default:
        invalidOperation();
    }
}

// Narrows to Integer only when both operands ranked Integer and the value fits 32 bits: Integer
// 2147483647 + Integer 1 gives Int64 2147483648.
Variant fromInt64(qint64 v, NumKind kind)
{
    if (kind == NumKind::Integer && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
        return Variant(int(v));
    return Variant(v);
}

enum class ArithOp { Add, Sub, Mul };

Variant arithmetic(const Variant &a, const Variant &b, ArithOp op)
{
    if (a.isNull() || b.isNull())
        return Variant::Null();
    // Concatenation needs at least one string, with the other a string or Unassigned. Two
    // Unassigned values add as numbers to Integer 0, and "1" + 1 adds as numbers to Double 2.
    if (op == ArithOp::Add && (a.isString() || a.isUnassigned()) && (b.isString() || b.isUnassigned())
        && (a.isString() || b.isString()))
        return Variant(a.toString() + b.toString());
    const NumKind ka = kindOf(a);
    const NumKind kb = kindOf(b);
    // Any Date operand makes the result a Date, except that Date minus Date is a Double count of
    // days and any product is a plain Double. A Date on day 45000 minus 1.5 gives a Date on
    // 44998.5.
    if (ka == NumKind::Date || kb == NumKind::Date) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        switch (op) {
        case ArithOp::Add:
            return Variant::Date(x + y);
        case ArithOp::Sub:
            return ka == NumKind::Date && kb == NumKind::Date ? Variant(x - y) : Variant::Date(x - y);
        case ArithOp::Mul:
            return Variant(x * y);
        }
    }
    if (ka == NumKind::Double || kb == NumKind::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        switch (op) {
        case ArithOp::Add:
            return Variant(x + y);
        case ArithOp::Sub:
            return Variant(x - y);
        case ArithOp::Mul:
            return Variant(x * y);
        }
    }
    // Integer ranks are worked in 64 bits with checked operations, so two 32-bit operands never
    // overflow here. Only a result involving an Int64 operand can reach the Double fallback.
    const qint64 x = a.toInt64();
    const qint64 y = b.toInt64();
    qint64 r = 0;
    bool overflow = false;
    switch (op) {
    case ArithOp::Add:
        overflow = __builtin_add_overflow(x, y, &r);
        break;
    case ArithOp::Sub:
        overflow = __builtin_sub_overflow(x, y, &r);
        break;
    case ArithOp::Mul:
        overflow = __builtin_mul_overflow(x, y, &r);
        break;
    }
    if (overflow) {
        // Past 64 bits the result goes on as a Double rather than wrapping round.
        const double dx = double(x);
        const double dy = double(y);
        return Variant(op == ArithOp::Add ? dx + dy : op == ArithOp::Sub ? dx - dy : dx * dy);
    }
    return fromInt64(r, ka == NumKind::Int64 || kb == NumKind::Int64 ? NumKind::Int64 : NumKind::Integer);
}

[[noreturn]] void divisionByZero()
{
    throw EVariantError(QStringLiteral("Division by zero"));
}

} // namespace

Variant operator+(const Variant &a, const Variant &b)
{
    return arithmetic(a, b, ArithOp::Add);
}

Variant operator-(const Variant &a, const Variant &b)
{
    return arithmetic(a, b, ArithOp::Sub);
}

Variant operator*(const Variant &a, const Variant &b)
{
    return arithmetic(a, b, ArithOp::Mul);
}

Variant operator/(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return Variant::Null();
    // Called only to reject Array and Error operands before any conversion. The quotient is always
    // Double, so 7 / 2 gives 3.5, and a zero divisor raises even when the dividend is zero.
    kindOf(a);
    kindOf(b);
    const double y = b.toDouble();
    if (y == 0)
        divisionByZero();
    return Variant(a.toDouble() / y);
}

Variant Variant::operator-() const
{
    switch (m_type) {
    case VarType::Null:
        return Null();
    case VarType::Date:
        return Date(-m_double);
    default:
        // Other types negate as 0 minus the value and follow the subtraction rules: a string gives
        // a Double, and Integer -2147483648 becomes Int64 2147483648.
        return Variant(0) - *this;
    }
}

namespace {

// The platform's div and mod: both operands as integers, truncating towards zero.
Variant integerDivision(const Variant &a, const Variant &b, bool remainder)
{
    if (a.isNull() || b.isNull())
        return Variant::Null();
    // The result is Integer only when both rank Integer. Any other operand, Double included, gives
    // an Int64 result after toInt64 has rounded it.
    const NumKind kind
        = kindOf(a) == NumKind::Integer && kindOf(b) == NumKind::Integer ? NumKind::Integer : NumKind::Int64;
    // The divisor is converted and checked before the dividend, so division by zero is raised
    // ahead of a dividend that cannot be converted.
    const qint64 y = b.toInt64();
    if (y == 0)
        divisionByZero();
    const qint64 x = a.toInt64();
    if (y == -1) {
        // The one quotient that overflows is the lowest value divided by -1.
        if (remainder)
            return fromInt64(0, kind);
        // Negating the lowest qint64 has no 64-bit result, so that quotient comes back as Double
        // 2^63.
        return x == std::numeric_limits<qint64>::min() ? Variant(-double(x)) : fromInt64(-x, kind);
    }
    // C++ division truncates towards zero and the remainder takes the dividend's sign: -7 div 2
    // gives -3 and -7 mod 2 gives -1.
    return fromInt64(remainder ? x % y : x / y, kind);
}

} // namespace

Variant Variant::intDiv(const Variant &a, const Variant &b)
{
    return integerDivision(a, b, false);
}

Variant Variant::mod(const Variant &a, const Variant &b)
{
    return integerDivision(a, b, true);
}

Variant Variant::logicalNot(const Variant &a)
{
    if (a.isNull())
        return Null();
    // Booleans and strings are negated as truth values. Numbers get the bitwise complement, so
    // Integer 0 gives -1 and Integer 5 gives -6.
    if (a.m_type == VarType::Boolean || a.isString())
        return Variant(!a.toBool());
    kindOf(a);
    return fromInt64(~a.toInt64(), kindOf(a) == NumKind::Integer ? NumKind::Integer : NumKind::Int64);
}

namespace {

enum class LogicOp { And, Or, Xor };

Variant logical(const Variant &a, const Variant &b, LogicOp op)
{
    if (a.isNull() || b.isNull())
        return Variant::Null();
    // The result stays Boolean only when both sides are Boolean or string. A Boolean mixed with a
    // number works bit by bit with true as -1, so true and 6 gives Integer 6.
    const bool boolA = a.type() == VarType::Boolean || a.isString();
    const bool boolB = b.type() == VarType::Boolean || b.isString();
    if (boolA && boolB) {
        const bool x = a.toBool();
        const bool y = b.toBool();
        return Variant(op == LogicOp::And ? x && y : op == LogicOp::Or ? x || y : x != y);
    }
    const qint64 x = a.toInt64();
    const qint64 y = b.toInt64();
    const qint64 r = op == LogicOp::And ? x & y : op == LogicOp::Or ? x | y : x ^ y;
    // Only an Int64 operand keeps the result Int64. Date, Double and string operands are rounded
    // to integers, and their result narrows to Integer when it fits.
    return fromInt64(r, kindOf(a) == NumKind::Int64 || kindOf(b) == NumKind::Int64 ? NumKind::Int64 : NumKind::Integer);
}

int sign(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

VarCompareResult fromSign(int s)
{
    return s < 0 ? VarCompareResult::LessThan : s > 0 ? VarCompareResult::GreaterThan : VarCompareResult::Equal;
}

} // namespace

Variant Variant::logicalAnd(const Variant &a, const Variant &b)
{
    return logical(a, b, LogicOp::And);
}

Variant Variant::logicalOr(const Variant &a, const Variant &b)
{
    return logical(a, b, LogicOp::Or);
}

Variant Variant::logicalXor(const Variant &a, const Variant &b)
{
    return logical(a, b, LogicOp::Xor);
}

// ---- Comparison ----------------------------------------------------------------------------------------------

VarCompareResult VarCompareValue(const Variant &a, const Variant &b)
{
    // Null equals only Null and is otherwise NotEqual, which is neither less nor greater, so <, <=
    // and == are all false against a Null.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull() ? VarCompareResult::Equal : VarCompareResult::NotEqual;
    if (a.isArray() || b.isArray() || a.isError() || b.isError())
        invalidOperation();
    if (a.isUnassigned() && b.isUnassigned())
        return VarCompareResult::Equal;
    const bool textA = a.isString() || a.isUnassigned();
    const bool textB = b.isString() || b.isUnassigned();
    // Unassigned counts as empty text here, so it equals "", and text compares case-sensitively.
    if (textA && textB)
        return fromSign(CompareTextCaseSensitive(a.toString(), b.toString()));
    // A Date on either side reads the other through toDate, so a string is parsed as a date-time
    // before comparing.
    if (a.isDate() || b.isDate())
        return fromSign(sign(a.toDate() - b.toDate()));
    // Two integer types compare exactly in 64 bits, since through double two values above 2^53
    // that differ by one could round to the same number.
    if ((a.type() == VarType::Integer || a.type() == VarType::Int64)
        && (b.type() == VarType::Integer || b.type() == VarType::Int64)) {
        return fromSign(a.toInt64() < b.toInt64() ? -1 : a.toInt64() > b.toInt64() ? 1 : 0);
    }
    // Everything else, Booleans and numeric strings included, compares by the sign of the double
    // difference: true against 0 is LessThan, because true is -1.
    return fromSign(sign(a.toDouble() - b.toDouble()));
}

bool operator==(const Variant &a, const Variant &b)
{
    return VarCompareValue(a, b) == VarCompareResult::Equal;
}

bool operator<(const Variant &a, const Variant &b)
{
    return VarCompareValue(a, b) == VarCompareResult::LessThan;
}

bool operator<=(const Variant &a, const Variant &b)
{
    const VarCompareResult r = VarCompareValue(a, b);
    return r == VarCompareResult::LessThan || r == VarCompareResult::Equal;
}

bool SameVariantValues(const Variant &a, const Variant &b)
{
    // Unlike ==, an array equals only an array of the same length whose elements are pairwise ==.
    // Unassigned equals only Unassigned and not "", and Errors match by code.
    if (a.isArray() != b.isArray())
        return false;
    try {
        if (a.isArray()) {
            const QList<Variant> &x = a.elements();
            const QList<Variant> &y = b.elements();
            if (x.size() != y.size())
                return false;
            for (qsizetype i = 0; i < x.size(); ++i) {
                if (!(x[i] == y[i]))
                    return false;
            }
            return true;
        }
        if (a.isUnassigned() || b.isUnassigned())
            return a.isUnassigned() && b.isUnassigned();
        if (a.isError() || b.isError())
            return a.isError() && b.isError() && a.errorCode() == b.errorCode();
        return a == b;
    } catch (const Exception &) {
        // A value that cannot be read as the other's type is simply a different value.
        return false;
    }
}

bool SameVariantValues(const QVariant &a, const QVariant &b)
{
    // Both sides go through fromQVariant, so values of different Qt types that map to equal
    // Variants, such as int 1 and qint64 1, count as the same.
    return SameVariantValues(Variant::fromQVariant(a), Variant::fromQVariant(b));
}
