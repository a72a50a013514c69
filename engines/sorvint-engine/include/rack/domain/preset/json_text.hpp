#pragma once
// Reading the product's own JSON files: the text is refused when it starts
// with a byte-order mark, which JSON text never has and the parser would skip.

#include <expected>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/json.hpp"

namespace rack {

// What `read` makes of the JSON `text`; a syntax error for a leading
// byte-order mark. [any-thread]
template <class Read>
[[nodiscard]] auto read_json_text(std::string_view text, Read&& read) -> std::invoke_result_t<Read&, json::Value> {
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(json::Error{json::Error::Syntax{"byte-order mark before the JSON text"}});
    }
    return json::read_text(text, std::forward<Read>(read));
}

}  // namespace rack
