#pragma once

// Route tables: each method family says, in its own file, which names it serves
// and what answers a name under its prefix that it does not know. The
// dispatcher only composes the tables.

#include <span>
#include <string_view>

#include "handler/context.h"

namespace vorandel_cli_core::handler {

template <class Handler>
struct Route {
  std::string_view method;  // the whole name, compared byte for byte
  Handler handle;
};

template <class Handler>
struct RouteTable {
  // Names that begin with it belong to the family, the final dot included;
  // empty for a family of exact names only.
  std::string_view prefix;
  std::span<const Route<Handler>> routes;
  // Answers a name under the prefix that no route names.
  Handler otherwise = nullptr;
};

using MethodRoutes = RouteTable<MethodHandler>;

// The handler that `table` gives `method`; null when the method is not the
// family's.
template <class Handler>
Handler find_route(const RouteTable<Handler>& table, std::string_view method) {
  for (const auto& route : table.routes) {
    if (route.method == method) return route.handle;
  }
  if (!table.prefix.empty() && method.starts_with(table.prefix)) return table.otherwise;
  return nullptr;
}

// The families of one-reply methods, one file each.
// clang-format off
namespace config { const MethodRoutes& routes(); }
namespace hooks { const MethodRoutes& routes(); }
namespace images { const MethodRoutes& routes(); }
namespace ocr { const MethodRoutes& routes(); }
namespace permission { const MethodRoutes& routes(); }
namespace python_runtime { const MethodRoutes& routes(); }
namespace rollback { const MethodRoutes& routes(); }
namespace session { const MethodRoutes& routes(); }
namespace skills { const MethodRoutes& routes(); }
namespace temporal { const MethodRoutes& routes(); }
namespace tool { const MethodRoutes& routes(); }
namespace weixin { const MethodRoutes& routes(); }
// clang-format on

}  // namespace vorandel_cli_core::handler
