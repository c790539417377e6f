#pragma once

// One visitor from several lambdas, for std::visit over the content-block variants:
//   std::visit(Overloaded{[](const TextBlock&) {...}, [](const ImageBlock&) {...}}, block)

namespace vorandel_ai::types {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace vorandel_ai::types
