#pragma once

namespace shell {

// Maps the font names the forms use to fonts this system has, with close
// metrics, so texts fit their fixed places.
void installFontSubstitutions();

} // namespace shell
