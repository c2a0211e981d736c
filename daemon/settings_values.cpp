/*
 * Reads single settings and checks their stored type before handing them out. Each read fetches a
 * Variant with an unassigned one as default, so that "missing" can be told from any stored value,
 * and passes it through hasType. Text and integer reads yield an optional, on which the reads with
 * a default are built; currency does the same check itself.
 */
#include "daemon/settings_values.h"

#include "foundation/ez_registry.h"
#include "foundation/format.h"
#include "foundation/trace.h"

namespace korvane {

namespace {

const char* typeName(TVarType type) {
    switch (type) {
        case TVarType::String:
            return "a text";
        case TVarType::Currency:
        case TVarType::Single:
        case TVarType::Double:
        case TVarType::Date:
            return "a binary value";
        default:
            return "a number";
    }
}

// The stored value as read; unassigned when it is missing or unreadable.
Variant storedValue(TEZRegistry& settings, std::string_view path) {
    return settings.ReadValueDef(path, Variant());
}

// Whether a stored value has the type `wanted` asks for; one that has not is traced.
bool hasType(std::string_view path, const Variant& value, bool fits, const char* wanted) {
    // Callers work out `fits` even for an unassigned value, so emptiness is tested first: a
    // missing setting gives false without a trace, a fitting one gives true.
    if (value.IsEmpty() || fits) {
        return !value.IsEmpty();
    }
    // A string_view need not end in a NUL, so its length goes along as the precision, which has to
    // be an int.
    DebugWrite(formatText("Settings: \"%.*s\" holds %s where %s belongs; its default is used",
                          static_cast<int>(path.size()), path.data(), typeName(value.Type()),
                          wanted));
    return false;
}

}  // namespace

std::optional<std::string> ReadStoredText(TEZRegistry& settings, std::string_view path) {
    const Variant value = storedValue(settings, path);
    if (!hasType(path, value, value.Type() == TVarType::String, "a text")) {
        return std::nullopt;
    }
    return value.AsString();
}

std::optional<std::int32_t> ReadStoredInt(TEZRegistry& settings, std::string_view path) {
    const Variant value = storedValue(settings, path);
    if (!hasType(path, value, value.IsOrdinal(), "a number")) {
        return std::nullopt;
    }
    return value.AsInteger();
}

std::string ReadSettingText(TEZRegistry& settings, std::string_view path, std::string def) {
    // A stored empty text counts as stored and is returned, not replaced by the default.
    return ReadStoredText(settings, path).value_or(std::move(def));
}

bool ReadSettingBool(TEZRegistry& settings, std::string_view path, bool def) {
    const std::optional<std::int32_t> value = ReadStoredInt(settings, path);
    return value ? *value != 0 : def;
}

std::int32_t ReadSettingInt(TEZRegistry& settings, std::string_view path, std::int32_t def) {
    return ReadStoredInt(settings, path).value_or(def);
}

std::int32_t ReadSettingIntInRange(TEZRegistry& settings, std::string_view path,
                                   std::int32_t minimum, std::int32_t maximum, std::int32_t def) {
    const std::optional<std::int32_t> value = ReadStoredInt(settings, path);
    // Both bounds are allowed, and a value outside is not clamped: with 1 to 10 and default 5, a
    // stored 10 stays 10 while 11 gives 5. The default itself is not checked against the range.
    return value && *value >= minimum && *value <= maximum ? *value : def;
}

TCurrency ReadSettingCurrency(TEZRegistry& settings, std::string_view path, TCurrency def) {
    const Variant value = storedValue(settings, path);
    if (!hasType(path, value, value.Type() == TVarType::Currency, "a currency value")) {
        return def;
    }
    return value.AsCurrency();
}

}  // namespace korvane
