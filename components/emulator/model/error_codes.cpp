/*
 * Maps error codes to the Russian texts shown for them, from one constant table that serves both
 * the lookup of a single code and the listing of all rows.
 */
#include "error_codes.h"

namespace emulator {
namespace {

// Each row carries its own code, so the lookup does not depend on the order of rows, but
// errorTable hands them out in this order. A code left without a row still compiles and gets the
// fallback text from description.
constexpr ErrorInfo table[] = {
    {Error::None, "Ошибок нет"},
    {Error::NoLink, "Нет связи с ККТ"},
    {Error::PaperOut, "Нет бумаги"},
    {Error::FiscalStorage, "Ошибка фискального накопителя"},
    {Error::StateDamaged, "Данные ККТ повреждены: файл состояния не читается"},
    {Error::StateWrite, "Ошибка записи данных ККТ"},
    {Error::DeviceBusy, "ККТ занята другим приложением"},
    {Error::ShiftAlreadyOpen, "Смена уже открыта"},
    {Error::ShiftClosed, "Смена не открыта"},
    {Error::ShiftExpired, "Смена превысила 24 часа, закройте смену"},
    {Error::ReceiptOpen, "Открыт чек, операция невозможна"},
    {Error::ReceiptNotOpen, "Чек не открыт"},
    {Error::ReceiptKindMixed, "Продажа и возврат в одном чеке недопустимы"},
    {Error::ReceiptEmpty, "В чеке нет позиций"},
    {Error::AmountOverflow, "Переполнение суммы"},
    {Error::CounterOverflow, "Переполнение счетчика"},
    {Error::ReceiptDirectionMixed, "Приход и расход в одном чеке недопустимы"},
    {Error::BadGoodsName, "Неверное наименование товара"},
    {Error::BadQuantity, "Неверное количество"},
    {Error::BadPrice, "Неверная цена"},
    {Error::BadSection, "Неверный номер секции"},
    {Error::BadPaymentMethod, "Неверный способ расчета"},
    {Error::BadSettlementSign, "Неверный признак расчета"},
    {Error::BadMarkFlag, "Неверный признак маркировки"},
    {Error::BadTaxGroup, "Неверная налоговая группа"},
    {Error::ReceiptFull, "Чек заполнен: позиций больше, чем держит ККТ"},
    {Error::BadDiscountType, "Неверный тип скидки/надбавки"},
    {Error::BadDiscountTarget, "Неверный признак скидки/надбавки"},
    {Error::BadDiscountRate, "Неверная ставка скидки/надбавки"},
    {Error::DiscountAboveAmount, "Скидка больше суммы"},
    {Error::BadPaymentType, "Неверный тип оплаты"},
    {Error::BadPaymentSum, "Неверная сумма оплаты"},
    {Error::PaymentBelowTotal, "Сумма оплаты меньше итога чека"},
    {Error::NonCashAboveTotal, "Безналичная оплата больше итога чека"},
    {Error::NegativeTotal, "Итог чека меньше нуля"},
    {Error::ChangeOnPayout, "Выплата без сдачи: сумма оплаты должна быть равна итогу"},
    {Error::BadCashSum, "Неверная сумма"},
    {Error::NotEnoughCash, "Недостаточно наличных в кассе"},
    {Error::BadPassword, "Неверный пароль оператора"},
    {Error::BadReportType, "Неверный тип отчета"},
    {Error::BadContactKind, "Неверный признак телефона/e-mail"},
    {Error::BadPhone, "Неверный номер телефона"},
    {Error::BadEmail, "Неверный адрес e-mail"},
    {Error::BadInnFlag, "Неверный признак наличия наименования"},
    {Error::BadInn, "Неверный ИНН"},
    {Error::BadCustomerName, "Неверное наименование покупателя"},
    {Error::BadTextKind, "Неверный признак текста"},
    {Error::BadFont, "Неверный шрифт"},
    {Error::BadLineNumber, "Неверный номер строки"},
    {Error::BadText, "Неверный текст"},
    {Error::BadEanLength, "Неверная длина кода EAN"},
    {Error::BadEanDigits, "Код EAN должен состоять из цифр"},
    {Error::BadEanCheckDigit, "Неверная контрольная цифра EAN"},
};

} // namespace

// Searches from the top and returns the first match, so a second row for the same code would never
// be reached. The texts are string literals, so the returned view stays valid for the whole run.
std::string_view description(Error e) {
    for (const auto& info : table) {
        if (info.code == e) {
            return info.text;
        }
    }
    // Reached by a value that has no row, such as a number cast to Error, so the caller gets a
    // readable text instead of an empty one.
    return "Неизвестная ошибка";
}

// The array converts to a span of its full length, so a new row appears here with no count to
// update. The span refers to the table itself and copies nothing.
std::span<const ErrorInfo> errorTable() {
    return table;
}

} // namespace emulator
