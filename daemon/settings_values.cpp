#include "daemon/settings_values.h"

#include "foundation/ez_registry.h"

namespace korvane {

std::string ReadSettingText(TEZRegistry& settings, std::string_view path, std::string def) {
    const Variant value = settings.ReadValueDef(path, Variant(def));
    return value.Type() == TVarType::String ? value.AsString() : def;
}

bool ReadSettingBool(TEZRegistry& settings, std::string_view path, bool def) {
    const Variant value = settings.ReadValueDef(path, Variant(def));
    return value.IsOrdinal() ? value.AsBoolean() : def;
}

std::int32_t ReadSettingInt(TEZRegistry& settings, std::string_view path, std::int32_t def) {
    const Variant value = settings.ReadValueDef(path, Variant(def));
    return value.IsOrdinal() ? value.AsInteger() : def;
}

std::int32_t ReadSettingIntInRange(TEZRegistry& settings, std::string_view path,
                                   std::int32_t minimum, std::int32_t maximum, std::int32_t def) {
    const Variant value = settings.ReadValueInRange(path, minimum, maximum, Variant(def));
    return value.IsOrdinal() ? value.AsInteger() : def;
}

TCurrency ReadSettingCurrency(TEZRegistry& settings, std::string_view path, TCurrency def) {
    const Variant value = settings.ReadValueDef(path, Variant::Currency(def));
    return value.Type() == TVarType::Currency ? value.AsCurrency() : def;
}

}  // namespace korvane
