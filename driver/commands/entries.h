#pragma once

#include "driver/catalogue.h"

// The catalogue's entries, one maker per command, and what their units share.
//
// The messages of the checks are the texts the operators know, misspellings
// included ("Неккоректное", "введеной"): they are kept exactly, not corrected.
namespace driver::commands {

CatalogueEntry sale();
CatalogueEntry itemReturn();
CatalogueEntry discount();
CatalogueEntry closeReceipt();
CatalogueEntry openReceipt();
CatalogueEntry cancelReceipt();
CatalogueEntry text();
CatalogueEntry deposit();
CatalogueEntry payout();
CatalogueEntry contact();
CatalogueEntry inn();
CatalogueEntry ean();
CatalogueEntry stateQuery();
CatalogueEntry openShift();
CatalogueEntry shiftReport();

// An input check that, failing, logs its message, shows it in an error box
// and puts the focus back on `control`.
InputCheck checkField(CommandHost& host, std::string_view control, std::function<bool()> passes,
                      std::u16string_view message);

} // namespace driver::commands
