#pragma once
// Stored records declared once. A declaration lists a record's fields in
// stored order, each with its key, the member it binds, its presence rule and
// the codec of its value; the key table (RecordShape), the writer and the
// reader all come from it, so they cannot disagree. See json.hpp for an
// example.
//
// Sections: codecs; fields; records; variants.
//
// A codec is any object with
//   std::expected<T, Error> read(Value) const;   // the value's reader
//   void write(Writer&, const T&) const;         // the value's writer
// Codecs given here: As<T> (the kinds of read_as and Writer::value; the
// default of every field), codec(read, write), checked(read), enum_names(table),
// list(element), fixed_list<N>(element, expected), wrapper(&T::member, inner),
// span_as<T>(), external_variant<V>(alternatives...), and every Record.

#include <array>
#include <cstddef>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/document.hpp"
#include "json/enum_tags.hpp"
#include "json/error.hpp"
#include "json/read.hpp"
#include "json/record_reader.hpp"
#include "json/writer.hpp"

namespace json {

// ---- codecs --------------------------------------------------------------------------------

namespace detail {
// The value type a reader function returns.
template <class Read>
using read_type = typename std::invoke_result_t<Read&, Value>::value_type;
// The value type a codec reads.
template <class Codec>
using codec_type = typename decltype(std::declval<Codec>().read(std::declval<Value>()))::value_type;
}  // namespace detail

// The value kinds: bool, every integer width, float, double, std::string,
// std::filesystem::path, Uuid, SampleSpan; and std::vector of any of them.
template <class T>
struct As {
    static std::expected<T, Error> read(Value v) { return read_as<T>(v); }
    static void write(Writer& w, const T& value) {
        if constexpr (std::is_same_v<T, std::filesystem::path>) {
            w.path(value);
        } else if constexpr (std::is_same_v<T, SampleSpan>) {
            w.sample_span(value.start, value.end);
        } else {
            w.value(value);
        }
    }
};

// A list: a JSON array of elements, each through `element`.
template <class Element>
struct List {
    Element element;
    auto read(Value v) const {
        return read_list(v, [this](Value e) { return element.read(e); });
    }
    template <class T>
    void write(Writer& w, const std::vector<T>& items) const {
        w.list(items, [this](Writer& out, const T& item) { element.write(out, item); });
    }
};
template <class Element>
constexpr List<Element> list(Element element) {
    return {element};
}

template <class T>
struct As<std::vector<T>> : List<As<T>> {};

// A std::array<T, N>: a JSON array of exactly N elements. Another JSON type
// fails with Error::InvalidType, another length with Error::InvalidLength,
// both naming `expected` ("12 note rules").
template <std::size_t N, class Element>
struct FixedList {
    Element element;
    std::string_view expected;
    auto read(Value v) const -> std::expected<std::array<detail::codec_type<const Element&>, N>, Error> {
        if (v.kind() != Kind::Array) return std::unexpected(invalid_type(v, expected));
        if (v.size() != N) return std::unexpected(Error{Error::InvalidLength{v.size(), std::string(expected)}});
        std::array<detail::codec_type<const Element&>, N> out{};
        std::size_t i = 0;
        for (const Value e : v.elements()) {
            auto item = element.read(e);
            if (!item) return std::unexpected(std::move(item.error()));
            out[i++] = std::move(*item);
        }
        return out;
    }
    template <class T>
    void write(Writer& w, const std::array<T, N>& items) const {
        w.list(items, [this](Writer& out, const T& item) { element.write(out, item); });
    }
};
template <std::size_t N, class Element>
constexpr FixedList<N, Element> fixed_list(Element element, std::string_view expected) {
    return {element, expected};
}

// A reader and a writer function: codec(read_scale, write_scale).
template <class Read, class Write>
struct Codec {
    Read read_value;
    Write write_value;
    auto read(Value v) const { return read_value(v); }
    template <class T>
    void write(Writer& w, const T& value) const {
        write_value(w, value);
    }
};
template <class Read, class Write>
constexpr Codec<Read, Write> codec(Read read, Write write) {
    return {read, write};
}

namespace detail {
template <class T>
struct WriteAs {
    void operator()(Writer& w, const T& value) const { As<T>::write(w, value); }
};
}  // namespace detail

// A value read through a checking reader and written as its kind:
// checked(read_pitch_hz), checked(read_midi_note), checked(read_nonzero_u64).
template <class Read>
constexpr Codec<Read, detail::WriteAs<detail::read_type<Read>>> checked(Read read) {
    return {read, {}};
}

// An enumeration without data, by its name table (which must outlive the codec).
template <class E, std::size_t N>
struct EnumNames {
    const std::array<EnumName<E>, N>* names;
    std::expected<E, Error> read(Value v) const { return read_enum(v, *names); }
    void write(Writer& w, E value) const { w.value(enum_name(value, *names)); }
};
template <class E, std::size_t N>
constexpr EnumNames<E, N> enum_names(const std::array<EnumName<E>, N>& names) {
    return {&names};
}

// A one-member struct stored as its member: wrapper(&NoteId::value, checked(read_nonzero_u64)).
template <class T, class M, class Inner>
struct Wrapper {
    M T::*member;
    Inner inner;
    std::expected<T, Error> read(Value v) const {
        auto value = inner.read(v);
        if (!value) return std::unexpected(std::move(value.error()));
        T out{};
        out.*member = std::move(*value);
        return out;
    }
    void write(Writer& w, const T& value) const { inner.write(w, value.*member); }
};
template <class T, class M, class Inner = As<M>>
constexpr Wrapper<T, M, Inner> wrapper(M T::*member, Inner inner = {}) {
    return {member, inner};
}

// A struct with `start` and `end` frames stored as a sample span [start, end].
template <class T>
struct SpanAs {
    static std::expected<T, Error> read(Value v) {
        auto span = read_sample_span(v);
        if (!span) return std::unexpected(std::move(span.error()));
        T out{};
        out.start = span->start;
        out.end = span->end;
        return out;
    }
    static void write(Writer& w, const T& value) { w.sample_span(value.start, value.end); }
};
template <class T>
constexpr SpanAs<T> span_as() {
    return {};
}

// ---- fields --------------------------------------------------------------------------------

// Required: absent fails (missing field; a short positional array, length).
// Defaulted: absent takes the member's value in a value-initialised record.
// SkipIfEmpty: defaulted, and left out of the text when empty().
// Nullable (std::optional members): written as null when none; absent or
// null reads as none (a short positional array still fails).
// SkipIfNone: the same, but left out of the text when none.
enum class Presence : std::uint8_t { Required, Defaulted, SkipIfEmpty, Nullable, SkipIfNone };

template <Presence P, class R, class M, class C>
struct Field {
    static constexpr Presence presence = P;
    using Record = R;
    std::string_view key;
    M R::*member;
    C codec;  // of the value, or of the contained value of an optional
};

namespace detail {
template <class M>
struct Optional;
template <class T>
struct Optional<std::optional<T>> {
    using value_type = T;
};
template <class M>
using optional_value = typename Optional<M>::value_type;
}  // namespace detail

template <class R, class M, class C = As<M>>
constexpr Field<Presence::Required, R, M, C> required(std::string_view key, M R::*member, C codec = {}) {
    return {key, member, codec};
}
template <class R, class M, class C = As<M>>
constexpr Field<Presence::Defaulted, R, M, C> defaulted(std::string_view key, M R::*member, C codec = {}) {
    return {key, member, codec};
}
template <class R, class M, class C = As<M>>
constexpr Field<Presence::SkipIfEmpty, R, M, C> skip_if_empty(std::string_view key, M R::*member, C codec = {}) {
    return {key, member, codec};
}
template <class R, class M, class C = As<detail::optional_value<M>>>
constexpr Field<Presence::Nullable, R, M, C> nullable(std::string_view key, M R::*member, C codec = {}) {
    return {key, member, codec};
}
template <class R, class M, class C = As<detail::optional_value<M>>>
constexpr Field<Presence::SkipIfNone, R, M, C> skip_if_none(std::string_view key, M R::*member, C codec = {}) {
    return {key, member, codec};
}

// ---- records -------------------------------------------------------------------------------

namespace detail {
// Reached only when a declaration names a key twice: constant evaluation
// stops here, so a constexpr declaration with a repeated key does not compile.
[[noreturn]] inline void repeated_key_in_declaration() { std::abort(); }
}  // namespace detail

// A record type R and its fields in stored order. Declare it constexpr (the
// key table points into it); it is itself a codec, so records nest.
template <class R, class... F>
class Record {
public:
    constexpr Record(std::string_view name, Extra extra, Form form, F... fields)
        : name_(name), extra_(extra), form_(form), keys_{fields.key...}, fields_(fields...) {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (keys_[i] == keys_[j]) detail::repeated_key_in_declaration();
            }
        }
    }

    constexpr RecordShape shape() const { return {name_, keys_, extra_, form_}; }

    // One object with the keys in declaration order.
    void write(Writer& w, const R& record) const {
        w.begin_object();
        std::apply([&](const F&... field) { (write_field(w, record, field), ...); }, fields_);
        w.end_object();
    }

    // The rules of RecordReader for this shape; the first failure.
    std::expected<R, Error> read(Value v) const {
        const RecordShape table = shape();
        RecordReader r(v, table);
        const R defaults{};
        R out{};
        std::apply([&](const F&... field) { (read_field(r, defaults, out, field), ...); }, fields_);
        return r.finish_with(std::move(out));
    }

    // The same, then `check(const R&) -> std::expected<void, Error>` across
    // the fields of the record read; its failure is the read's.
    template <class Check>
    std::expected<R, Error> read(Value v, Check&& check) const {
        auto out = read(v);
        if (!out) return out;
        if (auto checked = check(*out); !checked) return std::unexpected(std::move(checked.error()));
        return out;
    }

private:
    template <class Field>
    static void write_field(Writer& w, const R& record, const Field& field) {
        const auto& value = record.*field.member;
        if constexpr (Field::presence == Presence::Nullable) {
            w.key(field.key);
            if (value) {
                field.codec.write(w, *value);
            } else {
                w.null();
            }
        } else if constexpr (Field::presence == Presence::SkipIfNone) {
            if (value) {
                w.key(field.key);
                field.codec.write(w, *value);
            }
        } else {
            if constexpr (Field::presence == Presence::SkipIfEmpty) {
                if (value.empty()) return;
            }
            w.key(field.key);
            field.codec.write(w, value);
        }
    }

    template <class Field>
    static void read_field(RecordReader& r, const R& defaults, R& out, const Field& field) {
        const auto read = [&field](Value v) { return field.codec.read(v); };
        if constexpr (Field::presence == Presence::Required) {
            r.required(field.key, out.*field.member, read);
        } else if constexpr (Field::presence == Presence::Defaulted || Field::presence == Presence::SkipIfEmpty) {
            r.defaulted(field.key, out.*field.member, defaults.*field.member, read);
        } else {
            r.optional(field.key, out.*field.member, read);
        }
    }

    std::string_view name_;
    Extra extra_;
    Form form_;
    std::array<std::string_view, sizeof...(F)> keys_;
    std::tuple<F...> fields_;
};

// record<Note>("Note", Extra::Skip, required(...), ...): `name` is what length
// and type errors call the record ("struct Note with 6 elements").
template <class R, class... F>
constexpr Record<R, F...> record(std::string_view name, Extra extra, F... fields) {
    return {name, extra, Form::ObjectOrArray, fields...};
}
// The same without the positional form, for the payload of an enumeration variant.
template <class R, class... F>
constexpr Record<R, F...> payload_record(std::string_view name, Extra extra, F... fields) {
    return {name, extra, Form::ObjectOnly, fields...};
}

// ---- variants ------------------------------------------------------------------------------

// Alternatives of an externally tagged std::variant: unit(name) for one
// without data ("name", or {"name": null}), alternative(name, codec) for one
// with data ({"name": payload}; a payload record is a payload_record).
struct Unit {
    std::string_view name;
};
template <class C>
struct Alternative {
    std::string_view name;
    C codec;
};
constexpr Unit unit(std::string_view name) { return {name}; }
template <class C>
constexpr Alternative<C> alternative(std::string_view name, C codec) {
    return {name, codec};
}
// A record payload declared in place, named like its variant in errors:
// alternative("fixed", Extra::Skip, required("semitones", &Fixed::semitones)).
template <class F0, class... F>
constexpr auto alternative(std::string_view name, Extra extra, F0 first, F... fields) {
    return alternative(name, payload_record<typename F0::Record>(name, extra, first, fields...));
}

// A std::variant V whose alternatives, in V's order, are externally tagged;
// read through read_external_tag, with its errors.
template <class V, class... A>
class ExternalVariant {
public:
    constexpr explicit ExternalVariant(A... alternatives)
        : names_{VariantName{alternatives.name, !std::is_same_v<A, Unit>}...}, alternatives_(alternatives...) {
        static_assert(sizeof...(A) == std::variant_size_v<V>, "one alternative per type of the variant");
    }

    std::expected<V, Error> read(Value v) const {
        auto tagged = read_external_tag(v, names_);
        if (!tagged) return std::unexpected(std::move(tagged.error()));
        return read_at(*tagged, std::index_sequence_for<A...>{});
    }

    void write(Writer& w, const V& value) const { write_at(w, value, std::index_sequence_for<A...>{}); }

private:
    template <std::size_t... I>
    std::expected<V, Error> read_at(const Tagged& tagged, std::index_sequence<I...>) const {
        std::expected<V, Error> out;
        ((tagged.index == I && (out = read_one<I>(tagged), true)) || ...);
        return out;
    }
    template <std::size_t I>
    std::expected<V, Error> read_one(const Tagged& tagged) const {
        const auto& alternative = std::get<I>(alternatives_);
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(alternative)>, Unit>) {
            return V{std::in_place_index<I>};
        } else {
            auto payload = alternative.codec.read(*tagged.payload);
            if (!payload) return std::unexpected(std::move(payload.error()));
            return V{std::in_place_index<I>, std::move(*payload)};
        }
    }

    template <std::size_t... I>
    void write_at(Writer& w, const V& value, std::index_sequence<I...>) const {
        ((value.index() == I && (write_one<I>(w, value), true)) || ...);
    }
    template <std::size_t I>
    void write_one(Writer& w, const V& value) const {
        const auto& alternative = std::get<I>(alternatives_);
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(alternative)>, Unit>) {
            w.value(alternative.name);
        } else {
            w.begin_object();
            w.key(alternative.name);
            alternative.codec.write(w, std::get<I>(value));
            w.end_object();
        }
    }

    std::array<VariantName, sizeof...(A)> names_;
    std::tuple<A...> alternatives_;
};
template <class V, class... A>
constexpr ExternalVariant<V, A...> external_variant(A... alternatives) {
    return ExternalVariant<V, A...>(alternatives...);
}

}  // namespace json
