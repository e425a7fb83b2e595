/*
 * Holds the fixed table of command rows and searches it from the top, by button number or by extra
 * code. The table is static, so the rows and pointers handed out stay valid while the program
 * runs, and callers may keep them. No frame is built here: each row carries a function that builds
 * its own frame type when called.
 */
#include "command_table.h"

#include "frames/cancel.h"
#include "frames/close.h"
#include "frames/discont.h"
#include "frames/ean.h"
#include "frames/inn.h"
#include "frames/open_check.h"
#include "frames/open_smen.h"
#include "frames/sale.h"
#include "frames/smen_report.h"
#include "frames/state.h"
#include "frames/tel_email.h"
#include "frames/text.h"
#include "frames/wnesenie.h"
#include "frames/wozwrat.h"
#include "frames/wyplata.h"

#include <algorithm>

namespace shell {

namespace {

// One instantiation per frame type, all with the same signature, lets a row hold its constructor
// call as a plain function pointer.
template <typename Frame> frames::CommandFrame* make(driver::CommandHost& host, QWidget* parent) {
    return new Frame(host, parent);
}

// The extra buttons' header captions are in the mixed case of their button
// captions, unlike the others: the texts the operator knows.
const CommandRow rows[] = {
    {8, "Запрос состояния", 8, "ЗАПРОС СОСТОЯНИЯ", "State", make<TStateFrame>, true, 0},
    {1, "Продажа", 36, "ПРОДАЖА", "Sale", make<TSaleFrame>, true, 0},
    {12, "Возврат", 64, "ВОЗВРАТ", "Wozwrat", make<TWozwratFrame>, false, 10},
    {10, "Внесение", 92, "ВНЕСЕНИЕ", "Wnesenie", make<TWnesenieFrame>, false, 7},
    {11, "Выплата", 120, "ВЫПЛАТА", "Wyplata", make<TWyplataFrame>, false, 8},
    {13, "Тел. или E-mail", 148, "Тел. или E-mail", "TelEmail", make<TTelEmailFrame>, false, 15},
    {14, "ИНН клиента", 176, "ИНН клиента", "Inn", make<TInnFrame>, false, 16},
    {15, "Печать EAN", 204, "Печать EAN", "Ean", make<TEanFrame>, false, 17},
    {2, "Текст", 232, "ТЕКСТ", "Text", make<TTextFrame>, true, 0},
    {3, "Скидка/Надбавка", 260, "СКИДКА/НАДБАВКА", "Discont", make<TDiscontFrame>, true, 0},
    {5, "Закрыть чек", 288, "ЗАКРЫТЬ ЧЕК", "Close", make<TCloseFrame>, true, 0},
    {4, "Отмена чека", 316, "ОТМЕНА ЧЕКА", "Cancel", make<TCancelFrame>, true, 0},
    {6, "Открыть смену", 344, "ОТКРЫТЬ СМЕНУ", "OpenSmen", make<TOpenSmenFrame>, false, 0},
    {7, "Сменный отчет", 372, "СМЕННЫЙ ОТЧЕТ", "SmenReport", make<TSmenReportFrame>, false, 0},
    {16, "Открыть чек", 400, "ОТКРЫТЬ ЧЕК", "OpenCheck", make<TOpenCheckFrame>, false, 0},
};

} // namespace

std::span<const CommandRow> commandTable() {
    return rows;
}

// Button9 has no row, so 9 gives null.
const CommandRow* rowOfButton(int button) {
    const auto found = std::find_if(std::begin(rows), std::end(rows),
                                    [button](const CommandRow& row) { return row.button == button; });
    return found == std::end(rows) ? nullptr : found;
}

const CommandRow* rowOfExtraCode(std::uint8_t code) {
    // Nine rows carry 0 to say they have no code; without this test, 0 would select the first of
    // them, State.
    if (code == 0)
        return nullptr;
    // Codes are not button numbers: 10 finds Button12 (Wozwrat), while rowOfButton(10) finds
    // Button10 (Wnesenie). Nonzero codes must stay distinct, as the first match wins.
    const auto found = std::find_if(std::begin(rows), std::end(rows),
                                    [code](const CommandRow& row) { return row.extraCode == code; });
    return found == std::end(rows) ? nullptr : found;
}

} // namespace shell
