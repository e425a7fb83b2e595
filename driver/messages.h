#pragma once

#include <string_view>

// Texts the command run writes into the operation log and its boxes.
namespace driver::messages {
inline constexpr std::u16string_view working = u"Выполняем... Ждите...";
inline constexpr std::u16string_view ok = u"Ок...";
inline constexpr std::u16string_view internalError = u"Внутрення ошибка драйвера!";
inline constexpr std::u16string_view errorPrefix = u"Ошибка: (";
inline constexpr std::u16string_view errorSuffix = u") ";
} // namespace driver::messages
