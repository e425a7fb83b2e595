#pragma once

namespace automation {

// Builds one visitor for std::visit from several lambdas.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// Spelled out for compilers without aggregate deduction (clang before 17, used for fuzzing).
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace automation
